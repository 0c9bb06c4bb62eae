// BlendTo of memory pictures into frames of every layout: the blend of each
// layout, transparent pictures, bottom-up frames, clipping and odd sizes.
#include "pictures/memory_picture.h"
#include "test_memory_picture_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using memtest::CTestFrame;
using memtest::kAllTypes;
using memtest::MakePicture;
using memtest::PictureRef;
using memtest::TypeName;

// Blends with source = destination = the picture's dirty area, as the
// overlay filter and the frame-server functions do.
HRESULT BlendDirtyArea(const PictureRef& picture, CTestFrame& frame)
{
    // One rectangle serves as source and destination, which meets the rule that both have the same
    // size. In the chroma layouts its left edge is even as well, because UnlockBuffer widened the
    // drawn area.
    RECT dirty = {};
    EXPECT_EQ(picture->GetDirtyArea(&dirty), S_OK);
    sl::PictureBuffer target = frame.Buffer();
    return picture->BlendTo(&dirty, &dirty, &target);
}

// BlendTo must check its arguments before it writes, so the frame is compared with a snapshot
// after every case in the table.
TEST(MemoryPictureBlend, ArgumentErrorsWriteNothing)
{
    PictureRef picture = MakePicture(sl::PictureBufferYuy2, 8, 4, [](int, int) { return 0u; });
    CTestFrame frame(sl::PictureBufferYuy2, 8, 4);
    frame.FillPattern(1);
    // The first comparison in the loop below also covers the three calls with a null argument.
    const std::vector<uint8_t> before = frame.Snapshot();
    sl::PictureBuffer target = frame.Buffer();
    const RECT all = {0, 0, 8, 4};

    EXPECT_EQ(picture->BlendTo(nullptr, &all, &target), E_POINTER);
    EXPECT_EQ(picture->BlendTo(&all, nullptr, &target), E_POINTER);
    EXPECT_EQ(picture->BlendTo(&all, &all, nullptr), E_POINTER);

    struct Case {
        const char* name;
        RECT source;
        RECT destination;
        HRESULT expected;
    };
    // Sizes must match because BlendTo does not scale. In YUY2 two pixels share one U and V, so a
    // left edge at column 1 would begin in the middle of a pair, and source and destination are
    // checked for this separately. Having nothing to draw is no error: the last two cases return
    // S_OK and write nothing.
    const Case cases[] = {
        {"width differs", {0, 0, 8, 4}, {0, 0, 6, 4}, E_INVALIDARG},
        {"height differs", {0, 0, 8, 4}, {0, 0, 8, 3}, E_INVALIDARG},
        {"odd source left splits a chroma pair", {1, 0, 7, 4}, {0, 0, 6, 4}, E_INVALIDARG},
        {"odd destination left splits a chroma pair", {0, 0, 6, 4}, {1, 0, 7, 4}, E_INVALIDARG},
        {"nothing left after clipping", {0, 0, 8, 4}, {8, 0, 16, 4}, S_OK},
        {"empty", {2, 2, 2, 2}, {4, 4, 4, 4}, S_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picture->BlendTo(&c.source, &c.destination, &target), c.expected) << c.name;
        EXPECT_EQ(frame.Snapshot(), before) << c.name;
    }

    // Another layout is refused.
    CTestFrame other(sl::PictureBufferArgb32, 8, 4);
    other.FillPattern(2);
    const std::vector<uint8_t> otherBefore = other.Snapshot();
    sl::PictureBuffer otherTarget = other.Buffer();
    // BlendTo does not convert between layouts; the frame has to be of the picture's own type.
    EXPECT_EQ(picture->BlendTo(&all, &all, &otherTarget), E_INVALIDARG);
    EXPECT_EQ(other.Snapshot(), otherBefore);

    // No pixels.
    target.bits = nullptr;
    // This spoils target, so it has to come after every other use of it.
    EXPECT_EQ(picture->BlendTo(&all, &all, &target), E_POINTER);

    // 4:2:0 chroma rows pair up from even rows.
    PictureRef planar = MakePicture(sl::PictureBufferI420, 8, 4, [](int, int) { return 0u; });
    CTestFrame planarFrame(sl::PictureBufferI420, 8, 4);
    sl::PictureBuffer planarTarget = planarFrame.Buffer();
    // Only the top edge is odd here. Each side is tried with an odd top against an even one, and
    // the call with both even shows that nothing else about these arguments is refused.
    const RECT odd = {0, 1, 8, 3};
    const RECT even = {0, 0, 8, 2};
    EXPECT_EQ(planar->BlendTo(&odd, &even, &planarTarget), E_INVALIDARG);
    EXPECT_EQ(planar->BlendTo(&even, &odd, &planarTarget), E_INVALIDARG);
    EXPECT_EQ(planar->BlendTo(&even, &even, &planarTarget), S_OK);
}

