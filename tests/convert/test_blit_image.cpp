/*
 * Exercises BlitImage and the helpers beside it: copies within one layout, checks of sizes and
 * formats, palette conversion, relative records and failed allocation. The copy test works out
 * plane sizes from its own table, builds guarded pictures from them in either row order, then
 * compares the overlap and requires junk everywhere else. The other tests fill in their records by
 * hand and look at the return value, and several also require the destination storage to be
 * unchanged. The palette test passes in a kernel that reports through globals, which must be reset
 * before each call.
 */
#include "convert/blit_image.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "convert/conversion_error.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::CGuardedImage;

// How many bytes each layout stores, stated from the public layout facts
// (not from g_pixelFormatInfo), so a wrong table entry shows up as a copy of
// the wrong size.
struct LayoutBytes {
    PixelFormat format;
    int unitPixels;        // pixels per stored unit of plane 0
    int unitBytes;         // bytes per unit
    int chromaPlanes;      // planes beside plane 0
    int chromaDivX;        // chroma plane width = ceil(width / this)
    int chromaDivY;        // chroma rows = ceil(height / this)
    int chromaSampleBytes; // bytes per chroma sample
};

// V210 stores 6 pixels in 16 bytes, so 7 pixels take two units, 32 bytes. Nv12 has a single chroma
// plane with 2 bytes per sample, so 7 pixels take 4 samples, 8 bytes.
const LayoutBytes kLayouts[] = {
    {PixelFormat::Pal1, 8, 1, 0, 1, 1, 0},
    {PixelFormat::Pal2, 4, 1, 0, 1, 1, 0},
    {PixelFormat::Pal4, 2, 1, 0, 1, 1, 0},
    {PixelFormat::Pal8, 1, 1, 0, 1, 1, 0},
    {PixelFormat::Rgb555, 1, 2, 0, 1, 1, 0},
    {PixelFormat::Rgb565, 1, 2, 0, 1, 1, 0},
    {PixelFormat::Rgb24, 1, 3, 0, 1, 1, 0},
    {PixelFormat::Rgb32, 1, 4, 0, 1, 1, 0},
    {PixelFormat::Grey8, 1, 1, 0, 1, 1, 0},
    {PixelFormat::Uyvy, 1, 2, 0, 1, 1, 0},
    {PixelFormat::Yuy2, 1, 2, 0, 1, 1, 0},
    {PixelFormat::PackedYuv32, 1, 4, 0, 1, 1, 0},
    {PixelFormat::Yuv444P, 1, 1, 2, 1, 1, 1},
    {PixelFormat::Yuv422P, 1, 1, 2, 2, 1, 1},
    {PixelFormat::Yuv420P, 1, 1, 2, 2, 2, 1},
    {PixelFormat::Yuv411P, 1, 1, 2, 4, 1, 1},
    {PixelFormat::Yuv410P, 1, 1, 2, 4, 4, 1},
    {PixelFormat::Yuv422PCentred, 1, 1, 2, 2, 1, 1},
    {PixelFormat::Yuv420PCentred, 1, 1, 2, 2, 2, 1},
    {PixelFormat::Yuv422P16, 1, 2, 2, 2, 1, 2},
    {PixelFormat::V210, 6, 16, 0, 1, 1, 0},
    {PixelFormat::UyvyFamily8, 1, 2, 0, 1, 1, 0},
    {PixelFormat::Nv12, 1, 1, 1, 2, 2, 2},
};

// Rounds up for a value of zero or more and a positive divisor: CeilDiv(13, 8) is 20 / 8 = 2.
int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

// Size of the stored pixels of one plane, without row padding.
struct PlaneSize {
    int rowBytes;
    int rows;
};

