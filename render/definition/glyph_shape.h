// CGlyphShape: an outline in 1/64 pixel with the GDI path point types
// (kPathMove, kPathLine, kPathBezier of render/raster/glyph_rasterizer.h; bit
// 0, close figure, is ignored). Glyph outlines captured from GDI, drawn
// shapes and borders built from them all travel in this form to the fragment
// rasterizer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace sl {

class CGlyphShape {
public:
    CGlyphShape() = default;
    virtual ~CGlyphShape() = default;
    CGlyphShape(const CGlyphShape&) = default;
    CGlyphShape& operator=(const CGlyphShape&) = default;

    // Appends other's types and points; nothing when other is this shape.
    // Throws std::bad_alloc.
    void Append(const CGlyphShape& other);
    // True when there are no types or no points.
    bool IsEmpty() const { return types.empty() || points.empty(); }
    // Adds (dx, dy) in 1/64 pixel to every point, wrapping in 32 bits (callers
    // keep coordinates far inside the range). The SSE2 twin runs when
    // g_simdFlags has kSimdSse2, with the same result.
    void Offset(int32_t dx, int32_t dy);
    // Replaces this shape by source with every point moved outwards by width
    // (1/64 pixel; negative moves inwards), figure by figure: along the
    // bisector of the corner's two edges, by width / cos(half the turn), the
    // cosine raised to a miter floor so that sharp corners do not shoot out.
    // "Outwards" is the left of the walk in y-down coordinates, the side GDI's
    // outer glyph contours have outside (holes run the other way, so they
    // shrink, which is again outwards of the ink). Throws std::bad_alloc.
    void BuildOffsetOutline(const CGlyphShape& source, double width);

    std::vector<uint8_t> types; // one per point
    std::vector<POINT> points;  // 1/64 pixel
};

// v (1/64 pixel) to the nearest integer, held to +-2^26 so that every later
// fixed-point step of the rasterizer stays in range; NaN counts as 0.
LONG NearestOutlineCoordinate(double v);

// The plain and SSE2 point offsets behind CGlyphShape::Offset (count points).
void OffsetPoints(POINT* points, size_t count, int32_t dx, int32_t dy);
void OffsetPointsSse2(POINT* points, size_t count, int32_t dx, int32_t dy);

} // namespace sl