TEST(MemoryPictureBlend, UnknownLayoutAndBottomUpStraightArgbAreNotImplemented)
{
    const int32_t unknown = 9;
    // Picture and target share the unknown type, so the call passes the check for equal layouts
    // and reaches the choice of a blend, which has none for it.
    PictureRef picture = MakePicture(unknown, 4, 4, [](int, int) { return 0u; });
    sl::PictureBuffer target;
    std::vector<uint8_t> pixels(64, 0x33);
    target.type = unknown;
    target.width = 4;
    target.height = 4;
    target.pitch = 16;
    target.bits = pixels.data();
    const RECT all = {0, 0, 4, 4};
    EXPECT_EQ(picture->BlendTo(&all, &all, &target), E_NOTIMPL);

    PictureRef straight = MakePicture(sl::PictureBufferStraightArgb, 4, 4, [](int, int) { return 0u; });
    // The fourth argument makes the frame bottom-up. Straight ARGB is blended into top-down frames
    // only, which is why the tests below leave this combination out.
    CTestFrame frame(sl::PictureBufferStraightArgb, 4, 4, true);
    frame.FillPattern(3);
    const std::vector<uint8_t> before = frame.Snapshot();
    EXPECT_EQ(BlendDirtyArea(straight, frame), E_NOTIMPL);
    EXPECT_EQ(frame.Snapshot(), before);
}

// Clear pixels have to be skipped, not blended with a factor of 0xFF: a destination of 200 would
// come out as 200 x 255 >> 8 = 199, and a frame would darken a little under every empty part of a
// picture.
TEST(MemoryPictureBlend, TransparentPictureLeavesEveryLayoutUnchanged)
{
    for (int32_t type : kAllTypes) {
        for (bool bottomUp : {false, true}) {
            if (bottomUp && type == sl::PictureBufferStraightArgb)
                continue;
            SCOPED_TRACE(std::string(TypeName(type)) + (bottomUp ? " bottom-up" : " top-down"));
            PictureRef picture =
                MakePicture(type, 10, 6, [](int, int) { return sl::kClearPicturePixel; });
            CTestFrame frame(type, 10, 6, bottomUp, 3);
            frame.FillPattern(11);
            const std::vector<uint8_t> before = frame.Snapshot();
            ASSERT_EQ(BlendDirtyArea(picture, frame), S_OK);
            // Every byte counts, including the top byte of 32-bit pixels, which a visible pixel
            // would set to 0.
            EXPECT_EQ(frame.Snapshot(), before);
        }
    }
}

