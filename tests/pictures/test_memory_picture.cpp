// Memory pictures: their record, the conversion of the drawn area per layout
// and the colour tables.
#include "pictures/memory_picture.h"
#include "pictures/yuv_tables.h"
#include "test_memory_picture_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using memtest::MakePicture;
using memtest::PictureRef;

// Checks what the words of a memory picture hold once UnlockBuffer has converted the drawn area in
// place, layout by layout, and how the picture keeps its dirty area, content size and times.
// Pictures mostly come from MakePicture, which takes each pixel from a function of x and y, and
// the tests then read single words back. Where a write past the end matters, GuardedPicture
// supplies a block of the exact size with guard bytes behind it. The colour tables are compared
// with their factors directly, and one test follows the converted values on through BlendTo into
// frames.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Puts the four edges into traces and failure messages, since EXPECT_TRUE on SameRect would by
// itself report only "false".
std::string Text(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns a RECT. After a failed call the test goes on with whatever dirty holds, which
// starts as all zeros.
RECT DirtyOf(const PictureRef& picture)
{
    RECT dirty = {};
    EXPECT_EQ(picture->GetDirtyArea(&dirty), S_OK);
    return dirty;
}

// Counts from the least significant byte, so ByteOf(0xFF001080, 1) is 0x10. The index must stay
// within 0 to 3, because a shift by 32 bits or more is undefined.
uint8_t ByteOf(uint32_t word, int index) { return static_cast<uint8_t>(word >> (8 * index)); }

// A memory picture over a block with guard bytes after its last pixel.
struct GuardedPicture {
    // Rows follow each other without padding, so the word just behind the last pixel is already
    // guard. In a 7 x 5 picture size is 140, and a write to column 7 of row 4 lands at 4 x 28 + 28
    // = 140, the first guard byte. The same slip in an earlier row would hit the next row instead.
    // The pixels stay uninitialised until Fill.
    GuardedPicture(int32_t type, int width, int height)
        : size(static_cast<size_t>(width) * height * 4)
    {
        block = static_cast<uint8_t*>(std::malloc(size + memtest::kGuardBytes));
        std::memset(block + size, memtest::kGuardByte, memtest::kGuardBytes);
        sl::PictureBuffer buffer;
        buffer.type = type;
        buffer.width = width;
        buffer.height = height;
        buffer.bitsPerPixel = 32;
        buffer.pitch = width * 4;
        buffer.bits = block;
        auto* memory = new sl::CMemoryPicture(buffer);
        // One reference is counted by hand for the holder, and then the pointer is put straight
        // into its p.
        memory->NonDelegatingAddRef();
        picture.p = memory;
    }
    // Notices a write behind the pixels only if it changes a byte; reads past the end leave no
    // trace here.
    bool GuardIntact() const
    {
        for (size_t i = 0; i < memtest::kGuardBytes; ++i) {
            if (block[size + i] != memtest::kGuardByte)
                return false;
        }
        return true;
    }
    // Writes through block and not through LockBuffer, so nothing is converted and the dirty area
    // stays as it was. A test that wants the words converted has to call UnlockBuffer afterwards.
    void Fill(uint32_t word)
    {
        for (size_t i = 0; i < size; i += 4)
            std::memcpy(block + i, &word, 4);
    }
    // Bytes of pixels without the guard, and so also the offset of the first guard byte.
    size_t size;
    uint8_t* block; // owned by the picture
    PictureRef picture;
};

struct Yuv {
    const char* name;
    // The top byte is 0, which means opaque, so the value serves as a picture pixel as it stands.
    uint32_t rgb;
    uint8_t y, u, v;
};

// BT.601 studio range; the fixed-point rounding gives red U 91 where the
// rounded real value is 90.
constexpr Yuv kOpaqueColours[] = {
    {"white", 0xFFFFFF, 235, 128, 128}, {"black", 0x000000, 16, 128, 128},
    {"red", 0xFF0000, 81, 91, 240},     {"green", 0x00FF00, 145, 54, 34},
    {"blue", 0x0000FF, 41, 240, 110},
};

// In the 4:2:x layouts a converted word holds chroma in byte 0 and luma in byte 1: U at even
// columns, V at odd ones. Red thus becomes 0x00FF515B at column 0 and 0x00FF51F0 at column 1. All
// pixels are alike, so averaging a pair or a block gives the colour's own U and V. Row 1 is read
// to show that the second row of a 4:2:0 block carries chroma too.
TEST(MemoryPicture, OpaqueColoursConvertToStudioRangeYuv)
{
    for (const Yuv& colour : kOpaqueColours) {
        SCOPED_TRACE(colour.name);
        const uint32_t pixel = colour.rgb; // transparency 0: opaque
        for (int32_t type : {sl::PictureBufferYuy2, sl::PictureBufferYv12, sl::PictureBufferI420}) {
            SCOPED_TRACE(memtest::TypeName(type));
            PictureRef picture = MakePicture(type, 4, 2, [&](int, int) { return pixel; });
            for (int x = 0; x < 4; ++x) {
                const uint32_t word = picture.Word(x, 1);
                EXPECT_EQ(ByteOf(word, 0), x % 2 == 0 ? colour.u : colour.v) << x;
                EXPECT_EQ(ByteOf(word, 1), colour.y) << x;
                EXPECT_EQ(ByteOf(word, 2), ByteOf(pixel, 2)) << "R is kept";
                EXPECT_EQ(ByteOf(word, 3), 0) << "transparency is kept";
            }
        }
        // AYUV has no pairs, so an odd width is fine and each word holds its own Y, U and V; red
        // gives 0x00515BF0.
        PictureRef ayuv = MakePicture(sl::PictureBufferAyuv32, 3, 1, [&](int, int) { return pixel; });
        EXPECT_EQ(ayuv.Word(2, 0), (uint32_t{colour.y} << 16) | (uint32_t{colour.u} << 8) | colour.v);
    }
}

// An opaque picture must replace the frame's pattern completely, so any share of the old bytes
// would show. The size is even both ways, which makes every chroma pair and block whole.
TEST(MemoryPicture, OpaqueColoursBlendAsTheirYuvValues)
{
    for (const Yuv& colour : kOpaqueColours) {
        SCOPED_TRACE(colour.name);
        for (int32_t type : {sl::PictureBufferYuy2, sl::PictureBufferYv12, sl::PictureBufferI420,
                             sl::PictureBufferAyuv32}) {
            SCOPED_TRACE(memtest::TypeName(type));
            PictureRef picture = MakePicture(type, 6, 4, [&](int, int) { return colour.rgb; });
            memtest::CTestFrame frame(type, 6, 4);
            frame.FillPattern(7);
            sl::PictureBuffer target = frame.Buffer();
            const RECT all = memtest::WholeRect(6, 4);
            ASSERT_EQ(picture->BlendTo(&all, &all, &target), S_OK);
            for (int r = 0; r < 4; ++r) {
                const uint8_t* row = frame.Row(0, r);
                for (int x = 0; x < 6; ++x) {
                    if (type == sl::PictureBufferYuy2) {
                        EXPECT_EQ(row[2 * x], colour.y);
                        EXPECT_EQ(row[2 * x + 1], x % 2 == 0 ? colour.u : colour.v);
                    } else if (type == sl::PictureBufferAyuv32) {
                        // In memory an AYUV pixel runs V, U, Y and then the top byte, which the
                        // blend sets to 0.
                        EXPECT_EQ(row[4 * x], colour.v);
                        EXPECT_EQ(row[4 * x + 1], colour.u);
                        EXPECT_EQ(row[4 * x + 2], colour.y);
                        EXPECT_EQ(row[4 * x + 3], 0);
                    } else {
                        EXPECT_EQ(row[x], colour.y);
                    }
                }
            }
            // A 6 x 4 frame has chroma planes of 3 x 2. Row numbers U as plane 1 and V as plane 2
            // for YV12 as well as I420, whichever comes first in memory.
            if (memtest::IsPlanar(type)) {
                for (int r = 0; r < 2; ++r) {
                    for (int x = 0; x < 3; ++x) {
                        EXPECT_EQ(frame.Row(1, r)[x], colour.u);
                        EXPECT_EQ(frame.Row(2, r)[x], colour.v);
                    }
                }
            }
            EXPECT_TRUE(frame.GuardsIntact());
        }
    }
}

TEST(MemoryPicture, ColourTables)
{
    const sl::YuvColorTables& tables = sl::BuildColorTables();
    EXPECT_EQ(&tables, &sl::BuildColorTables()) << "built once";
    struct ClampCase {
        int index;
        uint8_t value;
    };
    // The last two indexes lie far beyond the 768 entries of clampStorage checked below, so Clamp
    // has to limit the index as well as look it up.
    const ClampCase clamps[] = {{-256, 0}, {-1, 0}, {0, 0},     {1, 1},       {128, 128},
                                {255, 255}, {256, 255}, {511, 255}, {-100000, 0}, {100000, 255}};
    for (const ClampCase& c : clamps)
        EXPECT_EQ(tables.Clamp(c.index), c.value) << c.index;
    // Index i is stored at i + 256, which leaves room for negative indexes: entry 0 stands for
    // -256, entry 456 for 200 and entry 767 for 511, which clamps to 255.
    EXPECT_EQ(tables.clampStorage[0], 0);
    EXPECT_EQ(tables.clampStorage[256 + 200], 200);
    EXPECT_EQ(tables.clampStorage[767], 255);

    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(tables.lumaFromR[i], 16829 * i);
        EXPECT_EQ(tables.lumaFromG[i], 33039 * i);
        EXPECT_EQ(tables.lumaFromB[i], 6416 * i);
        // The chroma tables have the bias of 128 taken off already: entry 128 is 0 and entries
        // below it are negative.
        EXPECT_EQ(tables.rFromV[i], 104595 * (i - 128));
        // In BT.601 green falls as U and V rise, so these two positive factors are meant to be
        // subtracted.
        EXPECT_EQ(tables.gFromU[i], 25625 * (i - 128));
        EXPECT_EQ(tables.gFromV[i], 53281 * (i - 128));
        EXPECT_EQ(tables.bFromU[i], 132252 * (i - 128));
    }
    // White in 16.16 comes out at 235 with the 16.5 offset.
    EXPECT_EQ((tables.lumaFromR[255] + tables.lumaFromG[255] + tables.lumaFromB[255] + 0x108000) >> 16,
              235);
}

