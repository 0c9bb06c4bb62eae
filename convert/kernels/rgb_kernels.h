// The direct converters between the four RGB layouts (FrameKernel shape):
// the plain integer kernels, and the MMX kernels that give the same bytes.
// The 32-bit outputs have a zero fourth byte. The MMX kernels end with the
// MMX state left (emms) and need MMX.
#pragma once

#include "convert/kernels/kernel_types.h"

namespace sl {

// Plain integer kernels: 16-bit pairs two pixels per 32-bit word, the rest
// one by one.
void ConvertRgb555ToRgb565(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                           int width, int height);
void ConvertRgb555ToRgb24(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                          int height);
void ConvertRgb555ToRgb32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                          int height);
void ConvertRgb565ToRgb555(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                           int width, int height);
void ConvertRgb565ToRgb24(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                          int height);
void ConvertRgb565ToRgb32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                          int height);
void ConvertRgb24ToRgb555(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                          int height);
void ConvertRgb24ToRgb565(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                          int height);
// The fourth output byte is 0, so the output is deterministic.
void ConvertRgb24ToRgb32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertRgb32ToRgb555(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                          int height);
void ConvertRgb32ToRgb565(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                          int height);
void ConvertRgb32ToRgb24(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);

// MMX kernels: four 16- or 32-bit pixels, or eight 24-bit pixels, per step;
// the rest one by one with the plain pixel functions.
void ConvertRgb555ToRgb565Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                              int width, int height);
void ConvertRgb555ToRgb32Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                             int width, int height);
void ConvertRgb565ToRgb555Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                              int width, int height);
void ConvertRgb565ToRgb32Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                             int width, int height);
void ConvertRgb24ToRgb32Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                            int width, int height);
void ConvertRgb32ToRgb555Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                             int width, int height);
void ConvertRgb32ToRgb565Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                             int width, int height);
void ConvertRgb32ToRgb24Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                            int width, int height);

} // namespace sl