TEST(MemoryPictureBlend, RgbLayouts)
{
    // Transparency 0x80 and colour 0x40 over a destination of 0xC8:
    // 0xC8 x 0x80 >> 8 + 0x40 = 164.
    const uint32_t half = 0x80404040u;
    struct Case {
        const char* name;
        int32_t type;
        uint32_t pixel;
        uint8_t destination;
        uint8_t expected;
    };
    const Case cases[] = {
        {"32-bit", sl::PictureBufferArgb32, half, 0xC8, 164},
        {"24-bit", sl::PictureBufferRgb24, half, 0xC8, 164},
        // 0xFF x 0x80 >> 8 + 0xC8 = 327: saturates instead of wrapping to 71.
        {"32-bit saturates", sl::PictureBufferArgb32, 0x80C8C8C8u, 0xFF, 255},
        {"24-bit saturates", sl::PictureBufferRgb24, 0x80C8C8C8u, 0xFF, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the middle pixel is visible, so a write that runs over into either neighbour shows,
        // which matters most where pixels are 3 bytes wide.
        PictureRef picture = MakePicture(c.type, 3, 1, [&](int x, int) {
            return x == 1 ? c.pixel : sl::kClearPicturePixel;
        });
        CTestFrame frame(c.type, 3, 1);
        const int size = memtest::BytesPerPixel(c.type);
        std::memset(frame.Row(0, 0), c.destination, 3 * size);
        ASSERT_EQ(BlendDirtyArea(picture, frame), S_OK);
        const uint8_t* row = frame.Row(0, 0);
        for (int i = 0; i < 3 * size; ++i) {
            // i counts bytes, not pixels. The middle pixel's colour is at bytes 3 to 5 in 24-bit
            // and 4 to 6 in 32-bit, where byte 7 is its top byte and is written as 0.
            const bool blended = i >= size && i < size + 3;
            const bool cleared = size == 4 && i == size + 3;
            EXPECT_EQ(row[i], cleared ? 0 : (blended ? c.expected : c.destination)) << i;
        }
    }
}

TEST(MemoryPictureBlend, SixteenBitLayouts)
{
    // Transparency 0x80 (t = 16) over white: s + d x 16 / 32.
    const uint32_t pixel = 0x80402010u; // R 0x40, G 0x20, B 0x10
    struct Case {
        int32_t type;
        uint16_t destination;
        uint16_t expected;
    };
    // The source fields are cut to the layout's widths first: 0x40 >> 3 = 8 for red, 0x10 >> 3 = 2
    // for blue, and green 0x20 >> 2 = 8 with 6 bits or 0x20 >> 3 = 4 with 5. The destination's
    // share is 31 x 16 / 32 = 15, or 63 x 16 / 32 = 31 for 6-bit green.
    const Case cases[] = {
        // 5-6-5: R 8 + 15, G 8 + 31, B 2 + 15.
        {sl::PictureBufferRgb565, 0xFFFF, static_cast<uint16_t>((23 << 11) | (39 << 5) | 17)},
        // 5-5-5: R 8 + 15, G 4 + 15, B 2 + 15; the top bit is kept.
        {sl::PictureBufferRgb555, 0xFFFF, static_cast<uint16_t>(0x8000 | (23 << 10) | (19 << 5) | 17)},
        {sl::PictureBufferRgb555, 0x7FFF, static_cast<uint16_t>((23 << 10) | (19 << 5) | 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TypeName(c.type));
        PictureRef picture = MakePicture(c.type, 2, 1, [&](int x, int) {
            return x == 0 ? pixel : sl::kClearPicturePixel;
        });
        CTestFrame frame(c.type, 2, 1);
        std::memcpy(frame.Row(0, 0), &c.destination, 2);
        std::memcpy(frame.Row(0, 0) + 2, &c.destination, 2);
        ASSERT_EQ(BlendDirtyArea(picture, frame), S_OK);
        uint16_t first, second;
        std::memcpy(&first, frame.Row(0, 0), 2);
        std::memcpy(&second, frame.Row(0, 0) + 2, 2);
        EXPECT_EQ(first, c.expected);
        // With 5 bits a clear pixel has t = 31, and blending it would lower a field of 31 to 31 x
        // 31 / 32 = 30. The word stays equal only because clear pixels are skipped.
        EXPECT_EQ(second, c.destination);
    }
    // Fields saturate to their width rather than carry into the next one,
    // even for a source brighter than its opacity allows.
    PictureRef white = MakePicture(sl::PictureBufferRgb565, 1, 1, [](int, int) { return 0x80FFFFFFu; });
    CTestFrame frame(sl::PictureBufferRgb565, 1, 1);
    std::memset(frame.Row(0, 0), 0xFF, 2);
    ASSERT_EQ(BlendDirtyArea(white, frame), S_OK);
    uint16_t word;
    std::memcpy(&word, frame.Row(0, 0), 2);
    // Red would be 31 + 15 = 46 and green 63 + 31 = 94, so each field is cut to its maximum of 31
    // or 63.
    EXPECT_EQ(word, 0xFFFF);
}

// A visible pixel replaces the destination here, and none of the 0x5A bytes enters the result. The
// picture holds colours already multiplied by their opacity, so the blend divides that out again,
// scaling by 256 / (256 - transparency), and stores 255 - transparency as the alpha.
TEST(MemoryPictureBlend, StraightArgbIsWrittenUnpremultiplied)
{
    struct Case {
        uint32_t pixel;
        uint32_t expected;
    };
    // With transparency 0x80 the factor is 256 / 128 = 2, so 0x40, 0x20 and 0x10 become 0x80, 0x40
    // and 0x20. With transparency 0 it is 1 and the colour passes unchanged.
    const Case cases[] = {
        {0x80402010u, 0x7F804020u}, // opacity 0x7F, colour x 256 / 128
        {0x00FF8000u, 0xFFFF8000u}, // opaque: the colour itself
        {0x80C0C0C0u, 0x7FFFFFFFu}, // 0xC0 x 2 saturates at 255
    };
    for (const Case& c : cases) {
        PictureRef picture = MakePicture(sl::PictureBufferStraightArgb, 2, 1, [&](int x, int) {
            return x == 0 ? c.pixel : sl::kClearPicturePixel;
        });
        CTestFrame frame(sl::PictureBufferStraightArgb, 2, 1);
        std::memset(frame.Row(0, 0), 0x5A, 8);
        ASSERT_EQ(BlendDirtyArea(picture, frame), S_OK);
        uint32_t first, second;
        std::memcpy(&first, frame.Row(0, 0), 4);
        std::memcpy(&second, frame.Row(0, 0) + 4, 4);
        EXPECT_EQ(first, c.expected) << std::hex << c.pixel;
        EXPECT_EQ(second, 0x5A5A5A5Au) << "a transparent pixel leaves the destination alone";
    }
}

TEST(MemoryPictureBlend, YuvLayoutsKeepTheDestinationUnderNearlyTransparentPixels)
{
    // Transparency 254 and black: the destination must barely change (the
    // biases 16 and 128 are taken off before scaling).
    const uint32_t faint = 0xFE000000u;
    // Scaled together with its bias, Y would come out as (180 x 254 >> 8) + 16 = 194, a visible
    // brightening under an almost invisible pixel.
    const uint8_t y = 180, u = 60, v = 200;

    PictureRef ayuv = MakePicture(sl::PictureBufferAyuv32, 1, 1, [&](int, int) { return faint; });
    CTestFrame ayuvFrame(sl::PictureBufferAyuv32, 1, 1);
    // Memory order V, U, Y, top byte. The 0x40 is there to show that the blend sets the top byte
    // to 0.
    const uint8_t ayuvPixel[4] = {v, u, y, 0x40};
    std::memcpy(ayuvFrame.Row(0, 0), ayuvPixel, 4);
    ASSERT_EQ(BlendDirtyArea(ayuv, ayuvFrame), S_OK);
    const uint8_t* p = ayuvFrame.Row(0, 0);
    // ((200 - 128) x 254 >> 8) + 128 = 199; ((60 - 128) x 254 >> 8) + 128 = 60;
    // ((180 - 16) x 254 >> 8) + 16 = 178.
    EXPECT_EQ(p[0], 199);
    // The shift rounds down for negative values as well: -68 x 254 = -17272, and >> 8 makes that
    // -68, not -67. U therefore stays at 60.
    EXPECT_EQ(p[1], 60);
    EXPECT_EQ(p[2], 178);
    EXPECT_EQ(p[3], 0);

    PictureRef packed = MakePicture(sl::PictureBufferYuy2, 2, 1, [&](int, int) { return faint; });
    CTestFrame packedFrame(sl::PictureBufferYuy2, 2, 1);
    // The order of a YUY2 pair is Y, U, Y, V. Its blend halves the transparency to 7 bits, 254 >>
    // 1 = 127, and shifts by 7 in place of 8, with the same results as AYUV here.
    const uint8_t group[4] = {y, u, y, v};
    std::memcpy(packedFrame.Row(0, 0), group, 4);
    ASSERT_EQ(BlendDirtyArea(packed, packedFrame), S_OK);
    const uint8_t* g = packedFrame.Row(0, 0);
    // Y: ((180 - 16) x 127 >> 7) + 16 = 178; U: ((60 - 128) x 127 >> 7) + 128
    // = 60; V: ((200 - 128) x 127 >> 7) + 128 = 199.
    EXPECT_EQ(g[0], 178);
    EXPECT_EQ(g[1], 60);
    EXPECT_EQ(g[2], 178);
    EXPECT_EQ(g[3], 199);
}

TEST(MemoryPictureBlend, PlanarLumaAndChroma)
{
    // Row 0: transparency 0x80 black over every pixel; row 1: opaque white on
    // the left pair, transparent on the right pair.
    PictureRef picture = MakePicture(sl::PictureBufferYv12, 4, 2, [](int x, int y) {
        // The rows differ so that each 2 x 2 chroma block mixes two transparencies, while luma is
        // blended pixel by pixel.
        if (y == 0)
            return 0x80000000u;
        return x < 2 ? 0x00FFFFFFu : sl::kClearPicturePixel;
    });
    CTestFrame frame(sl::PictureBufferYv12, 4, 2);
    std::memset(frame.Row(0, 0), 100, 4);
    std::memset(frame.Row(0, 1), 100, 4);
    // A 4 x 2 frame has just two samples in each chroma plane, one for the left block and one for
    // the right.
    frame.Row(1, 0)[0] = frame.Row(1, 0)[1] = 40;  // U
    frame.Row(2, 0)[0] = frame.Row(2, 0)[1] = 220; // V
    ASSERT_EQ(BlendDirtyArea(picture, frame), S_OK);
    // Luma: (0x80 x (100 - 16) >> 8) + 16 = 58 on row 0; 235 then 100 on row 1.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(frame.Row(0, 0)[x], 58);
        EXPECT_EQ(frame.Row(0, 1)[x], x < 2 ? 235 : 100);
    }
    // Left block: F = (0x80 x 2 + 0) >> 2 = 64; U of black 128 and white 128
    // average 128: (64 x (40 - 128) >> 8) + 128 = 106, V (64 x 92 >> 8) + 128
    // = 151. Right block: F = (0x80 x 2 + 0xFF x 2) >> 2 = 191:
    // (191 x -88 >> 8) + 128 = 62, (191 x 92 >> 8) + 128 = 196.
    EXPECT_EQ(frame.Row(1, 0)[0], 106);
    EXPECT_EQ(frame.Row(2, 0)[0], 151);
    // The right block's lower pixels are clear, and their luma is left alone above. Its chroma
    // still changes, because the four pixels share one U and one V: the clear ones enter the
    // factor with 0xFF and only weaken the change.
    EXPECT_EQ(frame.Row(1, 0)[1], 62);
    EXPECT_EQ(frame.Row(2, 0)[1], 196);
}

// The target gives just bits and pitch, and the blend has to work out the rest: chroma rows of
// half the luma pitch, and planes directly behind the luma. For 8 x 4 that is luma at bytes 0 to
// 31, the first chroma plane at 32 to 39 and the second at 40 to 47.
TEST(MemoryPictureBlend, PlanarFramesWithoutPlaneAddressesFollowTheLumaPlane)
{
    for (int32_t type : {sl::PictureBufferYv12, sl::PictureBufferI420}) {
        SCOPED_TRACE(TypeName(type));
        // 8 x 4 luma with pitch 8, then two 4 x 2 chroma planes.
        memtest::CGuardedBlock block(32 + 8 + 8);
        std::memset(block.Data(), 0x50, 48);
        PictureRef picture = MakePicture(type, 8, 4, [](int, int) { return 0x000000FFu; }); // opaque blue
        sl::PictureBuffer target;
        target.type = type;
        target.width = 8;
        target.height = 4;
        target.bitsPerPixel = 12;
        target.pitch = 8;
        target.bits = block.Data();
        const RECT all = {0, 0, 8, 4};
        ASSERT_EQ(picture->BlendTo(&all, &all, &target), S_OK);
        EXPECT_TRUE(block.GuardsIntact());
        const uint8_t* first = block.Data() + 32;
        const uint8_t* second = first + 8;
        // I420 stores U before V and YV12 stores V before U. Blue tells them apart clearly, with U
        // 240 and V 110.
        const uint8_t* u = type == sl::PictureBufferI420 ? first : second;
        const uint8_t* v = type == sl::PictureBufferI420 ? second : first;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(u[i], 240);
            EXPECT_EQ(v[i], 110);
        }
        // The last luma byte, right before the first chroma plane, must hold blue's luma and not a
        // chroma value.
        EXPECT_EQ(block.Data()[31], 41);
    }
}

