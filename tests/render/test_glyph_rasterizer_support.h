// Helpers of the glyph rasterizer and overlay blend tests: polygon paths, an
// independent reference scan converter with the same sampling rules, and a
// scope that forces g_simdFlags.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/simd_flags.h"
#include "render/raster/glyph_rasterizer.h"

namespace sltest {

// A closed polygon in 1/64 pixel, points in drawing order.
using PolyShape = std::vector<POINT>;

inline PolyShape Rect64(int32_t left, int32_t top, int32_t right, int32_t bottom, bool clockwise = true)
{
    PolyShape p = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (!clockwise)
        std::reverse(p.begin(), p.end());
    return p;
}

// A length x thickness rectangle (1/64 pixel) centred on (cx, cy), turned by
// degrees, its corners rounded to whole 1/64 pixels.
inline PolyShape TurnedRect64(double cx, double cy, double degrees, int32_t length, int32_t thickness)
{
    const double a = degrees * 3.14159265358979323846 / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double corners[4][2] = {{-length / 2.0, -thickness / 2.0},
                                  {length / 2.0, -thickness / 2.0},
                                  {length / 2.0, thickness / 2.0},
                                  {-length / 2.0, thickness / 2.0}};
    PolyShape p;
    for (const auto& corner : corners)
        p.push_back({static_cast<LONG>(std::lround(cx + corner[0] * c - corner[1] * s)),
                     static_cast<LONG>(std::lround(cy + corner[0] * s + corner[1] * c))});
    return p;
}

// A path of moves and lines, each polygon left implicitly open (the walk
// closes it).
inline void SetPolygons(sl::CGlyphRasterizer& r, const std::vector<PolyShape>& polygons)
{
    std::vector<uint8_t> types;
    std::vector<POINT> points;
    for (const PolyShape& poly : polygons) {
        for (size_t i = 0; i < poly.size(); ++i) {
            types.push_back(i == 0 ? sl::kPathMove : sl::kPathLine);
            points.push_back(poly[i]);
        }
    }
    r.SetPath(types.data(), points.data(), static_cast<uint32_t>(points.size()));
}

inline int64_t FloorDiv(int64_t a, int64_t b) // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Reference coverage (0..64) of the pixel whose top-left corner is at
// (left, top) in 1/8 pixel of the item: for each of its 8 sub-scanlines,
// sampled at their centres, the exact crossings of every edge rounded to the
// nearest 1/8 pixel (halves up), the nonzero-winding intervals between them,
// and their overlap with the pixel's 8 columns.
inline int ReferenceCoverage(const std::vector<PolyShape>& polygons, int64_t left, int64_t top)
{
    int total = 0;
    for (int64_t e = top; e < top + 8; ++e) {
        const int64_t y = 8 * e + 4; // path units
        std::vector<std::pair<int64_t, int>> crossings;
        for (const PolyShape& poly : polygons) {
            for (size_t i = 0; i < poly.size(); ++i) {
                POINT p = poly[i], q = poly[(i + 1) % poly.size()];
                if (p.y == q.y)
                    continue;
                int dir = q.y > p.y ? 1 : -1;
                POINT a = p.y < q.y ? p : q, b = p.y < q.y ? q : p;
                if (!(a.y <= y && y < b.y))
                    continue;
                // x = a.x + (b.x - a.x)(y - a.y)/(b.y - a.y); eighths rounded:
                // floor((x + 4) / 8).
                int64_t den = b.y - a.y;
                int64_t num = static_cast<int64_t>(a.x) * den + static_cast<int64_t>(b.x - a.x) * (y - a.y);
                crossings.push_back({FloorDiv(num + 4 * den, 8 * den), dir});
            }
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            if (winding == 0)
                continue;
            int64_t s = std::max(crossings[i].first, left), t = std::min(crossings[i + 1].first, left + 8);
            if (t > s)
                total += static_cast<int>(t - s);
        }
    }
    return total;
}

// Plane byte of overlay pixel (i, j), 0 outside the overlay.
inline int OverlayAt(const sl::CGlyphRasterizer& r, int i, int j, int plane = 0)
{
    if (i < 0 || j < 0 || i >= r.OverlayWidth() || j >= r.OverlayHeight())
        return 0;
    return r.OverlayPixels()[(static_cast<size_t>(j) * r.OverlayWidth() + i) * 2 + plane];
}

// Forces g_simdFlags for the scope, back to 0 after.
class CSimdFlagsScope {
public:
    explicit CSimdFlagsScope(uint8_t flags) { sl::g_simdFlags = flags; }
    ~CSimdFlagsScope() { sl::g_simdFlags = 0; }
    CSimdFlagsScope(const CSimdFlagsScope&) = delete;
    CSimdFlagsScope& operator=(const CSimdFlagsScope&) = delete;
};

inline bool CpuHasSse2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

// The flag settings a twin test runs under: plain always, SSE2 when present.
inline std::vector<uint8_t> SimdSettings()
{
    std::vector<uint8_t> settings = {0};
    if (CpuHasSse2())
        settings.push_back(sl::kSimdSse2);
    return settings;
}

// A 32-bit target of w x h pixels filled with value.
struct TestPicture {
    TestPicture(int32_t w, int32_t h, uint32_t value = sl::kClearPicturePixel) : pixels(size_t(w) * h, value)
    {
        buffer.width = w;
        buffer.height = h;
        buffer.bitsPerPixel = 32;
        buffer.pitch = w * 4;
        buffer.bits = reinterpret_cast<uint8_t*>(pixels.data());
    }
    TestPicture(const TestPicture&) = delete;
    TestPicture& operator=(const TestPicture&) = delete;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * buffer.width + x]; }
    std::vector<uint32_t> pixels;
    sl::PictureBuffer buffer;
};

} // namespace sltest