TEST(MemoryPicture, RgbLayoutsConvertTo16BitWordsWithFiveBitTransparency)
{
    const uint32_t pixel = 0x80FF8040u; // transparency 0x80, R 0xFF, G 0x80, B 0x40
    struct Case {
        int32_t type;
        uint32_t word;
    };
    // The 16-bit layouts keep the top 5 bits of the transparency in bits 24 to 28 (0x80 >> 3 =
    // 0x10) and the colour packed in the low word. Green keeps 6 bits in 5-6-5 (0x80 >> 2 = 0x20)
    // but 5 in 5-5-5 (0x80 >> 3 = 0x10), giving 0x1000FC08 and 0x10007E08. The other three layouts
    // keep the pixel as drawn.
    const Case cases[] = {
        {sl::PictureBufferRgb565, 0x10000000u | (0x1Fu << 11) | (0x20u << 5) | 0x08u},
        {sl::PictureBufferRgb555, 0x10000000u | (0x1Fu << 10) | (0x10u << 5) | 0x08u},
        {sl::PictureBufferArgb32, pixel},
        {sl::PictureBufferRgb24, pixel},
        {sl::PictureBufferStraightArgb, pixel},
    };
    for (const Case& c : cases) {
        PictureRef picture = MakePicture(c.type, 3, 2, [&](int, int) { return pixel; });
        EXPECT_EQ(picture.Word(2, 1), c.word) << memtest::TypeName(c.type);
        PictureRef clear = MakePicture(c.type, 1, 1, [](int, int) { return sl::kClearPicturePixel; });
        // The mask lets one check serve both forms: a full 0xFF and its 5-bit form 0x1F both give
        // 0x1F.
        EXPECT_EQ((clear.Word(0, 0) >> 24) & 0x1F, 0x1Fu) << "transparent stays transparent";
    }
}

