/*
 * Breaks a cue's items into lines and places the resulting block on the target. BuildLines calls
 * BuildLine with one shared position until the items run out, then derives rect from the widest
 * line, the summed heights, the margins and the alignment. Lines hold duplicates, so the entry's
 * own items stay as they were and the lines can be built again. Sums run in 64 bits and are
 * saturated when stored.
 */
#include "render/styled_text/layout_line_entry.h"

#include "platform/saturating_math.h"

#include <algorithm>
#include <cstdint>

namespace sl {

namespace {


} // namespace

CEntryLayout::CEntryLayout() = default;

CEntryLayout::~CEntryLayout() = default;

std::unique_ptr<CLayoutLine> CEntryLayout::BuildLine(int32_t maxWidth, size_t& position)
{
    if (position >= items.size())
        return nullptr;
    auto line = std::make_unique<CLayoutLine>();
    const int64_t limit = ComputeWrapWidth(position, maxWidth);
    const size_t first = position;
    // Stays behind position when a break is consumed, so the break item itself never enters the
    // line.
    size_t last = position; // the line takes items [first, last)
    bool empty = true;
    int64_t width = 0;
    while (position < items.size()) {
        const CLayoutItem& item = *items[position];
        line->ascent = std::max(line->ascent, item.ascent);
        line->descent = std::max(line->descent, item.descent);
        line->borderX = std::max(line->borderX, RoundLayout(item.style.borderWidthX));
        line->borderY = std::max(line->borderY, RoundLayout(item.style.borderWidthY));
        if (item.lineBreak) {
            ++position;
            // These metrics survive because TakeItems leaves them alone when no item is kept; a
            // lone break of ascent 80 gives 40.
            if (empty) {
                // An empty line is half a line high.
                line->ascent /= 2;
                line->descent /= 2;
                line->borderX = line->borderY = 0;
            }
            break;
        }
        // The item and the following ones of the same kind (word or blank)
        // up to a line break go onto one line together.
        size_t groupEnd = position;
        // Adjacent words without a blank between them thus never part.
        int64_t groupWidth = 0;
        while (groupEnd < items.size() && !items[groupEnd]->lineBreak &&
               items[groupEnd]->whitespace == item.whitespace) {
            groupWidth += items[groupEnd]->width;
            ++groupEnd;
        }
        empty = false;
        // The first group is taken however wide it is, so every call advances. Otherwise position
        // stays at the group: with limit 800, 600 used and 300 to come, it opens the next line.
        if (width + groupWidth > limit && last > first)
            break;
        width += groupWidth;
        position = last = groupEnd;
    }
    // Must precede TakeItems, which subtracts the trimmed blanks from it.
    line->width = SaturateToInt32(width);
    line->TakeItems(items, first, last);
    return line;
}

void CEntryLayout::BuildLines(int32_t targetWidth, int32_t targetHeight, const RECT& margins)
{
    lines.clear();
    const int32_t maxWidth = SaturateToInt32(int64_t(targetWidth) - margins.left - margins.right);
    int64_t widest = 0;
    int64_t totalHeight = 0;
    size_t position = 0;
    while (auto line = BuildLine(maxWidth, position)) {
        widest = std::max<int64_t>(widest, int64_t(line->borderX) + line->width);
        totalHeight += int64_t(line->ascent) + line->descent;
        lines.push_back(std::move(line));
    }
    firstLineBorderY = lines.empty() ? 0 : lines.front()->borderY;
    lastLineBorderY = lines.empty() ? 0 : lines.back()->borderY;

    int64_t top;
    // Rows of the keypad: 1 to 3 bottom, 4 to 6 middle, above that top. The middle case centres
    // between the margins: height 2880, margins 80 and lines totalling 400 give 1240.
    if (alignment <= 3)
        top = int64_t(targetHeight) - margins.bottom - totalHeight;
    else if (alignment <= 6)
        top = (int64_t(targetHeight) + margins.top - margins.bottom - totalHeight + 1) / 2;
    else
        top = margins.top;
    int64_t left;
    switch (alignment % 3) {
    case 1:
        left = margins.left;
        break;
    case 2:
        left = (int64_t(targetWidth) + margins.left - margins.right - widest + 1) / 2;
        break;
    default:
        left = int64_t(targetWidth) - widest - margins.right;
        break;
    }
    rect = {SaturateToInt32(left), SaturateToInt32(top), SaturateToInt32(left + widest), SaturateToInt32(top + totalHeight)};
}

// Aligns each line by its own width, whereas rect uses the widest: for anchor 2560 and width 1000,
// centred starts at 2060 and right-aligned at 1560.
int32_t LineStartX(int32_t alignment, int32_t anchorX, int32_t lineWidth)
{
    switch (alignment % 3) {
    case 1:
        return anchorX;
    case 2:
        return SaturateToInt32(int64_t(anchorX) - lineWidth / 2);
    default:
        return SaturateToInt32(int64_t(anchorX) - lineWidth);
    }
}

} // namespace sl