// A bottom-up frame receives the picture upright: it ends up holding, row
// for row in display order, what a top-down frame holds.
TEST(MemoryPictureBlend, BottomUpFramesReceiveThePictureUpright)
{
    for (int32_t type : kAllTypes) {
        if (type == sl::PictureBufferStraightArgb)
            continue;
        SCOPED_TRACE(TypeName(type));
        // The same picture goes into both frames. Random pixels make the rows differ, so a flipped
        // or shifted row cannot pass unnoticed.
        PictureRef picture = MakePicture(type, 10, 8, memtest::RandomPixels(20 + type));
        CTestFrame topDown(type, 12, 10, false);
        CTestFrame bottomUp(type, 12, 10, true);
        // Both frames need the same pattern row for row in display order, because the comparison
        // below includes the rows and columns around the destination.
        topDown.FillPattern(5);
        bottomUp.FillPattern(5);
        // The source is smaller than the picture and lands at (2, 2), which leaves untouched rows
        // above and below. Its edges are even, as the chroma layouts require.
        const RECT source = {0, 0, 10, 6};
        const RECT destination = {2, 2, 12, 8};
        sl::PictureBuffer t1 = topDown.Buffer(), t2 = bottomUp.Buffer();
        ASSERT_EQ(picture->BlendTo(&source, &destination, &t1), S_OK);
        ASSERT_EQ(picture->BlendTo(&source, &destination, &t2), S_OK);
        for (int p = 0; p < topDown.Planes(); ++p) {
            for (int r = 0; r < topDown.Rows(p); ++r) {
                // Row counts from the top of the display for both frames, so equal row numbers are
                // the same line of the image wherever they lie in memory.
                EXPECT_EQ(0, std::memcmp(topDown.Row(p, r), bottomUp.Row(p, r), topDown.Pitch(p)))
                    << "plane " << p << " row " << r;
            }
        }
        EXPECT_TRUE(bottomUp.GuardsIntact());
    }

    // Source row 0 lands on the display's top row: the last row in memory.
    PictureRef red = MakePicture(sl::PictureBufferArgb32, 4, 3, [](int, int y) {
        return y == 0 ? 0x00FF0000u : sl::kClearPicturePixel;
    });
    CTestFrame frame(sl::PictureBufferArgb32, 4, 3, true);
    std::memset(frame.Row(0, 0), 0, 16);
    std::memset(frame.Row(0, 1), 0, 16);
    std::memset(frame.Row(0, 2), 0, 16);
    ASSERT_EQ(BlendDirtyArea(red, frame), S_OK);
    sl::PictureBuffer target = frame.Buffer();
    uint32_t lastInMemory;
    // In this frame, two pitches on from bits is display row 0, which is red, and bits itself is
    // display row 2, where the picture is clear and the zeros stay.
    std::memcpy(&lastInMemory, target.bits + 2 * target.pitch, 4);
    EXPECT_EQ(lastInMemory, 0x00FF0000u);
    uint32_t firstInMemory;
    std::memcpy(&firstInMemory, target.bits, 4);
    EXPECT_EQ(firstInMemory, 0u);
}

