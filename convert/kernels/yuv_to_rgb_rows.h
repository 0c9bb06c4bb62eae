// YUV rows and packed frames to RGB and packed 4:2:2.
#pragma once

#include "convert/kernels/kernel_types.h"

namespace sl {

// Row kernels of the planar frame converter: count pixels from a Y row and
// Cb and Cr rows of one sample per pixel (per pixel pair for the 4:2:2
// outputs).
using PlanarRowKernel = void (*)(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                 int count);

void ConvertPlanarRowToRgb555(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                              int count);
void ConvertPlanarRowToRgb565(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                              int count);
void ConvertPlanarRowToRgb24(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count);
void ConvertPlanarRowToRgb32(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count);
// Pairs Cb, Y0, Cr, Y1 (UYVY) or Y0, Cb, Y1, Cr (YUY2); an odd count ends with
// a lone unit Cb, Y or Y, Cb.
void ConvertPlanarRowToUyvy(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count);
void ConvertPlanarRowToYuy2(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count);

// MMX twins of the 555, 565 and 32-bit row kernels, in 16-bit fixed point
// (BT.601 limited-range factors scaled by 128, see YuvToRgbFixed16), four
// pixels per step, the rest through YuvToRgbFixed16. Need MMX; leave the MMX
// state in use.
void ConvertPlanarRowToRgb555Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                 int count);
void ConvertPlanarRowToRgb565Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                 int count);
void ConvertPlanarRowToRgb32Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int count);

// The MMX kernels' arithmetic on one pixel, for their tails and as their
// reference. With mulhi(a, b) = (a * b) >> 16 (arithmetic) and
// y' = (Y - 16) << 7, u = (Cb - 128) << 7, v = (Cr - 128) << 7:
//   L = mulhi(y', 149 * 32) + 4
//   R = sat((L + mulhi(v, 204 * 32)) >> 3)
//   G = sat((L + mulhi(u, -50 * 32) + mulhi(v, -104 * 32)) >> 3)
//   B = sat((L + mulhi(u, 258 * 32)) >> 3)
// 149/128, 204/128, -50/128, -104/128 and 258/128 are 1.164, 1.596, -0.391,
// -0.813 and 2.018; the products keep three fraction bits until the end.
struct RgbBytes {
    uint8_t r, g, b;
};
// How the fixed-point rows pack bytes into a 16-bit word:
// (R & 0xF8) << redShift | (G & greenMask) << greenShift | B >> 3.
struct Pack16 {
    int redShift, greenMask, greenShift;
};
constexpr Pack16 Pack16Of(RgbLayout layout)
{
    return layout == RgbLayout::Rgb565 ? Pack16{8, 0xFC, 3} : Pack16{7, 0xF8, 2};
}
RgbBytes YuvToRgbFixed16(int y, int cb, int cr);
// Pixels from .. count - 1 of a row through YuvToRgbFixed16, into a 555,
// 565 or 32-bit row: the tails of the SIMD rows and their reference.
void ConvertPlanarRowFixed16(RgbLayout layout, uint8_t* dst, const uint8_t* y, const uint8_t* cb,
                             const uint8_t* cr, int from, int count);

// SSE2 twins: the same fixed point, eight pixels per step. Need SSE2.
void ConvertPlanarRowToRgb555Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                  int count);
void ConvertPlanarRowToRgb565Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                  int count);
void ConvertPlanarRowToRgb32Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                 int count);

// Frame kernels (FrameKernel shape), packed 4:2:2 and grey to RGB. The odd
// pixel of a 4:2:2 pair takes, term by term, the rounded-up average of its
// pair's chroma terms and the next pair's (its own pair's for the last).
// A row of odd width ends with a lone pixel whose Cr lies outside the row:
// it takes the previous pair's Cr, or 128 for a row of one pixel.
void ConvertUyvyToRgb555(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertUyvyToRgb565(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertUyvyToRgb24(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height);
void ConvertUyvyToRgb32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height);
void ConvertYuy2ToRgb555(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertYuy2ToRgb565(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertYuy2ToRgb24(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height);
void ConvertYuy2ToRgb32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height);
// Every channel clamp[Y[Y]].
void ConvertGreyToRgb555(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertGreyToRgb565(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertGreyToRgb24(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height);
void ConvertGreyToRgb32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height);

} // namespace sl
