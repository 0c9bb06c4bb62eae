#include "render/styled_text/layout_line.h"

#include "platform/saturating_math.h"

#include <algorithm>
#include <cstdint>

namespace sl {

CLayoutLine::~CLayoutLine() = default;

void CLayoutLine::TrimAndMerge()
{
    size_t first = 0;
    size_t last = items.size();
    int64_t trimmed = width;
    while (first < last && items[first]->whitespace)
        trimmed -= items[first++]->width;
    while (last > first && items[last - 1]->whitespace)
        trimmed -= items[--last]->width;
    width = SaturateToInt32(trimmed);

    // The items are the line's own copies: they move, none is copied again.
    std::vector<std::unique_ptr<CLayoutItem>> kept;
    kept.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        if (!kept.empty() && kept.back()->TryMerge(*items[i]))
            continue;
        kept.push_back(std::move(items[i]));
    }
    items = std::move(kept);

    // A line without items keeps the metrics it was given: an empty line is
    // half a line high.
    if (items.empty())
        return;
    ascent = descent = borderX = borderY = INT32_MIN;
    for (const auto& item : items) {
        ascent = std::max(ascent, item->ascent);
        descent = std::max(descent, item->descent);
        borderX = std::max(borderX, RoundLayout(item->style.borderWidthX));
        borderY = std::max(borderY, RoundLayout(item->style.borderWidthY));
    }
}

} // namespace sl