TEST(MemoryPicture, TransparentPixelsConvertToBlackWithoutChroma)
{
    PictureRef pair = MakePicture(sl::PictureBufferYuy2, 4, 1, [](int x, int) {
        return x < 2 ? sl::kClearPicturePixel : (x == 2 ? sl::kClearPicturePixel : 0x00FFFFFFu);
    });
    // Read from the top: transparency 0xFF, R 0, luma 16 and neutral chroma 128.
    EXPECT_EQ(pair.Word(0, 0), 0xFF001080u);
    EXPECT_EQ(pair.Word(1, 0), 0xFF001080u);
    // A pair with one visible pixel is converted as a pair.
    EXPECT_EQ(ByteOf(pair.Word(2, 0), 1), 16);
    // Each pixel of the mixed pair keeps its own luma: 16 for the clear one, 235 for the white
    // one.
    EXPECT_EQ(ByteOf(pair.Word(3, 0), 1), 235);

    PictureRef single = MakePicture(sl::PictureBufferAyuv32, 1, 1,
                                    [](int, int) { return sl::kClearPicturePixel; });
    // The same black in AYUV order: transparency, then Y 16, U 128 and V 128.
    EXPECT_EQ(single.Word(0, 0), 0xFF108080u);
}

TEST(MemoryPicture, DrawnAreaIsWidenedToChromaPairsAndClippedToTheBuffer)
{
    struct Case {
        const char* name;
        int32_t type;
        int width, height;
        bool whole; // UnlockBuffer(null)
        RECT drawn;
        RECT dirty;
    };
    // Edges move outwards to even columns, and for 4:2:0 to even rows as well: in YV12, {3, 1, 7,
    // 2} grows to {2, 0, 8, 2}. The buffer's edge has the last word, so with a width of 9 the
    // right edge stays at 9 and does not become 10. An area wholly outside becomes all zeros,
    // while an empty one inside keeps its place.
    const Case cases[] = {
        {"packed 4:2:2 odd columns", sl::PictureBufferYuy2, 12, 6, false, {3, 1, 7, 2}, {2, 1, 8, 2}},
        {"YV12 odd columns and rows", sl::PictureBufferYv12, 12, 6, false, {3, 1, 7, 2}, {2, 0, 8, 2}},
        {"I420 odd rows", sl::PictureBufferI420, 12, 6, false, {1, 3, 2, 5}, {0, 2, 2, 6}},
        {"32-bit is not widened", sl::PictureBufferArgb32, 12, 6, false, {3, 1, 7, 2}, {3, 1, 7, 2}},
        {"AYUV is not widened", sl::PictureBufferAyuv32, 12, 6, false, {3, 1, 7, 2}, {3, 1, 7, 2}},
        {"past the right of an odd width", sl::PictureBufferYuy2, 9, 5, false, {7, 0, 12, 9}, {6, 0, 9, 5}},
        {"all around an odd size", sl::PictureBufferYv12, 9, 5, false, {-3, -3, 20, 20}, {0, 0, 9, 5}},
        {"outside the buffer", sl::PictureBufferI420, 9, 5, false, {20, 20, 30, 30}, {0, 0, 0, 0}},
        {"null is the whole buffer", sl::PictureBufferI420, 9, 5, true, {}, {0, 0, 9, 5}},
        {"empty stays as drawn", sl::PictureBufferYuy2, 9, 5, false, {4, 4, 4, 4}, {4, 4, 4, 4}},
    };
    // White changes in each layout here that converts (0x00FFEB80 or 0x00FF EB80 by column in
    // 4:2:x, 0x00EB8080 in AYUV), so a changed word means a converted one.
    const uint32_t white = 0x00FFFFFFu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRef picture = MakePicture(c.type, c.width, c.height, [&](int, int) { return white; },
                                         c.whole ? nullptr : &c.drawn);
        const RECT dirty = DirtyOf(picture);
        EXPECT_TRUE(SameRect(dirty, c.dirty)) << Text(dirty);
        // Converted exactly inside the dirty area.
        const bool converts = c.type != sl::PictureBufferArgb32;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const bool inside = x >= c.dirty.left && x < c.dirty.right && y >= c.dirty.top &&
                                    y < c.dirty.bottom;
                // Compares with the widened area: column 2 must be converted although drawing
                // began at column 3, or its pair would mix RGB and YUV words.
                EXPECT_EQ(picture.Word(x, y) != white, inside && converts) << x << "," << y;
            }
        }
    }
}

