// The colour kernels in the blitter tables, and BlitImage end to end for
// their pairs: which pairs have a converter in each table, and that
// BlitImage gives the kernel's own bytes, inside the destination's rows,
// for odd sizes, bottom-up sources and both tables.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "convert/blit_image.h"
#include "convert/blitter_table.h"
#include "convert/graph/graph_blit.h"
#include "convert/kernels/packed_yuv_kernels.h"
#include "convert/kernels/planar_yuv_frames.h"
#include "convert/kernels/rgb_kernels.h"
#include "convert/kernels/rgb_to_yuv_rows.h"
#include "convert/kernels/to_planar_yuv_frame.h"
#include "convert/kernels/yuv_pixels.h"
#include "convert/kernels/yuv_to_rgb_rows.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::CGuardedImage;
using F = PixelFormat;

constexpr F kPlanar[] = {F::Yuv444P, F::Yuv422P,        F::Yuv410P,       F::Yuv411P,
                         F::Yuv420P, F::Yuv422PCentred, F::Yuv420PCentred};
// The non-palette packed formats that every planar format must convert to and from; the loops
// below check both directions against kPlanar.
constexpr F kPackedEnds[] = {F::Rgb555, F::Rgb565, F::Rgb24, F::Rgb32, F::Uyvy, F::Yuy2};

TEST(BlitterEntries, EveryDirectPairHasAConverterInBothTables)
{
    const BlitterTable tables[2] = {BuildPlainBlitterTable(), BuildMmxBlitterTable()};
    for (const BlitterTable& table : tables) {
        // An entry counts here whether it is a direct kernel or ConvertWithGraph. Checks that care
        // which of the two it is compare the pointer instead.
        auto has = [&table](F s, F d) { return table.Find(s, d) != nullptr; };
        for (F pal : {F::Pal1, F::Pal2, F::Pal4, F::Pal8})
            for (F d : {F::Rgb555, F::Rgb565, F::Rgb24, F::Rgb32, F::Grey8})
                EXPECT_TRUE(has(pal, d)) << int(pal) << " to " << int(d);
        for (F s : {F::Rgb555, F::Rgb565, F::Rgb24, F::Rgb32}) {
            // EXPECT_EQ against s != d tests two things at once: different formats have an entry,
            // and a format paired with itself has none.
            for (F d : {F::Rgb555, F::Rgb565, F::Rgb24, F::Rgb32, F::Grey8, F::PackedYuv32})
                EXPECT_EQ(has(s, d), s != d) << int(s) << " to " << int(d);
        }
        for (F s : {F::Grey8, F::Uyvy, F::Yuy2})
            for (F d : {F::Rgb555, F::Rgb565, F::Rgb24, F::Rgb32, F::Grey8, F::Uyvy, F::Yuy2})
                EXPECT_EQ(has(s, d), s != d) << int(s) << " to " << int(d);
        EXPECT_TRUE(has(F::PackedYuv32, F::Uyvy));
        EXPECT_TRUE(has(F::PackedYuv32, F::Yuy2));
        for (F p : kPlanar) {
            for (F e : kPackedEnds) {
                EXPECT_TRUE(has(p, e)) << int(p) << " to " << int(e);
                EXPECT_TRUE(has(e, p)) << int(e) << " to " << int(p);
            }
            EXPECT_TRUE(has(p, F::Grey8));
            EXPECT_TRUE(has(F::Grey8, p));
            for (F q : kPlanar)
                EXPECT_EQ(has(p, q), p != q);
        }
        // Nothing converts into a palette; PackedYuv32 has a direct kernel
        // only from RGB, every other pair reaches it through the graph.
        auto graphOrNone = [&table](F s, F d) {
            // Accepts a missing entry as well as the graph, so what this rules out is a direct
            // kernel for the pair.
            BlitFn entry = table.Find(s, d);
            return entry == nullptr || entry == &ConvertWithGraph;
        };
        for (uint32_t s = 0; s < kPixelFormatCount; ++s) {
            for (F d : {F::None, F::Pal1, F::Pal2, F::Pal4, F::Pal8}) {
                EXPECT_FALSE(has(static_cast<F>(s), d));
            }
            // The bounds are raw enum values, so renumbering PixelFormat would change which
            // sources this check leaves out. Those left out are the ones allowed a direct kernel
            // to PackedYuv32.
            if (s < 5 || s > 8) {
                EXPECT_TRUE(graphOrNone(static_cast<F>(s), F::PackedYuv32)) << s;
            }
        }
        EXPECT_TRUE(graphOrNone(F::PackedYuv32, F::Rgb32));
        EXPECT_FALSE(has(F::Rgb32, F::Pal4));
    }
    // The MMX table differs in the RGB pairs that have MMX kernels only.
    EXPECT_EQ(tables[0].Find(F::Rgb24, F::Rgb555), tables[1].Find(F::Rgb24, F::Rgb555));
    EXPECT_EQ(tables[0].Find(F::Rgb24, F::Rgb565), tables[1].Find(F::Rgb24, F::Rgb565));
    // Entries are compared as function pointers: unequal means that the MMX table puts its own
    // function in place of the plain one, equal means that both tables share it.
    EXPECT_NE(tables[0].Find(F::Rgb24, F::Rgb32), tables[1].Find(F::Rgb24, F::Rgb32));
    EXPECT_NE(tables[0].Find(F::Rgb32, F::Rgb565), tables[1].Find(F::Rgb32, F::Rgb565));
    EXPECT_EQ(tables[0].Find(F::Yuy2, F::Rgb32), tables[1].Find(F::Yuy2, F::Rgb32));
}