// A destination reaching past any edge of the frame blends exactly the part
// inside, as if the frame were a window of a larger one; nothing around it
// is touched.
TEST(MemoryPictureBlend, ClippingAtEveryEdgeOfTheFrame)
{
    // The large frame is 28 x 24 and the small one is its window at (8, 8). The margin is even, so
    // chroma blocks fall on the same pixels in both, and wide enough that no destination is cut in
    // the large frame: "all four" becomes {2, 2, 26, 22} there.
    constexpr int kWidth = 12, kHeight = 8, kMargin = 8;
    struct Case {
        const char* name;
        RECT destination; // in the small frame; the source is (0, 0) and as large
    };
    // All left and top edges are even, negative ones too, since the chroma layouts refuse odd
    // ones. The largest case measures 24 x 20, just the size of the picture, so the source is
    // never cut and only the frame's edges are at work.
    const Case cases[] = {
        {"left", {-4, 2, 6, 6}},      {"top", {2, -4, 10, 4}},       {"right", {8, 2, 18, 6}},
        {"bottom", {2, 6, 10, 12}},   {"all four", {-6, -6, 18, 14}}, {"top left corner", {-2, -2, 4, 4}},
        {"bottom right corner", {10, 6, 16, 10}}, {"outside", {14, 0, 20, 4}},
    };
    for (int32_t type : kAllTypes) {
        for (bool bottomUp : {false, true}) {
            if (bottomUp && type == sl::PictureBufferStraightArgb)
                continue;
            PictureRef picture = MakePicture(type, 24, 20, memtest::RandomPixels(40 + type));
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(TypeName(type)) + (bottomUp ? " bottom-up " : " ") + c.name);
                CTestFrame small(type, kWidth, kHeight, bottomUp);
                CTestFrame large(type, kWidth + 2 * kMargin, kHeight + 2 * kMargin, bottomUp);
                // The margins shift the pattern, so that the small frame starts with the same
                // bytes as the window it stands for in the large one.
                small.FillPattern(9, kMargin, kMargin);
                large.FillPattern(9);
                const RECT& d = c.destination;
                const RECT source = {0, 0, d.right - d.left, d.bottom - d.top};
                const RECT inLarge = {d.left + kMargin, d.top + kMargin, d.right + kMargin,
                                      d.bottom + kMargin};
                sl::PictureBuffer smallTarget = small.Buffer(), largeTarget = large.Buffer();
                ASSERT_EQ(picture->BlendTo(&source, &d, &smallTarget), S_OK);
                ASSERT_EQ(picture->BlendTo(&source, &inLarge, &largeTarget), S_OK);
                EXPECT_TRUE(small.GuardsIntact());
                for (int p = 0; p < small.Planes(); ++p) {
                    // The planes after the first are chroma at half the size with one byte per
                    // sample, so the window starts 4 rows down and 4 bytes in. In the first plane
                    // it is 8 rows down and 8 pixels in.
                    const int rowOffset = p == 0 ? kMargin : kMargin / 2;
                    const int byteOffset =
                        p == 0 ? kMargin * memtest::BytesPerPixel(type) : kMargin / 2;
                    for (int r = 0; r < small.Rows(p); ++r) {
                        // Goes over the whole small frame, so pixels outside the destination are
                        // checked as well; for "outside" that is all of them.
                        EXPECT_EQ(0, std::memcmp(small.Row(p, r), large.Row(p, r + rowOffset) + byteOffset,
                                                 small.Pitch(p)))
                            << "plane " << p << " row " << r;
                    }
                }
            }
        }
    }
}