TEST(MemoryPicture, OddSizedPicturesNeverConvertPastTheirBuffer)
{
    const int32_t types[] = {sl::PictureBufferYuy2, sl::PictureBufferYv12, sl::PictureBufferI420,
                             sl::PictureBufferAyuv32, sl::PictureBufferRgb565};
    // All three areas end at the odd right and bottom edges, where rounding up to even would give
    // 8 and 6. The last one is the single corner pixel.
    const RECT drawnAreas[] = {{5, 3, 7, 5}, {0, 0, 7, 5}, {6, 4, 7, 5}};
    for (int32_t type : types) {
        for (const RECT& drawn : drawnAreas) {
            SCOPED_TRACE(std::string(memtest::TypeName(type)) + " " + Text(drawn));
            // A new picture for each area, since the conversion works in place and a second one
            // would take YUV words for RGB.
            GuardedPicture guarded(type, 7, 5);
            guarded.Fill(0x00FFFFFFu);
            ASSERT_EQ(guarded.picture->UnlockBuffer(&drawn), S_OK);
            EXPECT_TRUE(guarded.GuardIntact());
            const RECT dirty = DirtyOf(guarded.picture);
            EXPECT_EQ(dirty.right, 7);
            EXPECT_EQ(dirty.bottom, 5);
            // The lone last column of a 4:2:x picture has its luma.
            if (type != sl::PictureBufferRgb565 && type != sl::PictureBufferAyuv32) {
                // Column 6 has no partner at column 7, yet it must get its luma. White has a U of
                // 128, so 0x80 is right for its chroma byte.
                EXPECT_EQ(ByteOf(guarded.picture.Word(6, 4), 1), 235);
                EXPECT_EQ(ByteOf(guarded.picture.Word(6, 4), 0), 0x80);
            }
        }
    }
}