// Describes a single-plane image. Callers add the chroma planes or the palette themselves. A
// bottom-up image is passed as a pointer to its last stored row with a negative pitch.
ImageDesc Describe(F format, uint8_t* plane0, int pitch, int width, int height)
{
    ImageDesc d;
    d.format = format;
    d.plane0 = plane0;
    d.pitch0 = pitch;
    d.width = width;
    d.height = height;
    return d;
}

// Single-plane pairs: BlitImage (top-down or bottom-up source, each table)
// gives exactly what the kernel gives, and writes nothing outside the rows.
TEST(BlitterEntries, BlitImageRunsTheKernelOfEachSinglePlanePair)
{
    // The kernel is the reference result for the pair. The byte counts are per pixel, so width
    // times srcBytes is the row length; packed 4:2:2 counts as 2, odd widths included.
    struct Pair {
        F source, destination;
        FrameKernel kernel;
        int srcBytes, dstBytes;
    };
    const Pair pairs[] = {
        {F::Rgb555, F::Rgb565, ConvertRgb555ToRgb565, 2, 2},
        {F::Rgb565, F::Rgb24, ConvertRgb565ToRgb24, 2, 3},
        {F::Rgb555, F::Rgb24, ConvertRgb555ToRgb24, 2, 3},
        {F::Rgb24, F::Rgb32, ConvertRgb24ToRgb32, 3, 4},
        {F::Rgb32, F::Rgb24, ConvertRgb32ToRgb24, 4, 3},
        {F::Rgb24, F::Rgb555, ConvertRgb24ToRgb555, 3, 2},
        {F::Rgb32, F::Grey8, ConvertRgb32ToGrey, 4, 1},
        {F::Rgb565, F::PackedYuv32, ConvertRgb565ToPackedYuv32, 2, 4},
        {F::Grey8, F::Rgb565, ConvertGreyToRgb565, 1, 2},
        {F::Uyvy, F::Rgb32, ConvertUyvyToRgb32, 2, 4},
        {F::Yuy2, F::Rgb24, ConvertYuy2ToRgb24, 2, 3},
        {F::Yuy2, F::Grey8, ConvertYuy2ToGrey, 2, 1},
        {F::Grey8, F::Uyvy, ConvertGreyToUyvy, 1, 2},
        {F::Uyvy, F::Yuy2, SwapUyvyYuy2, 2, 2},
        {F::PackedYuv32, F::Yuy2, ConvertPackedYuv32ToYuy2, 4, 2},
    };
    std::mt19937 random(sltest::TestSeed());
    // The pairs run once with no CPU features and once with those detected on this machine. The
    // forced word stays in place for both the BlitImage call and the direct kernel call, so the
    // two see the same features.
    for (CpuFeatureFlags word : {CpuFeatureFlags(0), g_cpuFeaturesDetected}) {
        sltest::CForcedCpuFeatures features(word);
        for (const Pair& p : pairs) {
            // One pixel, a width below one SIMD block, a block of 16 plus one pixel, and whole
            // blocks: between them they run the tail code alone, the main loop with a tail, and
            // the main loop alone.
            for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {17, 5}, {64, 3}}) {
                for (bool bottomUp : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << int(p.source) << " to " << int(p.destination) << " " << width << "x"
                                 << height << (bottomUp ? " bottom-up" : ""));
                    CGuardedImage src(width * p.srcBytes, height, 3);
                    src.FillRandom(random);
                    // Both destinations are built with the same geometry, so their whole storage
                    // can be compared, including the bytes outside the rows.
                    CGuardedImage viaBlit(width * p.dstBytes, height, 2),
                        direct(width * p.dstBytes, height, 2);
                    // For a bottom-up source of height 5, the pointer starts at Row(4) and the
                    // negated pitch steps back to Row(0). BlitImage and the kernel get the same
                    // pair of values and must therefore read the rows in the same order.
                    uint8_t* top = bottomUp ? src.Row(height - 1) : src.Data();
                    int pitch = bottomUp ? -src.Pitch() : src.Pitch();
                    ASSERT_TRUE(
                        BlitImage(Describe(p.destination, viaBlit.Data(), viaBlit.Pitch(), width, height),
                                  Describe(p.source, top, pitch, width, height)));
                    p.kernel(direct.Data(), direct.Pitch(), top, pitch, width, height);
                    // The kernel was called directly, so the test ends the SIMD state itself. MMX
                    // registers share storage with the x87 floating-point stack, and leftover MMX
                    // state would disturb later x87 arithmetic.
                    EndSimd();
                    ASSERT_EQ(direct.Storage(), viaBlit.Storage());
                    // Equal storage does not rule out an overrun, as the kernel and BlitImage
                    // could both write the same bytes too many. The guards catch that case.
                    ASSERT_TRUE(viaBlit.GuardsIntact());
                }
            }
        }
    }
}

