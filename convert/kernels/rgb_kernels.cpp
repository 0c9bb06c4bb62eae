#include "convert/kernels/rgb_kernels.h"

#include "convert/kernels/rgb_pixels.h"

namespace sl {

namespace {

// Reads the pixel at x of a row of the given layout as 0x00RRGGBB, or as its
// 16-bit word for the 16-bit layouts.
template <RgbLayout L>
uint32_t LoadPixel(const uint8_t* row, int x)
{
    const uint8_t* p = row + x * BytesPerPixel(L);
    if constexpr (L == RgbLayout::Rgb24)
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16;
    else if constexpr (L == RgbLayout::Rgb32)
        return LoadU32(p) & 0x00FFFFFF;
    else
        return LoadU16(p);
}

template <RgbLayout L>
void StorePixel(uint8_t* row, int x, uint32_t v)
{
    uint8_t* p = row + x * BytesPerPixel(L);
    if constexpr (L == RgbLayout::Rgb24) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else if constexpr (L == RgbLayout::Rgb32) {
        StoreU32(p, v);
    } else {
        StoreU16(p, v);
    }
}

// The value of one pixel of layout From in layout To.
template <RgbLayout From, RgbLayout To>
uint32_t ConvertPixel(uint32_t v)
{
    uint32_t rgb32 = v;
    if constexpr (From == RgbLayout::Rgb555) {
        if constexpr (To == RgbLayout::Rgb565)
            return Rgb555To565Pixel(v);
        rgb32 = Rgb555To32Pixel(v);
    } else if constexpr (From == RgbLayout::Rgb565) {
        if constexpr (To == RgbLayout::Rgb555)
            return Rgb565To555Pixel(v);
        rgb32 = Rgb565To32Pixel(v);
    }
    if constexpr (To == RgbLayout::Rgb555)
        return Rgb32To555Pixel(rgb32);
    else if constexpr (To == RgbLayout::Rgb565)
        return Rgb32To565Pixel(rgb32);
    else
        return rgb32;
}

// Two 16-bit pixels per 32-bit word for the 16-to-16 pairs. For 555 to 565
// the x bit of each pixel is masked out before red and green move up, so a
// set top bit in the low pixel never carries into its neighbour.
template <RgbLayout From, RgbLayout To>
uint32_t ConvertWordPair(uint32_t w)
{
    if constexpr (From == RgbLayout::Rgb565)
        return (w & 0x001F001F) | ((w >> 1) & 0x7FE07FE0);
    else
        return (w & 0x001F001F) + ((w & 0x7FE07FE0) << 1) + ((w >> 4) & 0x00200020);
}

template <RgbLayout From, RgbLayout To>
void ConvertRgbFrame(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                     int height)
{
    constexpr bool kWordPairs = BytesPerPixel(From) == 2 && BytesPerPixel(To) == 2;
    ForEachRow(dst, dstPitch, src, srcPitch, height, [width](uint8_t* d, const uint8_t* s) {
        int x = 0;
        if constexpr (kWordPairs) {
            for (; x + 2 <= width; x += 2)
                StoreU32(d + 2 * x, ConvertWordPair<From, To>(LoadU32(s + 2 * x)));
        }
        for (; x < width; ++x)
            StorePixel<To>(d, x, ConvertPixel<From, To>(LoadPixel<From>(s, x)));
    });
}

} // namespace

#define SL_RGB_KERNEL(name, from, to)                                                                        \
    void name(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,           \
              int height)                                                                                    \
    {                                                                                                        \
        ConvertRgbFrame<RgbLayout::from, RgbLayout::to>(dst, dstPitch, src, srcPitch, width, height);        \
    }

SL_RGB_KERNEL(ConvertRgb555ToRgb565, Rgb555, Rgb565)
SL_RGB_KERNEL(ConvertRgb555ToRgb24, Rgb555, Rgb24)
SL_RGB_KERNEL(ConvertRgb555ToRgb32, Rgb555, Rgb32)
SL_RGB_KERNEL(ConvertRgb565ToRgb555, Rgb565, Rgb555)
SL_RGB_KERNEL(ConvertRgb565ToRgb24, Rgb565, Rgb24)
SL_RGB_KERNEL(ConvertRgb565ToRgb32, Rgb565, Rgb32)
SL_RGB_KERNEL(ConvertRgb24ToRgb555, Rgb24, Rgb555)
SL_RGB_KERNEL(ConvertRgb24ToRgb565, Rgb24, Rgb565)
SL_RGB_KERNEL(ConvertRgb24ToRgb32, Rgb24, Rgb32)
SL_RGB_KERNEL(ConvertRgb32ToRgb555, Rgb32, Rgb555)
SL_RGB_KERNEL(ConvertRgb32ToRgb565, Rgb32, Rgb565)
SL_RGB_KERNEL(ConvertRgb32ToRgb24, Rgb32, Rgb24)

#undef SL_RGB_KERNEL

} // namespace sl
