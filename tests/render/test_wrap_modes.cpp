// The four wrap styles and the line building on drawn boxes of known width
// (no fonts involved): line counts and widths, trimming, wide words, empty
// lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/styled_text/layout_line_entry.h"
#include "tests/render/test_layout_line_support.h"

using sl::CEntryLayout;
using sltest::AddWords;

namespace {

constexpr int32_t kPx = 8; // 1/8 pixel per pixel
constexpr int32_t kTargetWidth = 480 * kPx;
constexpr int32_t kTargetHeight = 360 * kPx;
constexpr RECT kMargins = {40 * kPx, 10 * kPx, 40 * kPx, 10 * kPx}; // 400 px available

std::vector<int32_t> LineWidthsPx(const CEntryLayout& layout)
{
    std::vector<int32_t> widths;
    for (const auto& line : layout.lines)
        widths.push_back(line->width / kPx);
    return widths;
}

// 20 words of 45 px with 5 px blanks: 995 px, about 2.5 times the 400 px.
CEntryLayout& TwentyWords(CEntryLayout& layout, int32_t wrapStyle)
{
    layout.wrapStyle = wrapStyle;
    layout.alignment = 2;
    AddWords(layout, std::vector<int32_t>(20, 45));
    layout.BuildLines(kTargetWidth, kTargetHeight, kMargins);
    return layout;
}

TEST(WrapModes, EvenLinesBalanceTheWidths)
{
    CEntryLayout layout;
    TwentyWords(layout, sl::kWrapEven);
    const std::vector<int32_t> widths = LineWidthsPx(layout);
    ASSERT_EQ(widths.size(), 3u);
    for (int32_t w : widths)
        EXPECT_LE(w, 400);
    const auto [lo, hi] = std::minmax_element(widths.begin(), widths.end());
    // Balanced to within one word and its blank.
    EXPECT_LE(*hi - *lo, 50) << widths[0] << " " << widths[1] << " " << widths[2];
}

TEST(WrapModes, EvenLinesWithTheLowestWidest)
{
    CEntryLayout layout;
    TwentyWords(layout, sl::kWrapEvenLastWide);
    const std::vector<int32_t> widths = LineWidthsPx(layout);
    ASSERT_GE(widths.size(), 3u);
    for (int32_t w : widths)
        EXPECT_LE(w, 400);
    EXPECT_LT(widths.front(), widths.back());
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));
}

TEST(WrapModes, BreakAtWidthFillsEachLineAndTrimsTheBlank)
{
    // 8 words fit (8 * 45 + 7 * 5 = 395), a ninth does not (445).
    for (int32_t style : {int32_t(sl::kWrapAtWidth), 7, -1}) {
        CEntryLayout layout;
        TwentyWords(layout, style);
        EXPECT_EQ(LineWidthsPx(layout), (std::vector<int32_t>{395, 395, 195})) << "style " << style;
        // The blank at the end of a full line is dropped with its width.
        EXPECT_FALSE(layout.lines[0]->items.back()->whitespace);
    }
}

TEST(WrapModes, NoWrapBreaksOnlyAtLineFeeds)
{
    CEntryLayout layout;
    layout.wrapStyle = sl::kWrapNone;
    layout.alignment = 2;
    std::vector<int32_t> words(20, 45);
    words.insert(words.begin() + 12, 0);
    AddWords(layout, words);
    layout.BuildLines(kTargetWidth, kTargetHeight, kMargins);
    EXPECT_EQ(LineWidthsPx(layout), (std::vector<int32_t>{12 * 45 + 11 * 5, 8 * 45 + 7 * 5}));
}

TEST(WrapModes, AWordWiderThanTheLineStandsAlone)
{
    for (int32_t style : {0, 1, 3}) {
        CEntryLayout layout;
        layout.wrapStyle = style;
        layout.alignment = 2;
        AddWords(layout, {100, 600, 100});
        layout.BuildLines(kTargetWidth, kTargetHeight, kMargins);
        EXPECT_EQ(LineWidthsPx(layout), (std::vector<int32_t>{100, 600, 100})) << "style " << style;
    }
}

