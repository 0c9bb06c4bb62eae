// One YUV pixel to RGB through the lookup tables: y = Y[Y], and each channel
// is y plus its chroma term, clamped. The store takes the three sums, so the
// packed 4:2:2 kernels (which average chroma terms) and grey (whose sums are
// all y) share it.
#pragma once

#include "convert/kernels/kernel_types.h"
#include "convert/kernels/yuv_lookup_tables.h"

namespace sl {

// Stores the pixel at x of a row from the unclamped channel sums.
template <RgbLayout L>
inline void StoreRgbSums(uint8_t* row, int x, int sumR, int sumG, int sumB)
{
    const YuvLookupTables& t = g_yuvTables;
    if constexpr (L == RgbLayout::Rgb555) {
        StoreU16(row + 2 * x, (t.clamp555[kClampOffset + sumR] & 0x7C00) |
                                  (t.clamp555[kClampOffset + sumG] & 0x03E0) |
                                  (t.clamp555[kClampOffset + sumB] & 0x001F));
    } else if constexpr (L == RgbLayout::Rgb565) {
        StoreU16(row + 2 * x, (t.clamp565[kClampOffset + sumR] & 0xF800) |
                                  (t.clamp565[kClampOffset + sumG] & 0x07E0) |
                                  (t.clamp565[kClampOffset + sumB] & 0x001F));
    } else {
        uint8_t* p = row + x * BytesPerPixel(L);
        p[0] = t.clamp[kClampOffset + sumB];
        p[1] = t.clamp[kClampOffset + sumG];
        p[2] = t.clamp[kClampOffset + sumR];
        if constexpr (L == RgbLayout::Rgb32)
            p[3] = 0;
    }
}

// The chroma terms of one (Cb, Cr) sample.
struct ChromaTerms {
    int r, g, b;
};
inline ChromaTerms ChromaTermsOf(int cb, int cr)
{
    const YuvLookupTables& t = g_yuvTables;
    return {t.crToR[cr], t.cbToG[cb] + t.crToG[cr], t.cbToB[cb]};
}

template <RgbLayout L>
inline void StoreYuvPixel(uint8_t* row, int x, int y, ChromaTerms c)
{
    int luma = g_yuvTables.y[y];
    StoreRgbSums<L>(row, x, luma + c.r, luma + c.g, luma + c.b);
}

// The pixel functions, each returning the pixel (bytes B, G, R for 24-bit in
// the low three bytes).
template <RgbLayout L>
inline uint32_t YuvToRgbPixel(int y, int cb, int cr)
{
    uint8_t p[4] = {};
    StoreYuvPixel<L>(p, 0, y, ChromaTermsOf(cb, cr));
    return BytesPerPixel(L) == 2 ? LoadU16(p) : LoadU32(p);
}
inline uint32_t YuvToRgb555Pixel(int y, int cb, int cr)
{
    return YuvToRgbPixel<RgbLayout::Rgb555>(y, cb, cr);
}
inline uint32_t YuvToRgb565Pixel(int y, int cb, int cr)
{
    return YuvToRgbPixel<RgbLayout::Rgb565>(y, cb, cr);
}
inline uint32_t YuvToRgb24Pixel(int y, int cb, int cr) { return YuvToRgbPixel<RgbLayout::Rgb24>(y, cb, cr); }
inline uint32_t YuvToRgb32Pixel(int y, int cb, int cr) { return YuvToRgbPixel<RgbLayout::Rgb32>(y, cb, cr); }

} // namespace sl
