// The upscaler's horizontal doubling of one row, per layout. Each writes
// 2 * width pixels at out from width pixels at in; every in-between value is
// the truncating average (a + b) >> 1 of its neighbours, and the last pixel
// (or YUY2 pair) repeats its own values. The MMX twins give the same bytes, four pixels or two YUY2 pairs per step.
#pragma once

#include <cstdint>

#include "convert/rgb16_fields.h"

namespace sl {

// Pixels of bytesPerPixel bytes (an 8-bit plane, RGB24, RGB32), averaged byte
// by byte.
void WidenRowBytes(uint8_t* out, const uint8_t* in, int width, int bytesPerPixel);
// 16-bit pixels averaged field by field.
void WidenRowRgb16(uint8_t* out, const uint8_t* in, int width, const Rgb16Fields& fields);
void WidenRowRgb16Mmx(uint8_t* out, const uint8_t* in, int width, const Rgb16Fields& fields);
// YUY2 pairs Y0 Cb Y1 Cr (width even, in pixels): each becomes
// Y0, Cb, (Y0 + Y1) >> 1, Cr, Y1, (Cb + Cb') >> 1, (Y1 + Y0') >> 1, (Cr + Cr') >> 1
// with the next pair's Y0', Cb', Cr'; the last pair Y0, Cb, (Y0 + Y1) >> 1, Cr,
// Y1, Cb, Y1, Cr.
void WidenRowYuy2(uint8_t* out, const uint8_t* in, int width);
void WidenRowYuy2Mmx(uint8_t* out, const uint8_t* in, int width);
// 32-bit pixels, four bytes each averaged.
void WidenRowRgb32(uint8_t* out, const uint8_t* in, int width);
void WidenRowRgb32Mmx(uint8_t* out, const uint8_t* in, int width);

} // namespace sl