// A source reaching past the picture is cut, with the destination, by the
// same offsets.
TEST(MemoryPictureBlend, ClippingAtEveryEdgeOfThePicture)
{
    // The picture is the smaller partner this time. Each destination fits into the 24 x 16 frame,
    // so only the picture's edges cut anything.
    constexpr int kPictureWidth = 8, kPictureHeight = 6;
    struct Case {
        const char* name;
        RECT source;
        RECT cutSource; // what is left inside the picture
    };
    const Case cases[] = {
        {"left", {-4, 0, 4, 4}, {0, 0, 4, 4}},
        {"top", {0, -2, 6, 4}, {0, 0, 6, 4}},
        {"right", {4, 0, 12, 4}, {4, 0, 8, 4}},
        {"bottom", {2, 2, 6, 10}, {2, 2, 6, 6}},
        {"all four", {-2, -2, 10, 8}, {0, 0, 8, 6}},
    };
    for (int32_t type : kAllTypes) {
        PictureRef picture =
            MakePicture(type, kPictureWidth, kPictureHeight, memtest::RandomPixels(60 + type));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(TypeName(type)) + " " + c.name);
            // Destination = source moved by (6, 4) in a 24 x 16 frame.
            const RECT destination = {c.source.left + 6, c.source.top + 4, c.source.right + 6,
                                      c.source.bottom + 4};
            // The destination loses the same columns and rows as the source. For "left", the
            // source {-4, 0, 4, 4} goes to {2, 4, 10, 8}; dropping 4 columns leaves {0, 0, 4, 4}
            // going to {6, 4, 10, 8}. If only the source were cut, the picture would slide 4
            // columns to the left.
            const RECT cutDestination = {c.cutSource.left + 6, c.cutSource.top + 4,
                                         c.cutSource.right + 6, c.cutSource.bottom + 4};
            CTestFrame clipped(type, 24, 16), expected(type, 24, 16);
            clipped.FillPattern(3);
            expected.FillPattern(3);
            sl::PictureBuffer t1 = clipped.Buffer(), t2 = expected.Buffer();
            ASSERT_EQ(picture->BlendTo(&c.source, &destination, &t1), S_OK);
            ASSERT_EQ(picture->BlendTo(&c.cutSource, &cutDestination, &t2), S_OK);
            // The cut call stays within all bounds, so its frame is the measure for the clipped
            // one, surroundings included.
            EXPECT_EQ(clipped.Snapshot(), expected.Snapshot());
        }
    }
}

