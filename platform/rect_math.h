// Rectangle helpers shared by the pictures and the renderers. Rectangles are
// half-open (right and bottom exclusive); one with no width or no height is
// empty, whatever its corners.
#pragma once

#include <windows.h>

#include <algorithm>

namespace sl {

inline bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The smallest rectangle holding both; an empty side adds nothing.
inline RECT RectUnion(const RECT& a, const RECT& b)
{
    if (IsEmptyRect(a))
        return b;
    if (IsEmptyRect(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The common part of both; empty (and then possibly inverted) when they do
// not overlap.
inline RECT RectIntersection(const RECT& a, const RECT& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Whether the two share at least one pixel.
inline bool RectsOverlap(const RECT& a, const RECT& b) { return !IsEmptyRect(RectIntersection(a, b)); }

} // namespace sl
