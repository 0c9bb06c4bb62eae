#include "render/styled_text/placement_list.h"

#include "platform/saturating_math.h"

#include <algorithm>
#include <cstdint>

namespace sl {

namespace {

// As IntersectRect: a rect without area meets nothing.
bool Intersects(const RECT& a, const RECT& b)
{
    const bool empty = a.left >= a.right || a.top >= a.bottom || b.left >= b.right || b.top >= b.bottom;
    return !empty && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Lines of no width (a lone combining accent, blanks only, no text) take no
// room across: such an entry is drawn where it was laid out and neither
// pushes another entry nor is pushed. Its rect would still be as wide as
// the border, enough to move a whole line of dialogue a row away.
bool TakesRoom(const CEntryLayout& layout)
{
    return std::any_of(layout.lines.begin(), layout.lines.end(),
                       [](const std::unique_ptr<CLayoutLine>& line) { return line->width > 0; });
}


RECT WithoutAllowance(const RECT& r, const CEntryLayout& layout)
{
    return {r.left, SaturateToInt32(int64_t(r.top) + layout.firstLineBorderY), r.right,
            SaturateToInt32(int64_t(r.bottom) - layout.lastLineBorderY)};
}

} // namespace

bool TakesPlacement(const CEntryLayout& layout)
{
    return !layout.animated && !layout.Effect(kEffectMove) && !layout.Effect(kEffectOrigin) &&
           !layout.Effect(kEffectBanner) && !layout.Effect(kEffectScroll) && TakesRoom(layout);
}

void CPlacedRectList::Prune(int32_t segment, const std::vector<int32_t>& entries)
{
    auto gone = [&](const PlacedRect& placed) {
        const int64_t distance = int64_t(placed.segment) - segment;
        return distance > 1 || distance < -1 ||
               std::find(entries.begin(), entries.end(), placed.entry) == entries.end();
    };
    m_rects.erase(std::remove_if(m_rects.begin(), m_rects.end(), gone), m_rects.end());
    for (PlacedRect& placed : m_rects)
        placed.segment = segment;
    if (m_rects.empty())
        m_rects.shrink_to_fit();
}

RECT CPlacedRectList::Place(const CEntryLayout& layout, int32_t segment, int32_t entry, int32_t layer)
{
    for (const PlacedRect& placed : m_rects)
        if (placed.segment == segment && placed.entry == entry)
            return WithoutAllowance(placed.rect, layout);
    if (!TakesRoom(layout))
        return layout.rect;

    RECT r = {layout.rect.left, SaturateToInt32(int64_t(layout.rect.top) - layout.firstLineBorderY), layout.rect.right,
              SaturateToInt32(int64_t(layout.rect.bottom) + layout.lastLineBorderY)};
    const int64_t height = int64_t(r.bottom) - r.top;
    const bool down = layout.alignment > 3;
    // Every move goes one way and lands on another rect's edge, so the
    // passes end after at most one move per placed rect.
    for (bool moved = true; moved;) {
        moved = false;
        for (const PlacedRect& placed : m_rects) {
            if (placed.layer != layer || !Intersects(r, placed.rect))
                continue;
            if (down) {
                r.top = placed.rect.bottom;
                r.bottom = SaturateToInt32(int64_t(r.top) + height);
            } else {
                r.bottom = placed.rect.top;
                r.top = SaturateToInt32(int64_t(r.bottom) - height);
            }
            moved = true;
        }
    }
    m_rects.push_back({r, segment, entry, layer});
    return WithoutAllowance(r, layout);
}

} // namespace sl
