// Entries far off the target: which layouts can be told not to reach it
// from their boxes alone, and that a frame of hundreds of stacked cues
// paints what the few visible cues paint without rasterising the others.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "render/styled_text/entry_reach.h"
#include "render/styled_text/layout_line.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

constexpr int64_t kWidth = 640 * 8; // target, 1/8 pixel
constexpr int64_t kHeight = 360 * 8;

// One line of one word: 50 x 25 pixels (ascent 20, descent 5).
std::unique_ptr<sl::CEntryLayout> OneWord(const sl::StyleRecord& style, bool drawing = false)
{
    auto layout = std::make_unique<sl::CEntryLayout>();
    auto line = std::make_unique<sl::CLayoutLine>();
    std::unique_ptr<sl::CLayoutItem> item;
    if (drawing)
        item = std::make_unique<sl::CDrawingItem>(style, sltest::RectCommands(50, 25), sl::kKaraokeSwitch, 0, 0, 0,
                                                  1.0, 1.0);
    else
        item = std::make_unique<sl::CTextItem>(style, L"Word", sl::kKaraokeSwitch, 0, 0);
    item->width = 50 * 8;
    item->ascent = 20 * 8;
    item->descent = 5 * 8;
    line->width = item->width;
    line->ascent = item->ascent;
    line->descent = item->descent;
    line->items.push_back(std::move(item));
    layout->lines.push_back(std::move(line));
    layout->alignment = 7;
    return layout;
}

TEST(EntryReach, OnlyBoxedTextFarOffTheTargetIsLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int64_t x, y; // the line's top-left, pixels
        std::function<void(sl::StyleRecord&)> change;
        bool drawing;
        bool reaches;
    };
    const auto none = [](sl::StyleRecord&) {};
    // A 25-pixel line has 50 pixels of overhang allowance and 2 more for
    // rounding: its top must lie above -77 (left of -102) to be left out.
    const Case cases[] = {
        {"on the target", 100, 100, none, false, true},
        {"far above", 100, -2000, none, false, false},
        {"above, within the overhang allowance", 100, -76, none, false, true},
        {"above, beyond the overhang allowance", 100, -78, none, false, false},
        {"far left", -5000, 100, none, false, false},
        {"left, within the allowance", -101, 100, none, false, true},
        {"far right", 700, 100, none, false, false},
        {"far below", 100, 1000, none, false, false},
        {"far above, turned", 100, -2000, [](sl::StyleRecord& s) { s.angleZ = 1; }, false, true},
        {"far above, turned about x", 100, -2000, [](sl::StyleRecord& s) { s.angleX = -30; }, false, true},
        {"far above, turned by NaN", 100, -2000, [nan](sl::StyleRecord& s) { s.angleY = nan; }, false, true},
        {"far above, sheared", 100, -2000, [](sl::StyleRecord& s) { s.shearX = 0.1; }, false, true},
        {"far above, negative spacing", 100, -2000, [](sl::StyleRecord& s) { s.letterSpacing = -64; }, false, true},
        {"far above, a drawing", 100, -2000, none, true, true},
        {"far above, shadow reaching down", 100, -1000, [](sl::StyleRecord& s) { s.shadowDepthY = 1000 * 8; },
         false, true},
        {"far above, shadow reaching up", 100, -1000, [](sl::StyleRecord& s) { s.shadowDepthY = -1000 * 8; }, false,
         true}, // a shadow's reach counts both ways
        {"above, border reaching down", 100, -170, [](sl::StyleRecord& s) { s.borderWidthX = s.borderWidthY = 100 * 8; },
         false, true},
        {"above, border short of it", 100, -190, [](sl::StyleRecord& s) { s.borderWidthX = s.borderWidthY = 100 * 8; },
         false, false},
        {"above, blur reaching down", 100, -130, [](sl::StyleRecord& s) { s.gaussianBlur = 20; }, false, true},
    };
    for (const Case& c : cases) {
        sl::StyleRecord style = sltest::PlainStyle();
        c.change(style);
        const auto layout = OneWord(style, c.drawing);
        EXPECT_EQ(sl::EntryMayReachTarget(*layout, 7, c.x * 8, c.y * 8, kWidth, kHeight), c.reaches) << c.name;
    }
}

TEST(EntryReach, LinesAfterALineBreakItemAreNotPainted)
{
    auto layout = OneWord(sltest::PlainStyle());
    // Far above the first item; a second, on the target, after a break.
    auto& items = layout->lines[0]->items;
    items.insert(items.begin() + 1, sltest::BreakItem(160, 40));
    items.push_back(std::make_unique<sl::CTextItem>(sltest::PlainStyle(), L"Next", sl::kKaraokeSwitch, 0, 0));
    items.back()->ascent = 2000 * 8;
    EXPECT_FALSE(sl::EntryMayReachTarget(*layout, 7, 100 * 8, -500 * 8, kWidth, kHeight));
    items.erase(items.begin() + 1);
    EXPECT_TRUE(sl::EntryMayReachTarget(*layout, 7, 100 * 8, -500 * 8, kWidth, kHeight));
}

std::string StackedLines(int count)
{
    std::string events;
    for (int i = 0; i < count; ++i)
        events += sltest::Dialogue("{\\fs20\\bord2\\shad2}line " + std::to_string(i) + " of many at once");
    return events;
}

TEST(EntryReach, HundredsOfStackedCuesPaintWhatTheVisibleOnesPaint)
{
    // 30 lines of about 23 pixels fill the 360-pixel picture; the other
    // 470 are pushed far above it.
    sltest::CStreamHolder few, many;
    ASSERT_TRUE(sltest::LoadScript(*few, sltest::ScriptText(StackedLines(30))));
    ASSERT_TRUE(sltest::LoadScript(*many, sltest::ScriptText(StackedLines(500))));
    sltest::CTestPicture expected(640, 360), got(640, 360);
    ASSERT_EQ(sltest::DrawAt(*few, expected, 1000), S_OK);
    const uint64_t before = sl::CGlyphRasterizer::OverlaysBuilt();
    ASSERT_EQ(sltest::DrawAt(*many, got, 1000), S_OK);
    const uint64_t built = sl::CGlyphRasterizer::OverlaysBuilt() - before;
    EXPECT_EQ(got.Pixels(), expected.Pixels());
    // Each visible line builds a few overlays (words, shadow phase); the
    // cues far above build none.
    EXPECT_LT(built, 30u * 40u);
}

} // namespace
