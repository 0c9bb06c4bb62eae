/*
 * Feeds CDvdSubPictureDecoder with sub-picture units and compares what it then holds: display
 * area, pixels, forced flag and stop delay. The units come from WriteDvdUnit, which codes a whole
 * image, or from RawLineUnit, where a test picks the nibbles itself. The decoder keeps its image
 * until the next unit, so several tests reuse one object to see that earlier state is gone. The
 * drawing tests decode first and then scale the held image into a ScaledPicture, a 32-bit picture
 * in memory.
 */
#include "render/dvd/dvd_sub_picture_decoder.h"
#include "tests/render/dvd/dvd_sub_picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/test_seed.h"

namespace sl {
namespace {

using test::DvdUnitSpec;
using test::WriteDvdUnit;

// Colours are 0xRRGGBB without alpha. The default colour word maps codes 0 to 3 to the first four
// entries: black, white, red and green.
const uint32_t kPalette[16] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x101010, 0x202020,
                               0x303030, 0x404040, 0x505050, 0x606060, 0x707070, 0x808080, 0x909090, 0xA0A0A0};

uint32_t Seed() { return sltest::TestSeed(); }

// Takes the control offset from bytes 2 and 3, high byte first, as a reader of a real unit would.
// A unit too short to have them gets offset 0.
bool Decode(CDvdSubPictureDecoder& decoder, const std::vector<uint8_t>& unit)
{
    const int32_t size = static_cast<int32_t>(unit.size());
    const int32_t control = unit.size() >= 4 ? (unit[2] << 8 | unit[3]) : 0;
    return decoder.Decode(unit.data(), size, control, false, 0, kPalette, nullptr);
}

// The decoded pixel at frame position (x, y), 0 outside the image.
uint32_t PixelAt(const CDvdSubPictureDecoder& decoder, int32_t x, int32_t y)
{
    const RECT& area = decoder.DisplayArea();
    if (!decoder.CurrentImage() || x < area.left || x >= area.right || y < area.top || y >= area.bottom)
        return 0;
    // Rows follow each other without padding, so the width of the area is also the row step. With
    // the area {102, 53, 105, 56}, frame position (103, 54) is element 1 * 3 + 1 = 4.
    return decoder.CurrentImage()[(y - area.top) * (area.right - area.left) + (x - area.left)];
}

// A unit with one line of raw nibbles in the top field and an area of width.
std::vector<uint8_t> RawLineUnit(const std::vector<uint8_t>& nibbles, int32_t width)
{
    test::CNibbleWriter field;
    for (uint8_t n : nibbles)
        field.Put(n);
    std::vector<uint8_t> unit(4);
    unit.insert(unit.end(), field.bytes.begin(), field.bytes.end());
    const uint32_t control = static_cast<uint32_t>(unit.size());
    const uint32_t right = static_cast<uint32_t>(width - 1);
    // One control block that names itself as the next, so the chain ends here. The area is a
    // single row from column 0 to width - 1, and the bottom field offset points at the control
    // block because there is no second field. Contrast 0xFFFF makes even code 0 visible, so that
    // no column is cropped away.
    const std::vector<uint8_t> block = {0, 0, static_cast<uint8_t>(control >> 8), static_cast<uint8_t>(control),
                                        0x03, 0x32, 0x10, 0x04, 0xFF, 0xFF, 0x05, 0x00,
                                        static_cast<uint8_t>(right >> 8), static_cast<uint8_t>(right), 0x00, 0x00,
                                        0x00, 0x06, 0x00, 0x04, static_cast<uint8_t>(control >> 8),
                                        static_cast<uint8_t>(control), 0x01, 0xFF};
    unit.insert(unit.end(), block.begin(), block.end());
    unit[0] = static_cast<uint8_t>(unit.size() >> 8);
    unit[1] = static_cast<uint8_t>(unit.size());
    unit[2] = static_cast<uint8_t>(control >> 8);
    unit[3] = static_cast<uint8_t>(control);
    return unit;
}

TEST(DvdSubPictureDecoder, RunCodesOfOneToFourNibbles)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> nibbles;
        std::vector<uint8_t> expectedCodes; // per column of a 40-pixel line, then the line fills
    };
    // Colour word 0x3210: code c paints palette entry c; every code opaque.
    const Case cases[] = {
        {"4 5: two single pixels", {4, 5, 0, 0, 0, 3}, {0, 1}},
        {"1 2: run 4 of colour 2", {1, 2, 0, 0, 0, 3}, {2, 2, 2, 2}},
        {"0 0 0 2: fill with colour 2", {0, 0, 0, 2}, {}},
        {"0 4 7: run 17 of colour 3", {0, 4, 7, 0, 0, 0, 1}, std::vector<uint8_t>(17, 3)},
        {"0 0 4 7: four nibbles below 0x100 fill", {0, 0, 4, 7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDvdSubPictureDecoder decoder;
        ASSERT_TRUE(Decode(decoder, RawLineUnit(c.nibbles, 40)));
        // Every case ends with a fill code whose colour is its last nibble's.
        const uint8_t fill = c.nibbles.back() & 3;
        for (int32_t x = 0; x < 40; ++x) {
            const uint8_t code = x < static_cast<int32_t>(c.expectedCodes.size()) ? c.expectedCodes[x] : fill;
            // Contrast 0xFFFF: every code opaque, code 0 too.
            EXPECT_EQ(PixelAt(decoder, x, 0), 0xFF000000u | kPalette[code]) << "column " << x;
        }
    }
}

TEST(DvdSubPictureDecoder, ControlCommands)
{
    CDvdSubPictureDecoder decoder;
    DvdUnitSpec spec;
    spec.left = 0;
    spec.top = 0;
    spec.width = 11;
    spec.height = 11;
    spec.codes.assign(121, 1);
    spec.stopDelayTicks = 90;
    spec.forced = true;
    const std::vector<uint8_t> unit = WriteDvdUnit(spec);
    // The area command of this unit reads 00 00 0A 00 00 0A.
    const std::vector<uint8_t> area = {0x05, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x0A};
    // Checks the writer before the decoder: the edges are inclusive, so 11 pixels from 0 end at
    // 0x0A.
    EXPECT_NE(std::search(unit.begin(), unit.end(), area.begin(), area.end()), unit.end());
    ASSERT_TRUE(Decode(decoder, unit));
    EXPECT_EQ(decoder.stopDelayMs, 1024); // 90 ticks of 1024/90000 s
    EXPECT_TRUE(decoder.forced);
    // 11 x 11 opaque pixels, grown by the transparent border.
    const RECT expected = {-1, -1, 12, 12};
    EXPECT_TRUE(EqualRect(&decoder.DisplayArea(), &expected));
    EXPECT_EQ(PixelAt(decoder, 10, 10), 0xFFFFFFFFu);
    // Position (11, 11) still lies inside the area, whose right and bottom edges are exclusive, so
    // this reads a real border pixel.
    EXPECT_EQ(PixelAt(decoder, 11, 11), 0u);

    // Without a stop command the preset delay stays.
    spec.stopDelayTicks = -1;
    spec.forced = false;
    // Decode writes stopDelayMs when the unit has a stop command, so a caller puts its default
    // there beforehand. The forced flag differs: it must go back to false although the same
    // decoder has just seen a forced unit.
    decoder.stopDelayMs = 777;
    ASSERT_TRUE(Decode(decoder, WriteDvdUnit(spec)));
    EXPECT_EQ(decoder.stopDelayMs, 777);
    EXPECT_FALSE(decoder.forced);
}

TEST(DvdSubPictureDecoder, CropsToTheVisiblePixelsWithABorder)
{
    DvdUnitSpec spec;
    spec.left = 100;
    spec.top = 50;
    spec.width = 10;
    spec.height = 8;
    spec.codes.assign(80, 0);
    // Row 4, column 3 of the image is frame position (103, 54). One pixel of border on each side
    // makes the 3 x 3 area expected below.
    spec.codes[4 * 10 + 3] = 1;
    spec.contrastWord = 0xFFF0; // code 0 transparent
    CDvdSubPictureDecoder decoder;
    ASSERT_TRUE(Decode(decoder, WriteDvdUnit(spec)));
    const RECT expected = {102, 53, 105, 56};
    EXPECT_TRUE(EqualRect(&decoder.DisplayArea(), &expected));
    EXPECT_EQ(PixelAt(decoder, 103, 54), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(decoder, 102, 53), 0u);

    // A unit with nothing visible shows nothing.
    spec.codes.assign(80, 0);
    // An entirely transparent unit still decodes with true; the missing image is the sign that
    // there is nothing to draw.
    ASSERT_TRUE(Decode(decoder, WriteDvdUnit(spec)));
    EXPECT_EQ(decoder.CurrentImage(), nullptr);
}

TEST(DvdSubPictureDecoder, RandomImagesDecodeAsWritten)
{
    // The same seed gives the same images again, so the round number and position in a failure
    // message are enough to find the case.
    std::mt19937 random(Seed());
    CDvdSubPictureDecoder decoder;
    for (int round = 0; round < 50; ++round) {
        DvdUnitSpec spec;
        spec.left = static_cast<int32_t>(random() % 200);
        spec.top = static_cast<int32_t>(random() % 200);
        spec.width = 1 + static_cast<int32_t>(random() % 300);
        spec.height = 1 + static_cast<int32_t>(random() % 40);
        spec.contrastWord = 0xF8F0;
        spec.codes.resize(static_cast<size_t>(spec.width) * spec.height);
        // Code 0 comes up in about two thirds of the pixels, which mixes runs of several pixels
        // with single ones.
        for (uint8_t& code : spec.codes)
            code = static_cast<uint8_t>(random() % 7 < 4 ? 0 : random() % 4);
        spec.codes[0] = 3; // keep the crop at the area's corner
        spec.codes.back() = 3;
        ASSERT_TRUE(Decode(decoder, WriteDvdUnit(spec)));
        for (int32_t y = 0; y < spec.height; ++y) {
            for (int32_t x = 0; x < spec.width; ++x) {
                const uint8_t code = spec.codes[static_cast<size_t>(y) * spec.width + x];
                // A contrast nibble times 0x11 spreads 0 to 15 over 0 to 255: code 2 has nibble 8
                // and alpha 0x88. The decoded image keeps the plain palette colour beside the
                // alpha, while a fully transparent pixel is 0 as a whole.
                const uint32_t alpha = ((0xF8F0u >> (4 * code)) & 0xF) * 0x11;
                const uint32_t expected = alpha ? alpha << 24 | kPalette[code] : 0u;
                ASSERT_EQ(PixelAt(decoder, spec.left + x, spec.top + y), expected)
                    << "round " << round << " at " << x << "," << y;
            }
        }
    }
}

TEST(DvdSubPictureDecoder, NothingOfTheLastUnitShowsThroughAShortOne)
{
    DvdUnitSpec spec;
    spec.width = 20;
    spec.height = 4;
    spec.codes.assign(80, 1);
    CDvdSubPictureDecoder decoder;
    ASSERT_TRUE(Decode(decoder, WriteDvdUnit(spec)));
    // A unit of one line only: the buffers are reused, the old lines must go.
    ASSERT_TRUE(Decode(decoder, RawLineUnit({0, 0, 0, 1}, 20)));
    EXPECT_EQ(PixelAt(decoder, 5, 0), 0xFFFFFFFFu);
    // Row 1 is now the border row under the single line, where the previous unit had white pixels.
    // Row 3 lies below the new, smaller area.
    EXPECT_EQ(PixelAt(decoder, 5, 1), 0u);
    EXPECT_EQ(PixelAt(decoder, 5, 3), 0u);
}

TEST(DvdSubPictureDecoder, HostileUnitsNeverOverrun)
{
    DvdUnitSpec spec;
    spec.left = 10;
    spec.top = 10;
    spec.width = 64;
    spec.height = 16;
    spec.codes.resize(64 * 16);
    for (size_t i = 0; i < spec.codes.size(); ++i)
        spec.codes[i] = static_cast<uint8_t>((i / 7) % 4);
    spec.stopDelayTicks = 300;
    const std::vector<uint8_t> unit = WriteDvdUnit(spec);
    CDvdSubPictureDecoder decoder;
    // Every truncation, read from an exact-size copy so that a read past the
    // end is a real overrun.
    for (size_t length = 0; length <= unit.size(); ++length) {
        std::vector<uint8_t> cut(unit.begin(), unit.begin() + static_cast<ptrdiff_t>(length));
        const int32_t control = length >= 4 ? (cut[2] << 8 | cut[3]) : 0;
        decoder.Decode(cut.data(), static_cast<int32_t>(length), control, false, 0, kPalette, nullptr);
    }
    // Random corruption, the size words included.
    std::mt19937 random(Seed());
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bad = unit;
        // The bound is drawn again on each pass, so a round writes between 1 and 8 bytes, and some
        // may hit the same place.
        for (int i = 0; i < 1 + static_cast<int>(random() % 8); ++i)
            bad[random() % bad.size()] = static_cast<uint8_t>(random());
        const int32_t control = bad[2] << 8 | bad[3];
        decoder.Decode(bad.data(), static_cast<int32_t>(bad.size()), control, false, 0, kPalette, nullptr);
        const RECT& area = decoder.DisplayArea();
        // A damaged unit may leave no image, but an image must come with an area that is not
        // empty.
        if (decoder.CurrentImage()) {
            ASSERT_GT(area.right, area.left);
            ASSERT_GT(area.bottom, area.top);
        }
    }
    // Offsets past the unit and an area whose right edge lies left of its left.
    std::vector<uint8_t> bad = unit;
    // A control block starts with a date word and a next offset, four bytes together, so three
    // remaining bytes are too few. Offset 3 is refused because it lies inside the unit's own
    // header.
    EXPECT_FALSE(CDvdSubPictureDecoder::IsValidControlOffset(static_cast<int32_t>(bad.size()),
                                                             static_cast<int32_t>(bad.size()) - 3));
    EXPECT_FALSE(CDvdSubPictureDecoder::IsValidControlOffset(100, 3));
    // An offset equal to the size leaves no block to read. Decode still returns true, so callers
    // have to look at CurrentImage.
    EXPECT_TRUE(decoder.Decode(bad.data(), static_cast<int32_t>(bad.size()), static_cast<int32_t>(bad.size()), false,
                               0, kPalette, nullptr));
    EXPECT_EQ(decoder.CurrentImage(), nullptr);
}