TEST(BlitterEntries, PaletteSourcesLookUpConvertedPalettes)
{
    // Pal8 to Rgb24: the 256 entries become B, G, R bytes first.
    std::vector<uint32_t> palette(256);
    // Multiplying by i gives entries whose three colour bytes mostly differ, so a swapped channel
    // shows. Entry 1 is 0x010203, hence B = 3, G = 2, R = 1. Entry 255 is 0x010100FD, with B =
    // 253, G = 0, R = 1 and a nonzero top byte that must not reach the output.
    for (int i = 0; i < 256; ++i)
        palette[i] = 0x00010203u * i;
    uint8_t indices[4] = {0, 1, 255, 7};
    uint8_t rgb24[12];
    ImageDesc src = Describe(F::Pal8, indices, 4, 4, 1);
    src.palette = palette.data();
    src.paletteEntries = 256;
    ASSERT_TRUE(BlitImage(Describe(F::Rgb24, rgb24, 12, 4, 1), src));
    for (int i = 0; i < 4; ++i) {
        uint32_t c = palette[indices[i]];
        EXPECT_EQ(rgb24[3 * i], c & 255);
        EXPECT_EQ(rgb24[3 * i + 1], c >> 8 & 255);
        EXPECT_EQ(rgb24[3 * i + 2], c >> 16 & 255);
    }
    // Pal2 to Rgb565 and to Rgb32: indices 3, 2, 1, 0 of one byte.
    const uint32_t four[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // Read from the top bits down, the byte holds 11, 10, 01, 00, so the pixels come out in
    // reverse palette order: blue, green, red, black.
    uint8_t byte = 0b11100100;
    uint16_t rgb565[4];
    uint32_t rgb32[4];
    ImageDesc pal2 = Describe(F::Pal2, &byte, 1, 4, 1);
    pal2.palette = four;
    pal2.paletteEntries = 4;
    ASSERT_TRUE(BlitImage(Describe(F::Rgb565, reinterpret_cast<uint8_t*>(rgb565), 8, 4, 1), pal2));
    ASSERT_TRUE(BlitImage(Describe(F::Rgb32, reinterpret_cast<uint8_t*>(rgb32), 16, 4, 1), pal2));
    // Entry 3 is 0x0000FF, pure blue, which fills the low five bits as 0x001F. Entry 2 fills the
    // six green bits as 0x07E0, entry 1 the top five red bits as 0xF800, and entry 0 stays 0.
    const uint16_t expected565[4] = {0x001F, 0x07E0, 0xF800, 0x0000};
    EXPECT_EQ(memcmp(rgb565, expected565, 8), 0);
    const uint32_t expected32[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x000000};
    EXPECT_EQ(memcmp(rgb32, expected32, 16), 0);
}

// One set of Y, Cb and Cr buffers seen two ways: desc is what BlitImage takes, image is what the
// frame converters take. Both hold raw pointers into the vectors, so a copy of this struct would
// still point into the original's buffers.
struct PlanarBuffers {
    PlanarBuffers(F format, PlanarYuvLayout layout, int width, int height, std::mt19937& random)
        : cw(ShiftUp(width, layout.hShift)), ch(ShiftUp(height, layout.vShift)), y(width * height),
          cb(cw * ch), cr(cw * ch)
    {
        // Random contents serve sources and destinations alike. Two destinations start out
        // different, so a sample that a converter leaves unwritten shows up as a mismatch.
        for (auto* plane : {&y, &cb, &cr})
            for (uint8_t& b : *plane)
                b = static_cast<uint8_t>(random());
        desc = Describe(format, y.data(), width, width, height);
        desc.plane1 = cb.data();
        desc.plane2 = cr.data();
        desc.pitch1 = desc.pitch2 = cw;
        image = {{y.data(), cb.data(), cr.data()}, {width, cw, cw}};
    }
    // These must stay declared before the vectors: members are initialised in declaration order,
    // and cb and cr are sized from cw * ch. Yuv420P at 13 x 7 needs 7 x 4 chroma samples, since
    // the odd last column and row have chroma too.
    int cw, ch;
    std::vector<uint8_t> y, cb, cr;
    ImageDesc desc;
    PlanarImage image;
};

TEST(BlitterEntries, BlitImageRunsThePlanarFrameConverters)
{
    std::mt19937 random(sltest::TestSeed());
    const int width = 13, height = 7;
    // Yuv420P to Rgb32 and Yuy2, Rgb32 to Yuv420P, Yuv411P to Yuv420P.
    PlanarBuffers i420(F::Yuv420P, kYuv420PLayout, width, height, random);
    std::vector<uint8_t> viaBlit(width * height * 4), direct(width * height * 4);
    ASSERT_TRUE(BlitImage(Describe(F::Rgb32, viaBlit.data(), width * 4, width, height), i420.desc));
    // The direct call uses the image view of the same buffers and gives the bytes that BlitImage
    // has to match.
    ConvertPlanarYuvFrame(direct.data(), width * 4, YuvFrameTarget::Rgb32, i420.image, kYuv420PLayout, width,
                          height);
    EXPECT_EQ(viaBlit, direct);

    PlanarBuffers out(F::Yuv420P, kYuv420PLayout, width, height, random),
        expected(F::Yuv420P, kYuv420PLayout, width, height, random);
    // The Rgb32 frame produced above now becomes the source. Both conversions read the same
    // buffer, direct, so differences can come only from the path taken.
    ASSERT_TRUE(BlitImage(out.desc, Describe(F::Rgb32, direct.data(), width * 4, width, height)));
    ConvertToPlanarYuvFrame(expected.image, kYuv420PLayout, direct.data(), width * 4, YuvFrameSource::Rgb32,
                            width, height);
    EXPECT_EQ(out.y, expected.y);
    EXPECT_EQ(out.cb, expected.cb);
    EXPECT_EQ(out.cr, expected.cr);

    PlanarBuffers yuv411(F::Yuv411P, kYuv411PLayout, width, height, random);
    // out and expected are used again and hold the Rgb32 result until these two conversions
    // overwrite them. The source now has chroma at a quarter of the width and full height, so both
    // chroma directions have to be resampled.
    ASSERT_TRUE(BlitImage(out.desc, yuv411.desc));
    ConvertPlanarToPlanar(expected.image, kYuv420PLayout, yuv411.image, kYuv411PLayout, width, height);
    EXPECT_EQ(out.y, expected.y);
    EXPECT_EQ(out.cb, expected.cb);
    EXPECT_EQ(out.cr, expected.cr);
}

// Rgb32 to Yuy2 has no kernel of its own: BlitImage goes row by row through
// PackedYuv32, and an odd width still writes only its own bytes.
TEST(BlitterEntries, Rgb32ToYuy2GoesThroughAPackedYuv32Row)
{
    std::mt19937 random(sltest::TestSeed());
    const int width = 9, height = 3;
    CGuardedImage src(width * 4, height), dst(width * 2, height, 1);
    src.FillRandom(random);
    ASSERT_TRUE(BlitImage(Describe(F::Yuy2, dst.Data(), dst.Pitch(), width, height),
                          Describe(F::Rgb32, src.Data(), src.Pitch(), width, height)));
    EXPECT_TRUE(dst.GuardsIntact());
    // The intermediate row holds 4 bytes a pixel and the result 2, so 9 pixels take 36 and 18
    // bytes. The ninth pixel has no partner and fills just bytes 16 and 17.
    std::vector<uint8_t> row(width * 4), expected(width * 2);
    for (int r = 0; r < height; ++r) {
        Rgb32RowToPackedYuv32(row.data(), src.Row(r), width);
        // Converting a single row at a time lets both pitches be 0. It also repeats the two steps
        // that BlitImage has to take, so matching bytes confirm the intermediate format.
        ConvertPackedYuv32ToYuy2(expected.data(), 0, row.data(), 0, width, 1);
        EXPECT_EQ(memcmp(expected.data(), dst.Row(r), width * 2), 0) << "row " << r;
        // Byte 18 is the first one past the row. It would be overwritten if the last pixel were
        // stored as a full four-byte pair.
        EXPECT_EQ(dst.Row(r)[width * 2], CGuardedImage::kJunk);
    }
}

} // namespace
