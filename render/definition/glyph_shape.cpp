#include "render/definition/glyph_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/simd_flags.h"
#include "render/raster/glyph_rasterizer.h"

namespace sl {

namespace {

// Miter floors of BuildOffsetOutline. A convex corner (a turn to the right in
// y-down coordinates, the outer side of a clockwise contour) may reach out to
// four widths, as the miter limit of common vector formats; a concave corner
// moves into the ink and is held to two widths, so that a thin notch does not
// flip the border across itself.
constexpr double kMinCosConvex = 0.25;
constexpr double kMinCosConcave = 0.5;

bool IsMoveTo(uint8_t type) { return (type & ~1u) == kPathMove; }

// Index of the nearest point before (step -1) or after (step +1) i within the
// figure [first, last] that differs from point i, wrapping around; i when all
// points of the figure coincide.
size_t DistinctNeighbour(const std::vector<POINT>& pts, size_t first, size_t last, size_t i, int step)
{
    const size_t n = last - first + 1;
    size_t j = i;
    for (size_t k = 1; k < n; ++k) {
        j = step > 0 ? (j == last ? first : j + 1) : (j == first ? last : j - 1);
        if (pts[j].x != pts[i].x || pts[j].y != pts[i].y)
            return j;
    }
    return i;
}

POINT OffsetCorner(const POINT& prev, const POINT& at, const POINT& next, double width)
{
    const double a1 = std::atan2(double(at.y) - prev.y, double(at.x) - prev.x);
    const double a2 = std::atan2(double(next.y) - at.y, double(next.x) - at.x);
    double d = a2 - a1;
    while (d > std::numbers::pi)
        d -= 2 * std::numbers::pi;
    while (d <= -std::numbers::pi)
        d += 2 * std::numbers::pi;
    double c = std::cos(d / 2);
    c = std::max(c, d >= 0 ? kMinCosConvex : kMinCosConcave);
    const double direction = a1 + d / 2 - std::numbers::pi / 2;
    const double reach = width / c;
    return {NearestOutlineCoordinate(at.x + reach * std::cos(direction)),
            NearestOutlineCoordinate(at.y + reach * std::sin(direction))};
}

} // namespace

LONG NearestOutlineCoordinate(double v)
{
    constexpr double kLimit = double(1 << 26);
    if (!(v == v))
        return 0;
    // floor(w) without the runtime's floor, which is a call into the
    // platform's library for every point of every transformed outline: w
    // lies within +-(2^26 + 1/2), where truncation to 32 bits is exact, and
    // a negative w with a fraction steps down once. The sum is stored as a
    // double first, as the argument of a floor call would be: the x87 unit
    // would otherwise keep its extra bits, and a sum such as
    // 0.49999999999999994 + 0.5 would then floor to 0 instead of 1.
    const volatile double sum = std::clamp(v, -kLimit, kLimit) + 0.5;
    const double w = sum;
    const auto truncated = static_cast<int32_t>(w);
    return static_cast<LONG>(double(truncated) > w ? truncated - 1 : truncated);
}

void CGlyphShape::Append(const CGlyphShape& other)
{
    if (&other == this)
        return;
    types.insert(types.end(), other.types.begin(), other.types.end());
    points.insert(points.end(), other.points.begin(), other.points.end());
}

void OffsetPoints(POINT* points, size_t count, int32_t dx, int32_t dy)
{
    for (size_t i = 0; i < count; ++i) {
        points[i].x = static_cast<LONG>(static_cast<uint32_t>(points[i].x) + static_cast<uint32_t>(dx));
        points[i].y = static_cast<LONG>(static_cast<uint32_t>(points[i].y) + static_cast<uint32_t>(dy));
    }
}

void CGlyphShape::Offset(int32_t dx, int32_t dy)
{
    if ((g_simdFlags & kSimdSse2) != 0)
        OffsetPointsSse2(points.data(), points.size(), dx, dy);
    else
        OffsetPoints(points.data(), points.size(), dx, dy);
}

void CGlyphShape::BuildOffsetOutline(const CGlyphShape& source, double width)
{
    if (&source == this) {
        const CGlyphShape copy(source);
        BuildOffsetOutline(copy, width);
        return;
    }
    const size_t count = std::min(source.types.size(), source.points.size());
    types.assign(source.types.begin(), source.types.begin() + static_cast<ptrdiff_t>(count));
    points.assign(source.points.begin(), source.points.begin() + static_cast<ptrdiff_t>(count));
    const std::vector<POINT>& src = source.points;
    size_t first = 0;
    while (first < count) {
        size_t last = first;
        while (last + 1 < count && !IsMoveTo(types[last + 1]))
            ++last;
        for (size_t i = first; i <= last; ++i) {
            const size_t prev = DistinctNeighbour(src, first, last, i, -1);
            const size_t next = DistinctNeighbour(src, first, last, i, +1);
            if (prev != i) // a figure of one distinct point has no direction
                points[i] = OffsetCorner(src[prev], src[i], src[next], width);
        }
        first = last + 1;
    }
}

} // namespace sl