// Plane 0 comes first, then the chroma planes, all of one size. Yuv410P at 13 x 9 gives 13 x 9
// bytes and twice 4 x 3. The copy test uses it both for the buffers to allocate and for the part
// of them that a copy must fill.
std::vector<PlaneSize> PlaneSizes(const LayoutBytes& layout, int width, int height)
{
    std::vector<PlaneSize> planes{{CeilDiv(width, layout.unitPixels) * layout.unitBytes, height}};
    for (int p = 0; p < layout.chromaPlanes; ++p)
        planes.push_back({CeilDiv(width, layout.chromaDivX) * layout.chromaSampleBytes, CeilDiv(height, layout.chromaDivY)});
    return planes;
}

// One image of a layout: a guarded buffer per plane and its record, rows
// either top-down or bottom-up (record from the highest row, pitch negated).
struct TestImage {
    // Owns the pixels that desc points into, so the record is valid only while this object lives.
    // Holding each image by pointer lets the vector grow without moving images already recorded.
    std::vector<std::unique_ptr<CGuardedImage>> planes;
    ImageDesc desc;

    TestImage(const LayoutBytes& layout, int width, int height, bool bottomUp, int padding)
    {
        desc.format = layout.format;
        desc.width = width;
        desc.height = height;
        // These arrays let plane p be filled in by index. A layout with fewer than three planes
        // leaves the remaining fields as ImageDesc sets them.
        uint8_t** addresses[] = {&desc.plane0, &desc.plane1, &desc.plane2};
        int32_t* pitches[] = {&desc.pitch0, &desc.pitch1, &desc.pitch2};
        std::vector<PlaneSize> sizes = PlaneSizes(layout, width, height);
        for (size_t p = 0; p < sizes.size(); ++p) {
            planes.push_back(std::make_unique<CGuardedImage>(sizes[p].rowBytes, sizes[p].rows, padding));
            CGuardedImage& plane = *planes.back();
            *addresses[p] = bottomUp ? plane.Row(sizes[p].rows - 1) : plane.Data();
            *pitches[p] = bottomUp ? -plane.Pitch() : plane.Pitch();
        }
    }

    // Row r of plane p in image order (row 0 is the top row).
    const uint8_t* ImageRow(size_t p, int r) const
    {
        const uint8_t* base[] = {desc.plane0, desc.plane1, desc.plane2};
        const int32_t pitch[] = {desc.pitch0, desc.pitch1, desc.pitch2};
        // The signed pitch lets one formula serve both row orders. In a bottom-up image of 9 rows,
        // image row 8 lies 8 pitches below the base, at the lowest memory row.
        return base[p] + static_cast<ptrdiff_t>(r) * pitch[p];
    }
};

// Source and destination sizes are separate because the copy is limited to the smaller of each
// dimension: 23 x 3 into 17 x 11 copies 17 x 3.
struct CopyCase {
    int srcWidth, srcHeight, dstWidth, dstHeight;
    bool srcBottomUp, dstBottomUp;
};

// Odd sizes, both orientations, and records of different sizes (only the
// top-left overlap is copied).
const CopyCase kCopyCases[] = {
    {1, 1, 1, 1, false, false},   {7, 5, 7, 5, false, false},   {13, 9, 13, 9, true, false},
    {13, 9, 13, 9, false, true},  {13, 9, 13, 9, true, true},   {7, 5, 10, 8, false, false},
    {10, 8, 7, 5, false, true},   {23, 3, 17, 11, true, false}, {49, 7, 50, 7, false, false},
};

