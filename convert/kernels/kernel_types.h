// The shapes shared by the direct colour kernels.
//
// A frame kernel converts height rows of width pixels: row r of the source
// starts at src + r * srcPitch and row r of the destination at
// dst + r * dstPitch (pitches are signed, so bottom-up images work). A kernel
// reads and writes only the bytes of the pixels it is given: a 4:2:2 row of
// odd width owns width * 2 bytes, and its last pixel is written (or read) as
// a lone 16-bit unit, never as a whole pair.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sl {

using FrameKernel = void (*)(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                             int width, int height);

// A palette kernel also takes the palette, already in the destination's
// pixel size (2, 3 or 4 bytes per entry; 1 for grey).
using PaletteKernel = void (*)(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                               int width, int height, const void* palette);

// Row r of a plane.
inline uint8_t* RowAt(uint8_t* plane, ptrdiff_t pitch, int r) { return plane + pitch * r; }
inline const uint8_t* RowAt(const uint8_t* plane, ptrdiff_t pitch, int r) { return plane + pitch * r; }

// Calls row(dstRow, srcRow) for each of height rows.
template <class Row>
inline void ForEachRow(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int height,
                       Row row)
{
    for (int r = 0; r < height; ++r)
        row(RowAt(dst, dstPitch, r), RowAt(src, srcPitch, r));
}

// 16- and 32-bit loads and stores at any address (the rows of a sub-rectangle
// need not be aligned).
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void StoreU16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The RGB layouts the kernels read and write, by bytes per pixel where that
// tells them apart.
enum class RgbLayout { Rgb555, Rgb565, Rgb24, Rgb32 };

constexpr int BytesPerPixel(RgbLayout layout)
{
    return layout == RgbLayout::Rgb24 ? 3 : layout == RgbLayout::Rgb32 ? 4 : 2;
}

// The two byte orders of packed 4:2:2: where each of the four bytes of a
// pixel pair sits.
struct Packed422Order {
    int y0, cb, y1, cr;
};
constexpr Packed422Order kUyvyOrder = {1, 0, 3, 2};
constexpr Packed422Order kYuy2Order = {0, 1, 2, 3};

} // namespace sl
