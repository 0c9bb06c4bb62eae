// A vertical font (a face "@...") made into a column with \frz270: the
// glyphs the font sets turned stand in their cells, so the column hangs
// from its \pos point with its first glyph whole, where libass draws it.
// The fixture's font has an L for U+4E00, which the font turns, and a box
// for "A", which it does not (tests/fixtures/vertical_font/).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/render/test_styled_text_stream_support.h"

namespace {

TEST(VerticalFont, TurnedGlyphsStandInTheirCells)
{
    sltest::CStreamHolder stream;
    ASSERT_TRUE(sl::LoadFile(*stream, sltest::FixturePath(L"vertical_font\\vertical_column.ass"), DEFAULT_CHARSET,
                             L""));
    // Where Debian's libass 0.17.1 covers at least half of a pixel, drawing
    // the fixture at these times (ffmpeg's subtitles filter).
    const struct {
        int64_t ms;
        RECT libass;
        const char* what;
    } cases[] = {
        {500, {46, 25, 94, 173}, "column from (100, 20)"},
        {1500, {46, 155, 94, 303}, "column from (100, 150)"},
        {2500, {105, 26, 253, 74}, "the line unturned"},
    };
    constexpr int kTolerance = 2; // pixels: hinting and rounding differ
    sltest::CTestPicture picture(640, 360);
    size_t covered[2] = {};
    for (const auto& c : cases) {
        ASSERT_EQ(sltest::DrawAt(*stream, picture, c.ms), S_OK) << c.what;
        const RECT box = sltest::OpaqueBox(picture, 128);
        EXPECT_LE(std::abs(box.left - c.libass.left), kTolerance) << c.what << ": left " << box.left;
        EXPECT_LE(std::abs(box.top - c.libass.top), kTolerance) << c.what << ": top " << box.top;
        EXPECT_LE(std::abs(box.right - c.libass.right), kTolerance) << c.what << ": right " << box.right;
        EXPECT_LE(std::abs(box.bottom - c.libass.bottom), kTolerance) << c.what << ": bottom " << box.bottom;
        if (c.ms < 2000)
            covered[c.ms / 1000] = sltest::CountOpaque(picture, 128);
    }
    // The column at the top of the picture is as whole as the one lower down.
    EXPECT_EQ(covered[0], covered[1]);
    EXPECT_GT(covered[0], 0u);
}

} // namespace
