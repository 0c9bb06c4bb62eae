/*
 * Checks CBitmapObject on small hand-made inputs by decoding into a cleared CTestPicture and
 * reading the pixels back. The palette has to be set before drawing, because undefined entries
 * paint nothing. HDMV run data is first stored in the object, together with its position and size,
 * and then drawn by DrawHdmvRuns. DVB pixel data takes a direct path: DrawDvbPixelData gets the
 * bytes, the target area and the code maps in one call. Besides correct decoding, the tests cover
 * clipping, truncated data and noise.
 */
#include "render/bitmap/bitmap_object.h"
#include "tests/render/bitmap/bitmap_test_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace sl {
namespace {

// Pixels of row y painted (not the clear value).
int32_t PaintedInRow(const test::CTestPicture& picture, int32_t y)
{
    int32_t n = 0;
    for (int32_t x = 0; x < picture.buffer.width; ++x)
        n += picture.At(x, y) != kClearPicturePixel;
    return n;
}

using Picture = test::CTestPicture;

// Opaque white (video levels) for palette index id.
YcbcrPaletteEntry White(uint8_t id) { return {id, 235, 128, 128, 255}; }

// The converted palette colour is 0xFFFFFFFF; in the picture the top byte of an opaque pixel is
// zero instead.
constexpr uint32_t kPaintedWhite = 0x00FFFFFFu; // opaque in the picture convention

// Luma 235 and 16 are the ends of the video range and must reach full 255 and 0. The fourth value
// of an entry goes into the top byte unchanged.
TEST(BitmapObjectPalette, ConvertsVideoLevels)
{
    struct Case {
        const char* name;
        YcbcrPaletteEntry entry;
        bool hd;
        uint32_t expected;
    };
    const Case cases[] = {
        {"white", {0, 235, 128, 128, 255}, false, 0xFFFFFFFFu},
        {"black", {0, 16, 128, 128, 255}, true, 0xFF000000u},
        {"red is clamped, not wrapped", {0, 235, 240, 128, 0x80}, false, 0x80FF0000u | 0},
        {"opacity kept", {0, 235, 128, 128, 0}, false, 0x00FFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t argb = ConvertYcbcrToArgb(c.entry, c.hd);
        // The saturated row is recognised by its cr and checked by channel. Its red comes to about
        // 433 before clamping and must stop at 255, while green lands near 164, well under the
        // limit of 200.
        if (c.entry.cr == 240) {
            EXPECT_EQ(argb >> 16 & 0xFF, 255u);
            EXPECT_EQ(argb >> 24, 0x80u);
            // Green and blue drop below white, they do not wrap to bright.
            EXPECT_LT(argb >> 8 & 0xFF, 200u);
        } else {
            EXPECT_EQ(argb, c.expected);
        }
    }
    // BT.709 and BT.601 differ on saturated colours.
    const YcbcrPaletteEntry blue = {0, 41, 110, 240, 255};
    // Only the hd flag differs between the two calls, so the results can differ only through the
    // choice of matrix.
    EXPECT_NE(ConvertYcbcrToArgb(blue, true), ConvertYcbcrToArgb(blue, false));
}

TEST(BitmapObjectPalette, UndefinedEntriesPaintNothingAndCountIsStored)
{
    CBitmapObject object;
    EXPECT_EQ(object.PaletteCount(), 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(object.Palette()[i], 0u);
    const YcbcrPaletteEntry entries[] = {White(7), White(200)};
    // Entries are stored by their id, not by their place in the array: two entries fill slots 7
    // and 200, and the count is 2, not 201.
    object.SetPalette(2, entries, false);
    EXPECT_EQ(object.PaletteCount(), 2);
    EXPECT_EQ(object.Palette()[7], 0xFFFFFFFFu);
    EXPECT_EQ(object.Palette()[200], 0xFFFFFFFFu);
    // An empty update leaves the stored count as it was.
    object.SetPalette(0, entries, false);
    EXPECT_EQ(object.PaletteCount(), 2);
}

// Each case decodes a short byte string and compares the painted pixels of both rows, so a missed
// or surplus end of line shows up in the second count.
TEST(BitmapObjectHdmvRuns, RunForms)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t paintedRow0;
        int32_t paintedRow1;
    };
    const Case cases[] = {
        {"single pixels then end of line", {7, 7, 0x00, 0x00, 7}, 2, 1},
        {"0x00 0x45 0x20: 0x520 pixels of colour 0", {0x00, 0x45, 0x20}, 0x520, 0},
        {"0x00 0x85 0x07: 5 pixels of colour 7", {0x00, 0x85, 0x07}, 5, 0},
        {"0x00 0xC1 0x00 0x07: 256 pixels of colour 7", {0x00, 0xC1, 0x00, 0x07}, 256, 0},
        {"colour 0xFF is skipped but advances", {0x00, 0x83, 0xFF, 7}, 1, 0},
        {"a flags byte cut off", {7, 0x00}, 1, 0},
        {"a long length cut off", {7, 0x00, 0xC1}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmapObject object;
        // Index 0 is made visible here, otherwise the runs of colour 0 couldn't be counted.
        const YcbcrPaletteEntry entries[] = {White(0), White(7)};
        object.SetPalette(2, entries, false);
        // Wider than the longest run, 0x520 or 1312 pixels, so no case is clipped. That length
        // comes from the low six bits of 0x45, which are 5, followed by 0x20.
        object.width = 1400;
        object.height = 2;
        object.SetRleData(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), static_cast<int32_t>(c.bytes.size()));
        Picture picture(1400, 2);
        object.DrawHdmvRuns(picture.buffer);
        EXPECT_EQ(PaintedInRow(picture, 0), c.paintedRow0);
        EXPECT_EQ(PaintedInRow(picture, 1), c.paintedRow1);
    }
    // The skipped 0xFF run leaves its 3 pixels, the next pixel lands after them.
    CBitmapObject object;
    const YcbcrPaletteEntry entry = White(7);
    object.SetPalette(1, &entry, false);
    object.width = 10;
    object.height = 1;
    // 0x83 is a run of 3 with a colour. It covers columns 0 to 2, so the single pixel of colour 7
    // belongs in column 3.
    const uint8_t bytes[] = {0x00, 0x83, 0xFF, 7};
    object.SetRleData(bytes, 4, 4);
    Picture picture(10, 1);
    object.DrawHdmvRuns(picture.buffer);
    EXPECT_EQ(picture.At(2, 0), kClearPicturePixel);
    EXPECT_EQ(picture.At(3, 0), kPaintedWhite);
}

TEST(BitmapObjectHdmvRuns, ReadsOnlyTheBytesReceivedAndClipsToTheArea)
{
    CBitmapObject object;
    const YcbcrPaletteEntry entry = White(7);
    object.SetPalette(1, &entry, false);
    // With width 6 the object covers columns 2 to 7, in rows 1 and 2.
    object.x = 2;
    object.y = 1;
    object.width = 6;
    object.height = 2;
    // Announced 1000 bytes, received 3: a run of 20 pixels clipped to 6.
    const uint8_t bytes[] = {0x00, 0x94, 0x07};
    // The second argument is the number of bytes present, the third the announced total. Drawing
    // must stop after the 3 real bytes, and row 2 stays clear.
    object.SetRleData(bytes, 3, 1000);
    EXPECT_EQ(object.RleFilled(), 3);
    EXPECT_EQ(object.RleCapacity(), 1000);
    Picture picture(12, 4);
    object.DrawHdmvRuns(picture.buffer);
    EXPECT_EQ(PaintedInRow(picture, 1), 6);
    // Columns 1 and 8 are the neighbours just outside the object; they would show a run that
    // starts early or isn't cut.
    EXPECT_EQ(picture.At(1, 1), kClearPicturePixel);
    EXPECT_EQ(picture.At(2, 1), kPaintedWhite);
    EXPECT_EQ(picture.At(8, 1), kClearPicturePixel);
    EXPECT_EQ(PaintedInRow(picture, 2), 0);
    // Appending past the capacity is refused.
    std::vector<uint8_t> more(998, 7);
    // 3 + 998 is one byte over 1000. The append of 997 then fits exactly, which shows that the
    // refused call stored nothing.
    EXPECT_FALSE(object.AppendRleData(more.data(), 998));
    EXPECT_TRUE(object.AppendRleData(more.data(), 997));
    EXPECT_EQ(object.RleFilled(), 1000);

    // An object partly outside the target paints only inside it.
    object.x = -3;
    // The object spans columns -3 to 16 and the run fills all 20 of them, so the whole 12-pixel
    // row is painted. Its second row lies below the picture.
    object.y = 3;
    object.width = 20;
    object.SetRleData(bytes, 3, 3);
    Picture small(12, 4);
    object.DrawHdmvRuns(small.buffer);
    EXPECT_EQ(PaintedInRow(small, 3), 12);
}

// Bits written most significant first into bytes.
class CBitWriter {
public:
    // Opens a new zero byte at each multiple of eight bits, so values may cross byte borders and
    // unfinished bytes end in zeros.
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_used % 8 == 0)
                bytes.push_back(0);
            if (value >> i & 1)
                bytes.back() |= static_cast<uint8_t>(0x80 >> (m_used % 8));
            ++m_used;
        }
    }
    // Moves on to the next byte border, for example from bit 28 to 32. No byte is added, as the
    // rest of the current one is already zero.
    void Align() { m_used = (m_used + 7) / 8 * 8; }
    std::vector<uint8_t> bytes;

