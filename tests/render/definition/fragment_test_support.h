// Shapes and pictures for the fragment rasterizer tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "pictures/picture_buffer.h"
#include "platform/simd_flags.h"
#include "render/definition/glyph_shape.h"
#include "render/raster/glyph_rasterizer.h"

namespace sltest {

// Appends the rectangle [l, r) x [t, b) (1/64 pixel) as one figure, walked
// clockwise on screen (y down) or, with reversed, the other way.
inline void AddRectangle(sl::CGlyphShape& shape, LONG l, LONG t, LONG r, LONG b, bool reversed = false)
{
    const POINT cw[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    const POINT ccw[4] = {{l, t}, {l, b}, {r, b}, {r, t}};
    const POINT* p = reversed ? ccw : cw;
    shape.types.push_back(sl::kPathMove);
    shape.points.push_back(p[0]);
    for (int i = 1; i < 4; ++i) {
        shape.types.push_back(sl::kPathLine);
        shape.points.push_back(p[i]);
    }
}

inline sl::CGlyphShape Rectangle(LONG l, LONG t, LONG r, LONG b)
{
    sl::CGlyphShape shape;
    AddRectangle(shape, l, t, r, b);
    return shape;
}

// A 32-bit picture of width x height pixels, all set to fill.
struct TestPicture {
    TestPicture(int32_t width, int32_t height, uint32_t fill) : pixels(size_t(width) * size_t(height), fill)
    {
        buffer.width = width;
        buffer.height = height;
        buffer.bitsPerPixel = 32;
        buffer.pitch = width * 4;
        buffer.bits = reinterpret_cast<uint8_t*>(pixels.data());
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(buffer.width) + size_t(x)]; }

    std::vector<uint32_t> pixels;
    sl::PictureBuffer buffer;
};

// Sets g_simdFlags for a scope.
class CScopedSimdFlags {
public:
    explicit CScopedSimdFlags(uint8_t flags) : m_saved(sl::g_simdFlags) { sl::g_simdFlags = flags; }
    ~CScopedSimdFlags() { sl::g_simdFlags = m_saved; }
    CScopedSimdFlags(const CScopedSimdFlags&) = delete;
    CScopedSimdFlags& operator=(const CScopedSimdFlags&) = delete;

private:
    uint8_t m_saved;
};

} // namespace sltest