// Odd picture and frame sizes in every layout: tight rows (no padding) with
// guard bytes right after each plane, a full-frame blend, nothing past the
// end written, the lone column and row given their luma.
TEST(MemoryPictureBlend, OddSizesInEveryLayout)
{
    // The sizes cover a lone last column and row together, a picture with no complete pair or
    // block at all, a single row, a single column, and an odd width with complete rows.
    const SIZE sizes[] = {{7, 5}, {1, 1}, {3, 1}, {1, 3}, {9, 2}};
    for (int32_t type : kAllTypes) {
        for (SIZE size : sizes) {
            SCOPED_TRACE(std::string(TypeName(type)) + " " + std::to_string(size.cx) + "x" +
                         std::to_string(size.cy));
            // Opaque white everywhere, drawn as a whole.
            PictureRef picture =
                MakePicture(type, size.cx, size.cy, [](int, int) { return 0x00FFFFFFu; });
            CTestFrame frame(type, size.cx, size.cy);
            frame.FillPattern(13);
            ASSERT_EQ(BlendDirtyArea(picture, frame), S_OK);
            EXPECT_TRUE(frame.GuardsIntact());
            // The checks below look at the last pixel of the last row, the one that a loop over
            // whole pairs or blocks would miss.
            const int last = size.cx - 1;
            const uint8_t* lastRow = frame.Row(0, size.cy - 1);
            switch (type) {
            case sl::PictureBufferYuy2:
                EXPECT_EQ(lastRow[2 * last], 235);
                if (size.cx % 2 == 0) {
                    EXPECT_EQ(lastRow[2 * last + 1], 128);
                }
                break;
            case sl::PictureBufferYv12:
            case sl::PictureBufferI420:
                EXPECT_EQ(lastRow[last], 235);
                break;
            case sl::PictureBufferAyuv32:
                // Offset 2 is Y, as an AYUV pixel is stored V, U, Y, top byte.
                EXPECT_EQ(lastRow[4 * last + 2], 235);
                break;
            case sl::PictureBufferRgb565:
            case sl::PictureBufferRgb555: {
                uint16_t word;
                std::memcpy(&word, lastRow + 2 * last, 2);
                // Blue is the lowest 5 bits in both 16-bit layouts, so one mask serves them both,
                // and full white fills it.
                EXPECT_EQ(word & 0x1F, 0x1F);
                break;
            }
            default:
                // The first byte of a pixel is blue in these layouts, 0xFF for white.
                EXPECT_EQ(lastRow[memtest::BytesPerPixel(type) * last], 0xFF);
                break;
            }
        }
    }
}