private:
    int m_used = 0;
};

// Each case is a complete pixel-data block: a type byte (0x10, 0x11 or 0x12 for 2-, 4- or 8-bit
// strings), the codes and the end-of-string code.
TEST(BitmapObjectDvbPixels, CodeStrings)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t depthBits;
        int32_t painted;     // pixels of row 0
        uint32_t lastIndex;  // palette index of the last painted pixel
    };
    std::vector<Case> cases;
    {
        // 2-bit: 00 0 0 11, 8 bits 0x05, colour 01: 34 pixels of colour 1;
        // then 00 0 0 00 ends the string.
        CBitWriter w;
        w.Put(0x10, 8);
        w.Put(0, 2), w.Put(0, 1), w.Put(0, 1), w.Put(3, 2), w.Put(5, 8), w.Put(1, 2);
        w.Put(0, 2), w.Put(0, 1), w.Put(0, 1), w.Put(0, 2);
        // The same bytes are decoded for three region depths. The run length must not change, only
        // the palette index that the default map gives for code 1.
        cases.push_back({"2-bit run of 29 + 5", w.bytes, 2, 34, 1});
        cases.push_back({"2-bit code in a 4-bit region maps 1 to 7", w.bytes, 4, 34, 7});
        cases.push_back({"2-bit code in an 8-bit region maps 1 to 0x77", w.bytes, 8, 34, 0x77});
    }
    {
        // 4-bit: 3 pixels of 15, then 0000 0 000 ends the string; the pixel
        // after it is never read as part of it.
        CBitWriter w;
        w.Put(0x11, 8);
        w.Put(15, 4), w.Put(15, 4), w.Put(15, 4);
        w.Put(0, 4), w.Put(0, 1), w.Put(0, 3);
        w.Align();
        cases.push_back({"4-bit string ends at 0000 0 000", w.bytes, 4, 3, 15});
        // 1 1 11 then 8 bits 10: 35 pixels of colour 9.
        CBitWriter v;
        // The long form stores the length minus 25, so the 10 written below stands for 35 pixels.
        v.Put(0x11, 8);
        v.Put(0, 4), v.Put(1, 1), v.Put(1, 1), v.Put(3, 2), v.Put(10, 8), v.Put(9, 4);
        v.Put(0, 4), v.Put(0, 1), v.Put(0, 3);
        cases.push_back({"4-bit run of 25 + 10", v.bytes, 4, 35, 9});
    }
    {
        // 8-bit: colour 200, then 0 1 run 5 of colour 201, then 0 0 0000000.
        CBitWriter w;
        // One plain pixel and a run of 5 make the 6 painted pixels; the last has index 201.
        w.Put(0x12, 8);
        w.Put(200, 8);
        w.Put(0, 8), w.Put(1, 1), w.Put(5, 7), w.Put(201, 8);
        w.Put(0, 8), w.Put(0, 1), w.Put(0, 7);
        cases.push_back({"8-bit coloured run", w.bytes, 8, 6, 201});
    }
    {
        // A 4-to-8 map table sent in the data replaces the default.
        CBitWriter w;
        // Type 0x22 carries sixteen bytes, one for each 4-bit code. Only code 3 is moved, to 0x42,
        // while the default map would give 0x33, so the result shows which table was used.
        w.Put(0x22, 8);
        for (int i = 0; i < 16; ++i)
            w.Put(i == 3 ? 0x42 : i, 8);
        w.Put(0x11, 8);
        w.Put(3, 4), w.Put(0, 4), w.Put(0, 1), w.Put(0, 3);
        cases.push_back({"map table 4 to 8", w.bytes, 8, 1, 0x42});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmapObject object;
        std::vector<YcbcrPaletteEntry> entries;
        // A grey ramp lets the colour of a pixel tell which index was used: index 7 gets luma 22
        // and index 0x77 gets 118. Close neighbours can share a luma, since 256 indices are spread
        // over 219 steps.
        for (int i = 0; i < 256; ++i)
            entries.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(16 + (i * 219) / 255), 128, 128, 255});
        object.SetPalette(256, entries.data(), false);
        Picture picture(100, 2);
        object.DrawDvbPixelData(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), picture.buffer, {0, 0, 100, 2},
                                DefaultDvbCodeMaps(c.depthBits));
        // Must hold before the next check, which takes column painted - 1 as the last pixel and so
        // relies on the pixels starting at column 0 without gaps.
        ASSERT_EQ(PaintedInRow(picture, 0), c.painted);
        EXPECT_EQ(picture.At(c.painted - 1, 0), (object.Palette()[c.lastIndex] & 0x00FFFFFFu));
    }
}

