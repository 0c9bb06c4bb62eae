// The width limit of one line under the four wrap styles.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "render/styled_text/layout_line_entry.h"

#include "platform/saturating_math.h"

namespace sl {

int32_t CEntryLayout::ComputeWrapWidth(size_t position, int32_t maxWidth) const
{
    if (wrapStyle == kWrapNone)
        return 0x7FFFFFFF;
    if ((wrapStyle != kWrapEven && wrapStyle != kWrapEvenLastWide) || maxWidth <= 0)
        return maxWidth;

    // The paragraph: the items up to the next line break.
    size_t end = position;
    int64_t total = 0;
    while (end < items.size() && !items[end]->lineBreak)
        total += items[end++]->width;
    const int64_t lineCount = std::llabs(total) / maxWidth + 1;
    const int64_t target = total / lineCount;

    // Fill one line up to the even share. The walk stays inside the
    // paragraph: later paragraphs are laid out on their own.
    int64_t acc = 0;
    int64_t lastAdded = 0;
    size_t i = position;
    while (acc < target && i < end) {
        const int64_t w = items[i++]->width;
        lastAdded = 0;
        if (std::llabs(acc + w) < maxWidth) {
            acc += w;
            lastAdded = w;
        }
    }
    // Style 3 makes the upper lines the shorter ones: the item that reached
    // the share goes to the next line.
    if (wrapStyle == kWrapEvenLastWide && i < end)
        acc -= lastAdded;
    return SaturateToInt32(acc);
}

} // namespace sl