// The chroma of a lone last row or column is left alone, since its 2 x 2
// block reaches outside the picture.
TEST(MemoryPictureBlend, OddSourceHeightBlendsTheLastRowsLumaOnly)
{
    PictureRef picture = MakePicture(sl::PictureBufferI420, 4, 3, [](int, int) { return 0x000000FFu; });
    // The frame is one row higher than the picture, so it does have a second chroma row, standing
    // for rows 2 and 3. The picture covers only row 2 of these.
    CTestFrame frame(sl::PictureBufferI420, 4, 4);
    frame.FillPattern(17);
    // Copies, because the blend writes into the frame that Row points to. Two bytes are the whole
    // chroma row of a frame 4 pixels wide.
    const std::vector<uint8_t> chromaRow1U(frame.Row(1, 1), frame.Row(1, 1) + 2);
    const std::vector<uint8_t> chromaRow1V(frame.Row(2, 1), frame.Row(2, 1) + 2);
    // An odd bottom edge is accepted; for 4:2:0 it is the top edge that has to be even.
    const RECT area = {0, 0, 4, 3};
    sl::PictureBuffer target = frame.Buffer();
    ASSERT_EQ(picture->BlendTo(&area, &area, &target), S_OK);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(frame.Row(0, 2)[x], 41) << "luma of the last row";
    // The block over rows 0 and 1 is complete, so its chroma is blended: blue's U of 240.
    EXPECT_EQ(frame.Row(1, 0)[0], 240);
    EXPECT_EQ(std::vector<uint8_t>(frame.Row(1, 1), frame.Row(1, 1) + 2), chromaRow1U);
    EXPECT_EQ(std::vector<uint8_t>(frame.Row(2, 1), frame.Row(2, 1) + 2), chromaRow1V);
}

} // namespace