// The area runs from column 5 up to but not including 15, so 10 of the 40 pixels remain.
TEST(BitmapObjectDvbPixels, LinesRunsPastTheEdgeAndHostileData)
{
    CBitmapObject object;
    const YcbcrPaletteEntry entry = White(1);
    object.SetPalette(1, &entry, false);
    // Line 1: 40 pixels of colour 1 in an area 10 wide (cut at the edge),
    // end of line, line 2 (two lines down): one pixel.
    CBitWriter w;
    w.Put(0x12, 8);
    w.Put(0, 8), w.Put(1, 1), w.Put(40, 7), w.Put(1, 8);
    w.Put(0, 8), w.Put(0, 1), w.Put(0, 7);
    // End of line returns to the area's left edge and goes down two rows, because one field holds
    // every other row. The next pixel thus lands in row 3 at column 5, and row 2 stays clear.
    w.Put(0xF0, 8);
    w.Put(0x12, 8);
    w.Put(1, 8);
    w.Put(0, 8), w.Put(0, 1), w.Put(0, 7);
    Picture picture(30, 6);
    object.DrawDvbPixelData(w.bytes.data(), static_cast<int32_t>(w.bytes.size()), picture.buffer, {5, 1, 15, 6},
                            DefaultDvbCodeMaps(8));
    EXPECT_EQ(PaintedInRow(picture, 1), 10);
    EXPECT_EQ(picture.At(4, 1), kClearPicturePixel);
    EXPECT_EQ(picture.At(15, 1), kClearPicturePixel);
    EXPECT_EQ(PaintedInRow(picture, 2), 0);
    EXPECT_EQ(PaintedInRow(picture, 3), 1);
    EXPECT_EQ(picture.At(5, 3), kPaintedWhite);

    // Every truncation and garbage: no overrun (exact-size copies), no hang.
    for (size_t length = 0; length <= w.bytes.size(); ++length) {
        // Length 0 is included, where the vector is empty and its data pointer may be null.
        std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.begin() + static_cast<ptrdiff_t>(length));
        object.DrawDvbPixelData(cut.data(), static_cast<int32_t>(length), picture.buffer, {5, 1, 15, 6},
                                DefaultDvbCodeMaps(8));
    }
    // The noise is computed from the index, so each run gets the same bytes and a failure can be
    // repeated. No pixels are compared: the calls only have to return without a memory error.
    std::vector<uint8_t> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    object.DrawDvbPixelData(noise.data(), static_cast<int32_t>(noise.size()), picture.buffer, {0, 0, 30, 6},
                            DefaultDvbCodeMaps(2));
}

} // namespace
} // namespace sl
