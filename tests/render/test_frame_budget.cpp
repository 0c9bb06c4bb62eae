// The frame budget: run styles of ordinary scripts pass unchanged on the
// targets they are drawn on; hostile sizes, scales, borders and blurs come
// out bounded by the target, whatever the file asked for.
#include "render/styled_text/frame_budget.h"

#include "subtitles/style_record.h"
#include "tests/render/test_entry_layout_support.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using sl::FrameBudget;
using sl::StyleRecord;

// A run style as the layout makes it: font size and spacing in 1/64 pixel,
// borders in 1/8 pixel.
StyleRecord RunStyle(double fontPixels, double scaleX, double scaleY, double borderPixels, double blur, int passes)
{
    StyleRecord s;
    s.fontSize = fontPixels * 64;
    s.letterSpacing = 2 * 64;
    s.scaleX = scaleX;
    s.scaleY = scaleY;
    s.borderWidthX = s.borderWidthY = borderPixels * 8;
    s.gaussianBlur = blur;
    s.blurPasses = passes;
    return s;
}

TEST(FrameBudget, OrdinaryRunStylesAreUnchanged)
{
    const struct {
        int width, height;
        StyleRecord style;
    } cases[] = {
        {640, 360, RunStyle(40, 100, 100, 2, 2, 1)},
        {640, 360, RunStyle(80, 150, 60, 4, 5, 2)},
        {1920, 1080, RunStyle(72, 100, 100, 3, 3, 0)},
        {1920, 1080, RunStyle(200, 120, 120, 10, 20, 4)},
        {320, 180, RunStyle(20, 100, 100, 1, 1, 1)},
    };
    for (const auto& c : cases) {
        StyleRecord fitted = c.style;
        sl::FitRunStyleToFrame(fitted, c.width * 8, c.height * 8);
        EXPECT_TRUE(fitted.Equals(c.style)) << c.width << "x" << c.height << " size " << c.style.fontSize / 64;
    }
}

TEST(FrameBudget, HostileRunStylesAreBoundedByTheTarget)
{
    const int width = 640, height = 360;
    const StyleRecord hostile[] = {
        RunStyle(6000, 100, 100, 863, 100, 100), // a tiny play resolution scaling size 100
        RunStyle(100, 863, 99999, 407, 0, 0),    // huge scales and border
        RunStyle(16384 * 80.0, 100000, 100000, 256 * 80.0, 100, 100),
    };
    for (const StyleRecord& style : hostile) {
        StyleRecord s = style;
        sl::FitRunStyleToFrame(s, width * 8, height * 8);
        const double em = s.fontSize / 64;
        EXPECT_LE(em, FrameBudget::kMaxGlyphTargetSides * width + 1e-6);
        EXPECT_LE(em * s.scaleX / 100, FrameBudget::kMaxGlyphTargetSides * width + 1e-6);
        EXPECT_LE(em * s.scaleY / 100, FrameBudget::kMaxGlyphTargetSides * width + 1e-6);
        const double borderCap = std::max(FrameBudget::kMinBorderCapPixels,
                                          height * FrameBudget::kMaxBorderTargetHeightFraction);
        EXPECT_LE(s.borderWidthX / 8, borderCap);
        EXPECT_LE(s.borderWidthY / 8, borderCap);
        EXPECT_LE(s.gaussianBlur,
                  std::max(FrameBudget::kMinBlurCapPixels, height * FrameBudget::kMaxBlurTargetHeightFraction));
        // The text keeps its proportions: spacing shrinks with the font.
        EXPECT_DOUBLE_EQ(s.letterSpacing / s.fontSize, style.letterSpacing / style.fontSize);
    }
}

TEST(FrameBudget, TargetOfNoSizeLeavesTheStyle)
{
    const StyleRecord style = RunStyle(6000, 100, 100, 863, 100, 100);
    for (const auto& size : {std::pair{0, 360 * 8}, std::pair{640 * 8, 0}, std::pair{-8, -8}}) {
        StyleRecord s = style;
        sl::FitRunStyleToFrame(s, size.first, size.second);
        EXPECT_TRUE(s.Equals(style));
    }
}

// A cue of many words, or one unbroken word of many thousands of
// characters, lays out no more than the budget allows.
TEST(FrameBudget, CueItemsAndCharactersAreBounded)
{
    sltest::CLayoutFixture fixture;
    std::wstring words;
    for (int i = 0; i < 3000; ++i)
        words += L"w ";
    auto layout = fixture.Layout(words);
    ASSERT_TRUE(layout);
    EXPECT_LE(layout->items.size(), FrameBudget::kMaxCueItems);
    EXPECT_GE(layout->items.size(), FrameBudget::kMaxCueItems / 2);

    layout = fixture.Layout(std::wstring(11000, L'W'));
    ASSERT_TRUE(layout);
    size_t characters = 0;
    for (const auto& item : layout->items)
        characters += item->text.size();
    EXPECT_EQ(characters, FrameBudget::kMaxCueCharacters);

    // An ordinary cue keeps every character.
    layout = fixture.Layout(L"An ordinary line of dialogue");
    ASSERT_TRUE(layout);
    characters = 0;
    for (const auto& item : layout->items)
        characters += item->text.size();
    EXPECT_EQ(characters, std::wstring(L"An ordinary line of dialogue").size());
}

// The glyph area of a cue: an ordinary line fits whole; glyphs of the
// largest size fit only a few to a cue, across all of its runs.
TEST(FrameBudget, GlyphAreaPerCue)
{
    const int width8 = 640 * 8, height8 = 360 * 8;
    double used = 0;
    EXPECT_EQ(sl::FitRunToGlyphArea(RunStyle(40, 100, 100, 2, 0, 0), 120, width8, height8, used), 120u);
    EXPECT_DOUBLE_EQ(used, 120.0 * 40 * 40);

    const double budget = FrameBudget::kMaxCueGlyphTargetAreas * 640 * 360;
    const StyleRecord huge = RunStyle(1280, 100, 100, 0, 0, 0);
    const size_t first = sl::FitRunToGlyphArea(huge, 2048, width8, height8, used);
    EXPECT_EQ(first, static_cast<size_t>((budget - 120.0 * 40 * 40) / (1280.0 * 1280)));
    EXPECT_LE(used, budget);
    // The budget holds across the runs of the cue: nothing is left.
    EXPECT_EQ(sl::FitRunToGlyphArea(huge, 10, width8, height8, used), 0u);
    // A target of no size bounds nothing.
    double none = 0;
    EXPECT_EQ(sl::FitRunToGlyphArea(huge, 2048, 0, 0, none), 2048u);
}

} // namespace