TEST(BlitImageTest, SameLayoutCopiesEveryLayoutWithinTheOverlap)
{
    std::mt19937 random(sltest::TestSeed());
    for (const LayoutBytes& layout : kLayouts) {
        for (const CopyCase& c : kCopyCases) {
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(layout.format) << " src " << c.srcWidth
                                            << "x" << c.srcHeight << (c.srcBottomUp ? " up" : " down") << " dst "
                                            << c.dstWidth << "x" << c.dstHeight << (c.dstBottomUp ? " up" : " down"));
            // Paddings of 5 and 3 bytes give the two records different pitches even at equal
            // sizes, so a mix-up of the two shows.
            TestImage src(layout, c.srcWidth, c.srcHeight, c.srcBottomUp, 5);
            TestImage dst(layout, c.dstWidth, c.dstHeight, c.dstBottomUp, 3);
            for (auto& plane : src.planes)
                plane->FillRandom(random);

            ASSERT_TRUE(BlitImage(dst.desc, src.desc));

            int width = std::min(c.srcWidth, c.dstWidth);
            int height = std::min(c.srcHeight, c.dstHeight);
            // For 7 x 5 into 10 x 8 in Yuv420P each chroma plane has 4 x 3 bytes copied out of 5 x
            // 4. A unit that is only partly covered counts as copied whole: 7 pixels of Pal1 take
            // one full byte.
            std::vector<PlaneSize> copied = PlaneSizes(layout, width, height);
            std::vector<PlaneSize> whole = PlaneSizes(layout, c.dstWidth, c.dstHeight);
            for (size_t p = 0; p < copied.size(); ++p) {
                EXPECT_TRUE(dst.planes[p]->GuardsIntact()) << "plane " << p;
                for (int r = 0; r < whole[p].rows; ++r) {
                    const uint8_t* out = dst.ImageRow(p, r);
                    // Rows below the overlap expect no copied bytes, so they must be junk from
                    // their first byte on.
                    int expected = r < copied[p].rows ? copied[p].rowBytes : 0;
                    if (expected) {
                        ASSERT_EQ(0, memcmp(out, src.ImageRow(p, r), expected)) << "plane " << p << " row " << r;
                    }
                    // Everything past the copied bytes keeps its junk,
                    // including the row padding.
                    for (int i = expected; i < dst.planes[p]->Pitch(); ++i)
                        ASSERT_EQ(CGuardedImage::kJunk, out[i]) << "plane " << p << " row " << r << " byte " << i;
                }
            }
        }
    }
}

TEST(BlitImageTest, EmptyAndNegativeSizes)
{
    struct Case {
        int srcWidth, srcHeight, dstWidth, dstHeight;
        bool expected;
    };
    // A zero dimension on either side is a success with nothing to do, while a negative one is an
    // error. INT32_MIN is among them because it has no positive counterpart in an int.
    const Case cases[] = {
        {0, 4, 4, 4, true},  {4, 0, 4, 4, true},  {4, 4, 0, 4, true},  {4, 4, 4, 0, true},
        {-4, 4, 4, 4, false}, {4, -4, 4, 4, false}, {4, 4, -1, 4, false}, {4, 4, 4, INT32_MIN, false},
    };
    for (const Case& c : cases) {
        CGuardedImage src(16, 4), dst(16, 4);
        ImageDesc s, d;
        s.format = d.format = PixelFormat::Rgb32;
        s.plane0 = src.Data();
        d.plane0 = dst.Data();
        s.pitch0 = d.pitch0 = 16;
        s.width = c.srcWidth;
        s.height = c.srcHeight;
        d.width = c.dstWidth;
        d.height = c.dstHeight;
        EXPECT_EQ(c.expected, BlitImage(d, s)) << c.srcWidth << "x" << c.srcHeight << " " << c.dstWidth << "x"
                                               << c.dstHeight;
        // Holds for the true answers as well: an empty copy writes nothing.
        EXPECT_EQ(std::vector<uint8_t>(dst.Storage().size(), CGuardedImage::kJunk), dst.Storage());
    }
}