struct ScaledPicture {
    // Starts fully clear: in the picture convention the alpha is inverted, so 0xFF is transparent.
    // The buffer points into pixels, so a copy of this struct would still draw into the original's
    // pixels.
    explicit ScaledPicture(int32_t width, int32_t height) : pixels(static_cast<size_t>(width) * height, 0xFF000000u)
    {
        buffer.width = width;
        buffer.height = height;
        buffer.bitsPerPixel = 32;
        buffer.pitch = width * 4;
        buffer.bits = reinterpret_cast<uint8_t*>(pixels.data());
    }
    std::vector<uint32_t> pixels;
    PictureBuffer buffer;
};

TEST(DvdSubPictureDecoder, DrawScaledPremultipliesOnce)
{
    struct Case {
        const char* name;
        uint16_t contrastWord; // for code 1
        uint32_t expected;     // picture convention: inverted alpha, premultiplied colour
    };
    // Contrast 8 is alpha 0x88. Inverted that is 0x77, and white times 136/255 is 136, again 0x88.
    // A second multiplication would bring the colour down to about 73.
    const Case cases[] = {
        {"opaque white stays 255", 0x00F0, 0x00FFFFFFu},
        {"contrast 8: colour times alpha once", 0x0080, 0x77888888u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DvdUnitSpec spec;
        spec.width = 40;
        spec.height = 20;
        spec.codes.assign(800, 1);
        spec.contrastWord = c.contrastWord;
        CDvdSubPictureDecoder decoder;
        ASSERT_TRUE(Decode(decoder, WriteDvdUnit(spec)));
        ScaledPicture picture(120, 60);
        const RECT& area = decoder.DisplayArea();
        // Twice the size: the centre of the image is far from the border.
        const RECT destination = {area.left * 2, area.top * 2, area.right * 2, area.bottom * 2};
        decoder.DrawScaled(destination, picture.buffer);
        // Column 40, row 20 of the doubled picture is column 20, row 10 of the 40 x 20 image,
        // where neither the border nor the filter at the edges reaches.
        EXPECT_EQ(picture.pixels[20 * 120 + 40], c.expected);
        // Outside the destination nothing is written.
        EXPECT_EQ(picture.pixels[59 * 120 + 119], 0xFF000000u);
    }
}

TEST(DvdSubPictureDecoder, DrawScaledClipsToTheTarget)
{
    DvdUnitSpec spec;
    spec.width = 30;
    spec.height = 10;
    spec.codes.assign(300, 2);
    CDvdSubPictureDecoder decoder;
    ASSERT_TRUE(Decode(decoder, WriteDvdUnit(spec)));
    ScaledPicture picture(16, 8);
    // A 120 x 50 rectangle that sticks out on all four sides. The sampled pixel (8, 4) falls near
    // its centre, so it must be opaque red.
    const RECT destination = {-50, -20, 70, 30};
    decoder.DrawScaled(destination, picture.buffer); // must stay inside the 16 x 8 pixels
    EXPECT_EQ(picture.pixels[4 * 16 + 8], 0x00FF0000u);
    // No width at all, so no scale can be formed from it; the call has to return without drawing.
    const RECT empty = {5, 5, 5, 9};
    decoder.DrawScaled(empty, picture.buffer);
}

} // namespace
} // namespace sl