TEST(WrapModes, EvenStylesLayOutEachParagraphOnItsOwn)
{
    // A short paragraph, then a long one: the first keeps one line and the
    // second is balanced by itself.
    for (int32_t style : {0, 3}) {
        CEntryLayout layout;
        layout.wrapStyle = style;
        layout.alignment = 2;
        std::vector<int32_t> words = {45, 45, 0};
        words.insert(words.end(), 14, 45); // 14 * 45 + 13 * 5 = 695 px: two lines
        AddWords(layout, words);
        layout.BuildLines(kTargetWidth, kTargetHeight, kMargins);
        const std::vector<int32_t> widths = LineWidthsPx(layout);
        ASSERT_EQ(widths.size(), 3u) << "style " << style;
        EXPECT_EQ(widths[0], 95);
        EXPECT_LE(std::abs(widths[1] - widths[2]), 50 + 50 * (style == 3));
        // The limits never go below zero, even where a word could not be
        // added to the share.
        for (size_t i = 0; i < layout.items.size(); ++i)
            EXPECT_GE(layout.ComputeWrapWidth(i, 400 * kPx), 0) << "item " << i;
    }
}

TEST(WrapModes, WrapWidthByStyle)
{
    CEntryLayout layout;
    AddWords(layout, {45, 45});
    layout.wrapStyle = sl::kWrapNone;
    EXPECT_EQ(layout.ComputeWrapWidth(0, 100), 0x7FFFFFFF);
    layout.wrapStyle = sl::kWrapAtWidth;
    EXPECT_EQ(layout.ComputeWrapWidth(0, 100), 100);
    layout.wrapStyle = sl::kWrapEven;
    EXPECT_EQ(layout.ComputeWrapWidth(0, 0), 0);
    EXPECT_EQ(layout.ComputeWrapWidth(0, -5), -5);
    // Both words fit one line: the whole paragraph.
    EXPECT_EQ(layout.ComputeWrapWidth(0, 400 * kPx), 95 * kPx);
}

TEST(WrapModes, ALineFeedOnAnEmptyLineGivesHalfALine)
{
    sl::StyleRecord bordered = sltest::PlainStyle();
    bordered.borderWidthX = bordered.borderWidthY = 16;
    CEntryLayout layout;
    layout.wrapStyle = sl::kWrapAtWidth;
    layout.alignment = 7;
    layout.items.push_back(sltest::BoxItem(50, 10));
    layout.items.push_back(sltest::BreakItem(60, 20, bordered));
    layout.items.push_back(sltest::BreakItem(60, 20, bordered));
    layout.items.push_back(sltest::BoxItem(50, 10));
    layout.BuildLines(kTargetWidth, kTargetHeight, kMargins);
    ASSERT_EQ(layout.lines.size(), 3u);
    const sl::CLayoutLine& empty = *layout.lines[1];
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.ascent, 30);
    EXPECT_EQ(empty.descent, 10);
    EXPECT_EQ(empty.borderX, 0);
    EXPECT_EQ(empty.borderY, 0);
    // The line before the feed takes its height from its own items.
    EXPECT_EQ(layout.lines[0]->ascent, 80);
    EXPECT_EQ(layout.rect.bottom - layout.rect.top, 80 + 40 + 80);
}

TEST(WrapModes, LinesMergeRunsOfOneStyle)
{
    // Text items of one style become one item per line; drawings stay.
    CEntryLayout layout;
    layout.wrapStyle = sl::kWrapNone;
    layout.alignment = 2;
    const sl::StyleRecord style = sltest::PlainStyle();
    for (const wchar_t* word : {L"a", L" ", L"b", L" ", L"c"})
        layout.items.push_back(std::make_unique<sl::CTextItem>(style, word, sl::kKaraokeSwitch, 0, 0));
    layout.items.push_back(sltest::BoxItem(10, 10));
    layout.BuildLines(kTargetWidth, kTargetHeight, kMargins);
    ASSERT_EQ(layout.lines.size(), 1u);
    ASSERT_EQ(layout.lines[0]->items.size(), 2u);
    EXPECT_EQ(layout.lines[0]->items[0]->text, L"a b c");
    // The line's items are its own: the entry's stay as they were.
    EXPECT_EQ(layout.items[0]->text, L"a");
}

} // namespace