TEST(BlitImageTest, FormatsOutOfRangeOrNoneAreRefused)
{
    const uint32_t values[] = {0, 24, 25, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t value : values) {
        CGuardedImage src(16, 2), dst(16, 2);
        ImageDesc s, d;
        s.plane0 = src.Data();
        d.plane0 = dst.Data();
        s.pitch0 = d.pitch0 = 16;
        s.width = d.width = 4;
        s.height = d.height = 2;
        // With equal formats the pair looks like a plain copy, so the value has to be refused
        // before that shortcut is taken.
        s.format = d.format = static_cast<PixelFormat>(value);
        EXPECT_FALSE(BlitImage(d, s)) << value;
        // Now only the source carries the value, and the pair looks like a conversion instead.
        d.format = PixelFormat::Rgb32;
        EXPECT_FALSE(BlitImage(d, s)) << value;
        EXPECT_EQ(std::vector<uint8_t>(dst.Storage().size(), CGuardedImage::kJunk), dst.Storage()) << value;
    }
}

TEST(BlitImageTest, PairsWithoutConverterAreFalseAndLeaveTheDestination)
{
    // No converter ever exists into the paletted layouts.
    CGuardedImage src(4 * 8, 3), dst(8, 3);
    ImageDesc s, d;
    s.format = PixelFormat::Rgb32;
    s.plane0 = src.Data();
    s.pitch0 = src.Pitch();
    d.format = PixelFormat::Pal8;
    d.plane0 = dst.Data();
    d.pitch0 = dst.Pitch();
    s.width = d.width = 8;
    s.height = d.height = 3;
    EXPECT_FALSE(BlitImage(d, s));
    // Called directly too, so that the route through an intermediate layout is seen to refuse by
    // itself, not just behind BlitImage.
    EXPECT_FALSE(BlitViaIntermediate(d, s, 8, 3));
    EXPECT_EQ(std::vector<uint8_t>(dst.Storage().size(), CGuardedImage::kJunk), dst.Storage());
}

TEST(BlitImageTest, RowsTooLongForAPitchAreRefusedBeforeAnyWrite)
{
    // 0x20000000 pixels of 4 bytes: 2 GiB per row, more than a pitch spans.
    uint8_t byte = 0;
    // Both records point at a single byte, so the refusal has to come from the size arithmetic
    // alone. 0x20000000 * 4 is 0x80000000, one more than INT32_MAX, and would turn negative in a
    // signed 32-bit pitch.
    ImageDesc s, d;
    s.format = d.format = PixelFormat::Rgb32;
    s.plane0 = d.plane0 = &byte;
    s.width = d.width = 0x20000000;
    s.height = d.height = 1;
    EXPECT_FALSE(BlitImage(d, s));
}

// The kernel's parameters leave no room for test state, so it reports through these globals.
bool g_paletteKernelRan = false;
uint32_t g_paletteSeen[16];

// Touches no pixels. It reads 16 entries, 64 bytes, from the palette it is handed, so that palette
// must hold at least that many.
bool RecordPaletteKernel(uint8_t*, int, const uint8_t*, int, int, int, const void* palette)
{
    g_paletteKernelRan = true;
    memcpy(g_paletteSeen, palette, sizeof g_paletteSeen);
    return true;
}

