// Aligning block boxes and keeping blocks of one layer from overlapping.
#include "render/definition/block_placement.h"

#include <algorithm>
#include <cstdint>

#include "render/definition/definition_text_renderer.h"
#include "subtitles/definition/definition_style_vocabulary.h"

namespace sl {

namespace {

// int(v) held to the outline coordinate range (NaN counts as 0).
LONG TruncateCoordinate(double v)
{
    constexpr double kLimit = double(1 << 26);
    // NaN fails every comparison, so the clamp would let it through, and converting it to an
    // integer is undefined.
    if (!(v == v))
        return 0;
    return static_cast<LONG>(std::clamp(v, -kLimit, kLimit));
}

bool Intersects(const RECT& a, const RECT& b)
{
    // Strict comparisons: boxes that only share an edge do not intersect, which
    // PlaceWithoutOverlap needs in order to stop moving.
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

LONG ClampedSum(LONG a, int64_t b)
{
    return static_cast<LONG>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

} // namespace

// Centred (0.5) in a rect from 0 to 6400, a box 1000 wide starts at 2700. With positionX 100 and
// kx 64 it starts at 6400 - 500 = 5900.
POINT AlignBoxInRect(const DefinitionTextStyle& style, float kx, float ky, const RECT& rect, int32_t w, int32_t h)
{
    const double x = style.positionXUnset
                         ? rect.left + (double(rect.right) - rect.left - w) * style.horizontalAlign
                         : rect.left + double(style.positionX) * kx - double(style.horizontalAlign) * w;
    const double y = style.positionYUnset ? rect.top + (double(rect.bottom) - rect.top - h) * style.verticalAlign
                                          : rect.top + double(style.positionY) * ky - double(style.verticalAlign) * h;
    return {TruncateCoordinate(x), TruncateCoordinate(y)};
}

void CDefinitionTextRenderer::PlaceWithoutOverlap(RECT& box, const std::wstring& key, float layer, bool vertical,
                                                  float verticalAlign, float horizontalAlign, int32_t b1, int32_t b2)
{
    RECT p = {ClampedSum(box.left, -int64_t(b1)), ClampedSum(box.top, -int64_t(b1)), ClampedSum(box.right, b2),
              ClampedSum(box.bottom, b2)};
    const auto own = m_placements.find(key);
    if (own != m_placements.end()) {
        // The stored rectangle is the final one, borders included. A block that was moved aside
        // asks for its unmoved place, does not match, and is placed anew.
        if (EqualRect(&own->second.rect, &p))
            return;
        // Its old entry must go first, or the block would be pushed away by itself.
        m_placements.erase(own);
    }
    // Every move goes one way and leaves P edge to edge with the entry, so P
    // never meets that entry again: at most one move per entry.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [otherKey, entry] : m_placements) {
            if (entry.layer != layer || !Intersects(entry.rect, p))
                continue;
            const int64_t height = int64_t(p.bottom) - p.top, width = int64_t(p.right) - p.left;
            // Blocks aligned above the centre move down, the others up. With p at 100 to 200 and
            // an entry at 150 to 260, p becomes 260 to 360.
            if (!vertical && verticalAlign < definition_words::kCentreValue) {
                p.top = entry.rect.bottom;
                p.bottom = ClampedSum(p.top, height);
            } else if (!vertical) {
                p.bottom = entry.rect.top;
                p.top = ClampedSum(p.bottom, -height);
            } else if (horizontalAlign < definition_words::kCentreValue) {
                p.left = entry.rect.right;
                p.right = ClampedSum(p.left, width);
            } else {
                p.right = entry.rect.left;
                p.left = ClampedSum(p.right, -width);
            }
            // The new place may meet an entry already passed in this walk, so another pass is
            // needed.
            moved = true;
        }
    }
    // The entry keeps the border room; the caller gets the box without it.
    m_placements[key] = {p, layer};
    box = {ClampedSum(p.left, b1), ClampedSum(p.top, b1), ClampedSum(p.right, -int64_t(b2)),
           ClampedSum(p.bottom, -int64_t(b2))};
}

} // namespace sl
