// The lines an entry builds take copies only of the items they keep: each
// line equals the one the former way gives, which copied every item of the
// line and then trimmed and merged the copies (kept here as the reference),
// over wrap styles, widths, blanks at the ends, merges and the runs that
// must not merge (karaoke, style changes, line breaks).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "render/styled_text/layout_line_entry.h"
#include "tests/render/test_entry_layout_support.h"

namespace {

// The former CEntryLayout::BuildLine.
std::unique_ptr<sl::CLayoutLine> FormerBuildLine(const sl::CEntryLayout& layout, int32_t maxWidth, size_t& position)
{
    const auto& items = layout.items;
    // A null line at the end of the items is what stops the caller's loop.
    if (position >= items.size())
        return nullptr;
    auto line = std::make_unique<sl::CLayoutLine>();
    // The limit is taken once, before position moves, because it depends on the item the line
    // starts with.
    const int64_t limit = layout.ComputeWrapWidth(position, maxWidth);
    bool empty = true;
    int64_t width = 0;
    while (position < items.size()) {
        const sl::CLayoutItem& item = *items[position];
        line->ascent = std::max(line->ascent, item.ascent);
        line->descent = std::max(line->descent, item.descent);
        line->borderX = std::max(line->borderX, sl::RoundLayout(item.style.borderWidthX));
        line->borderY = std::max(line->borderY, sl::RoundLayout(item.style.borderWidthY));
        // The break is consumed by moving position past it but is not added to the line's items.
        // Its ascent and descent have already been counted above.
        if (item.lineBreak) {
            ++position;
            // A line holding nothing but its break gets half the height: an ascent of 80 becomes
            // 40.
            if (empty) {
                line->ascent /= 2;
                line->descent /= 2;
                line->borderX = line->borderY = 0;
            }
            break;
        }
        // A group is a run of neighbours that are all blank or all not blank. A word whose style
        // changes midway consists of several items and is thus wrapped as a whole.
        size_t groupEnd = position;
        int64_t groupWidth = 0;
        while (groupEnd < items.size() && !items[groupEnd]->lineBreak &&
               items[groupEnd]->whitespace == item.whitespace) {
            groupWidth += items[groupEnd]->width;
            ++groupEnd;
        }
        empty = false;
        // A group too wide for the limit is still taken when the line has no items yet. Without
        // that exception position would not move, and the caller would get empty lines without
        // end. Otherwise the group stays for the next line.
        if (width + groupWidth > limit && !line->items.empty())
            break;
        width += groupWidth;
        // Copies are needed because the layout's items are read again by BuildLine and by the
        // later widths.
        for (size_t i = position; i < groupEnd; ++i)
            line->items.push_back(items[i]->Duplicate());
        position = groupEnd;
    }
    // The sum is kept in 64 bits so that many wide items cannot overflow it before it is clamped.
    line->width = static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
    line->TrimAndMerge();
    return line;
}

TEST(LayoutLineTakeItems, LinesEqualTheFormerCopyThenMerge)
{
    const wchar_t* const texts[] = {
        L"plain words that run over several lines of the picture when the width is small enough to wrap",
        L"  blanks at both ends   and  doubled  inside  ",
        L"{\\k20}Ka{\\k30}ra {\\kf40}o{\\ko50}ke {\\K60}sung along the line",
        L"one {\\b1}bold{\\b0} word, {\\fs30}a larger{\\r} one and {\\bord4}a border",
        L"forced\\Nbreaks\\N\\Nand an empty line\\N",
        L"{\\p1}m 0 0 l 100 0 100 100 0 100{\\p0} a drawing between {\\p1}m 0 0 l 50 0 50 50{\\p0} words",
        L"Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa split",
        L"{\\b1} {\\b0}",
        L"\\N",
    };
    for (int wrap : {sl::kWrapEven, sl::kWrapAtWidth, sl::kWrapNone, sl::kWrapEvenLastWide}) {
        for (const wchar_t* text : texts) {
            sltest::CLayoutFixture fixture;
            std::unique_ptr<sl::CEntryLayout> layout = fixture.Layout(text);
            ASSERT_TRUE(layout);
            layout->wrapStyle = wrap;
            // Widths are in 1/8 pixel: 400 is 50 px. At 0 each line can take just its first group,
            // and INT32_MAX leaves breaks as the main reason to end a line.
            for (int32_t maxWidth : {0, 400, 1600, 3000, 8 * 620, INT32_MAX}) {
                SCOPED_TRACE(testing::Message() << "wrap " << wrap << ", width " << maxWidth << ": "
                                                << std::string(text, text + std::wcslen(text)).c_str());
                // Each builder advances its own position, so a different split shows up as soon as
                // the two are compared.
                size_t position = 0, formerPosition = 0;
                int lines = 0;
                for (;;) {
                    std::unique_ptr<sl::CLayoutLine> line = layout->BuildLine(maxWidth, position);
                    std::unique_ptr<sl::CLayoutLine> former = FormerBuildLine(*layout, maxWidth, formerPosition);
                    ASSERT_EQ(line == nullptr, former == nullptr);
                    if (!line)
                        break;
                    ASSERT_EQ(position, formerPosition);
                    // A fatal failure inside the helper only returns from the helper; this wrapper
                    // ends the test as well.
                    ASSERT_NO_FATAL_FAILURE(sltest::ExpectSameLayoutLine(*line, *former));
                    // The cap ends the test if both builders stop advancing together.
                    ASSERT_LT(++lines, 1000);
                }
            }
        }
    }
}

} // namespace
