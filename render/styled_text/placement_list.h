// CPlacedRectList: where the static entries of recent frames were placed,
// so that entries of one layer that would overlap are pushed apart and an
// entry keeps its place while its segment (or a neighbour) lasts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "render/styled_text/layout_line_entry.h"

namespace sl {

struct PlacedRect {
    RECT rect;          // 1/8 pixel, grown by the first line's top and the last line's bottom border
    int32_t segment;
    int32_t entry;
    int32_t layer;
};

// Whether an entry takes part in collision placement: only static entries
// do, those without a move or position, rotation origin, banner or scroll
// and not animated, and only when a line of theirs has width. Positioned
// entries stay where their author put them.
bool TakesPlacement(const CEntryLayout& layout);

class CPlacedRectList {
public:
    // Removes every rect whose segment differs from segment by more than 1
    // or whose entry is not among entries; the others take segment.
    void Prune(int32_t segment, const std::vector<int32_t>& entries);

    // The rect (1/8 pixel, without the border allowance) where the entry is
    // drawn: its place from before in this segment, else the layout's rect
    // moved off every rect of the same layer it meets (down for alignment
    // above 3, else up) and remembered. An entry whose lines have no width
    // stays at the layout's rect and is not remembered. Throws on
    // allocation failure.
    RECT Place(const CEntryLayout& layout, int32_t segment, int32_t entry, int32_t layer);

    void Clear() { m_rects.clear(); m_rects.shrink_to_fit(); }
    const std::vector<PlacedRect>& Rects() const { return m_rects; }

private:
    std::vector<PlacedRect> m_rects;
};

} // namespace sl
