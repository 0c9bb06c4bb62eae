#include "render/styled_text/layout_line.h"

#include "platform/saturating_math.h"

#include <algorithm>
#include <cstdint>

namespace sl {

CLayoutLine::~CLayoutLine() = default;

namespace {

// Drops the whitespace items at both ends of source[first, last), taking
// their widths off width, and merges each remaining item into the kept one
// before it where TryMerge allows; keep(i) gives the line's own item for
// source[i], which is read again only when it merges.
template <class Keep>
std::vector<std::unique_ptr<CLayoutItem>> TrimMerged(const std::vector<std::unique_ptr<CLayoutItem>>& source,
                                                     size_t first, size_t last, int32_t& width, Keep&& keep)
{
    int64_t trimmed = width;
    while (first < last && source[first]->whitespace)
        trimmed -= source[first++]->width;
    while (last > first && source[last - 1]->whitespace)
        trimmed -= source[--last]->width;
    width = SaturateToInt32(trimmed);

    std::vector<std::unique_ptr<CLayoutItem>> kept;
    kept.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        if (!kept.empty() && kept.back()->TryMerge(*source[i]))
            continue;
        kept.push_back(keep(i));
    }
    return kept;
}

} // namespace

void CLayoutLine::TrimAndMerge()
{
    // The items are the line's own copies: they move, none is copied again.
    items = TrimMerged(items, 0, items.size(), width, [&](size_t i) { return std::move(items[i]); });
    TakeMetricsOfItems();
}

void CLayoutLine::TakeItems(const std::vector<std::unique_ptr<CLayoutItem>>& source, size_t first, size_t last)
{
    items = TrimMerged(source, first, last, width, [&](size_t i) { return source[i]->Duplicate(); });
    TakeMetricsOfItems();
}

void CLayoutLine::TakeMetricsOfItems()
{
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