TEST(MemoryPicture, DescribeGivesTheContentSizeOverTheBuffer)
{
    PictureRef picture = MakePicture(sl::PictureBufferYv12, 64, 48, [](int, int) { return 0u; });
    // Only the reported size shrinks. The pitch stays that of the buffer, 64 x 4 = 256, because
    // rows are still that far apart in memory.
    ASSERT_EQ(picture->SetContentSize(32, 24, RECT{1, 2, 30, 20}), S_OK);
    for (bool lock : {false, true}) {
        sl::PictureBuffer buffer;
        // An arbitrary mark that shows whether the call writes this field.
        buffer.chromaPitch = 77;
        ASSERT_EQ(lock ? picture->LockBuffer(&buffer) : picture->Describe(&buffer), S_OK);
        EXPECT_EQ(buffer.type, sl::PictureBufferYv12);
        EXPECT_EQ(buffer.width, 32);
        EXPECT_EQ(buffer.height, 24);
        EXPECT_EQ(buffer.bitsPerPixel, 32);
        EXPECT_EQ(buffer.pitch, 256);
        EXPECT_EQ(buffer.chromaPitch, 77) << "left as the caller set it";
        EXPECT_EQ(buffer.bits, picture.Native().bits);
        EXPECT_TRUE(SameRect(buffer.videoRect, RECT{1, 2, 30, 20}));
    }
    // Native still gives the buffer's own size, which SetContentSize must not change.
    EXPECT_EQ(picture.Native().width, 64);
    EXPECT_EQ(picture.Native().height, 48);
    EXPECT_EQ(picture->Describe(nullptr), E_POINTER);
    EXPECT_EQ(picture->LockBuffer(nullptr), E_POINTER);
}

TEST(MemoryPicture, ClearDirtyAreaFillsAndEmptiesIt)
{
    GuardedPicture guarded(sl::PictureBufferArgb32, 5, 3);
    guarded.Fill(0x12345678u);
    // Nothing has been unlocked yet and still every word is cleared, so a new picture starts with
    // its whole buffer dirty.
    EXPECT_EQ(guarded.picture->ClearDirtyArea(sl::kClearPicturePixel), S_OK);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(guarded.picture.Word(x, y), sl::kClearPicturePixel);
    }
    // The first call left the dirty area empty, so the second finds nothing to fill and says so
    // with S_FALSE.
    EXPECT_EQ(guarded.picture->ClearDirtyArea(0), S_FALSE);
    EXPECT_TRUE(guarded.GuardIntact());
}

TEST(MemoryPicture, CopyIntoCopiesTheDirtyRowsWithinTheTarget)
{
    // Each word names its place, y in the top byte and x at the bottom, so a copy shifted by a row
    // or column cannot pass.
    PictureRef source = MakePicture(sl::PictureBufferArgb32, 16, 8, [](int x, int y) {
        return 0x01000000u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x);
    });
    const RECT dirty = {2, 1, 6, 3};
    // Narrows the area after MakePicture, so that the copy has pixels on every side that it must
    // leave out.
    source->SetDirtyArea(&dirty);
    source->SetStart(100);
    source->SetStop(200);
    PictureRef target = MakePicture(sl::PictureBufferArgb32, 16, 8, [](int, int) { return 0x11111111u; });
    ASSERT_EQ(source->CopyInto(target.p), S_OK);
    EXPECT_EQ(target->GetStart(), 100);
    EXPECT_EQ(target->GetStop(), 200);
    // The target takes over the source's dirty area along with its times, in place of its own.
    EXPECT_TRUE(SameRect(DirtyOf(target), dirty));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            EXPECT_EQ(target.Word(x, y), inside ? source.Word(x, y) : 0x11111111u) << x << "," << y;
        }
    }

    // A smaller target takes only what fits.
    const RECT all = {0, 0, 16, 8};
    source->SetDirtyArea(&all);
    GuardedPicture small(sl::PictureBufferArgb32, 4, 2);
    small.Fill(0);
    ASSERT_EQ(source->CopyInto(small.picture.p), S_OK);
    EXPECT_TRUE(small.GuardIntact());
    // The last word that fits: 0x01000003 at byte 16 + 12 = 28 of 32, directly before the guard.
    // Fill(0) made sure it was not there already.
    EXPECT_EQ(small.picture.Word(3, 1), source.Word(3, 1));
    EXPECT_EQ(source->CopyInto(nullptr), E_POINTER);
}

} // namespace
