#include "render/styled_text/entry_reach.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/saturating_math.h"
#include "render/styled_text/layout_line.h"
#include "render/styled_text/text_item.h"

namespace sl {

namespace {

// Whether the item's outline is known to lie near its box.
bool StaysInItsBox(const CLayoutItem& item)
{
    const StyleRecord& s = item.style;
    return typeid(item) == typeid(CTextItem) && s.angleX == 0 && s.angleY == 0 && s.angleZ == 0 && s.shearX == 0 &&
           s.shearY == 0 && s.letterSpacing >= 0;
}

} // namespace

bool EntryMayReachTarget(const CEntryLayout& layout, int32_t alignment, int64_t anchorX, int64_t top, int64_t width,
                         int64_t height)
{
    // The walk of the paint passes: items from the line's start, each on the
    // line's baseline, up to the first line break.
    int64_t y = top;
    for (const auto& line : layout.lines) {
        int64_t x = LineStartX(alignment, SaturateToInt32(anchorX), line->width);
        for (const auto& item : line->items) {
            if (item->lineBreak)
                break;
            if (!StaysInItsBox(*item))
                return true;
            const StyleRecord& s = item->style;
            const int64_t itemY = y + line->ascent - item->ascent;
            const int64_t itemHeight = int64_t(item->ascent) + item->descent;
            const int64_t shadow = std::max(std::abs(int64_t(RoundLayout(s.shadowDepthX))),
                                            std::abs(int64_t(RoundLayout(s.shadowDepthY))));
            const int64_t reach = 2 * std::abs(itemHeight) + item->OutlineReach() + shadow;
            if (x - reach < width && x + item->width + reach > 0 && itemY - reach < height &&
                itemY + itemHeight + reach > 0)
                return true;
            x += item->width;
        }
        y += int64_t(line->ascent) + line->descent;
    }
    return false;
}

} // namespace sl