TEST(BlitImageTest, PaletteConversionRefusesNullAndShortPalettes)
{
    // Each entry gets a different value with no carry between its bytes: entry 15 is 0x000F1E2D. A
    // shifted or swapped entry therefore shows in the comparison.
    uint32_t palette[16];
    for (uint32_t i = 0; i < 16; ++i)
        palette[i] = 0x00010203u * i;
    uint8_t srcPixels[4] = {}, dstPixels[16] = {};
    ImageDesc s, d;
    s.format = PixelFormat::Pal4;
    s.plane0 = srcPixels;
    s.pitch0 = 4;
    d.format = PixelFormat::Rgb32;
    d.plane0 = dstPixels;
    d.pitch0 = 16;
    s.width = d.width = 4;
    s.height = d.height = 1;

    struct Case {
        const uint32_t* palette;
        uint32_t entries;
        bool expected;
    };
    // A 4-bit index can reach 15, so a Pal4 source needs all 16 entries and a palette of 15 is one
    // short.
    const Case cases[] = {{nullptr, 16, false}, {palette, 15, false}, {palette, 0, false}, {palette, 16, true}};
    for (const Case& c : cases) {
        s.palette = c.palette;
        s.paletteEntries = c.entries;
        // Cleared for every case, or a run in an earlier case would hide that the kernel was not
        // called.
        g_paletteKernelRan = false;
        EXPECT_EQ(c.expected, ConvertPaletteThenBlit(d, s, 4, 1, RecordPaletteKernel)) << c.entries;
        EXPECT_EQ(c.expected, g_paletteKernelRan);
    }
    // The kernel got the palette converted to the destination layout (here
    // the same Rgb32 words).
    EXPECT_EQ(0, memcmp(palette, g_paletteSeen, sizeof palette));

    // A 256-entry palette of 4-byte entries does not fit the converted
    // palette: those destinations read the source palette directly.
    uint32_t bigPalette[256] = {};
    // This palette is present and has all 256 entries, so it is its size that causes the refusal,
    // and that must come before the kernel runs.
    s.format = PixelFormat::Pal8;
    s.palette = bigPalette;
    s.paletteEntries = 256;
    g_paletteKernelRan = false;
    EXPECT_FALSE(ConvertPaletteThenBlit(d, s, 4, 1, RecordPaletteKernel));
    EXPECT_FALSE(g_paletteKernelRan);
}

TEST(BlitImageTest, MakeRelativeImageDescTurnsPlanesIntoOffsets)
{
    uint8_t buffer[64] = {};
    ImageDesc desc;
    desc.plane0 = buffer + 8;
    desc.plane1 = buffer + 40;
    desc.plane2 = buffer + 52;
    desc.pitch0 = 16;
    desc.width = 3;
    desc.format = PixelFormat::Yuv420P;
    ImageDesc relative;
    EXPECT_EQ(&relative, MakeRelativeImageDesc(&relative, desc, buffer));
    // The pointer fields now hold distances from the buffer start, so buffer + 8 has become 8.
    // They cannot be dereferenced until a base is added again.
    EXPECT_EQ(8u, reinterpret_cast<uintptr_t>(relative.plane0));
    EXPECT_EQ(40u, reinterpret_cast<uintptr_t>(relative.plane1));
    EXPECT_EQ(52u, reinterpret_cast<uintptr_t>(relative.plane2));
    // Fields other than the plane addresses are carried over as they are.
    EXPECT_EQ(16, relative.pitch0);
    EXPECT_EQ(PixelFormat::Yuv420P, relative.format);
}

} // namespace

namespace {

// A row too wide for any allocation makes the row route throw inside
// BlitImage, which must answer false instead of letting the exception out.
TEST(BlitImageTest, AnAllocationFailureInsideIsFalseNotAnException)
{
    const BlitterTable& table = GetBlitterTable();
    PixelFormat source = PixelFormat::Rgb555, target = PixelFormat::Uyvy;
    // The row route needs a pair with no direct converter and with both halves, into PackedYuv32
    // and out of it, registered. With a direct converter the expected exception would not arise.
    bool rowRoute = !table.Find(source, target) && table.Find(source, PixelFormat::PackedYuv32) &&
                    table.Find(PixelFormat::PackedYuv32, target);
    if (!rowRoute)
        GTEST_SKIP() << "no pair goes through the row route in this build";
    // These 4 bytes serve as both pictures, far less than the records claim, so the allocation has
    // to fail before any pixel is touched.
    uint8_t pixel[4] = {};
    ImageDesc s, d;
    s.format = source;
    d.format = target;
    s.plane0 = d.plane0 = pixel;
    s.width = d.width = INT32_MAX; // (width + 1) * 4 bytes of row do not fit the address space
    s.height = d.height = 1;
    // Shows that the exception really is raised on this route. Without this check the false below
    // could come from some other refusal.
    EXPECT_THROW(BlitViaIntermediate(d, s, INT32_MAX, 1), CConversionError);
    EXPECT_FALSE(BlitImage(d, s));
}

} // namespace
