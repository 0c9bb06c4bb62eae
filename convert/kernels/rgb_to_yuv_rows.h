// RGB and packed 4:2:2 rows to YUV, BT.601 limited range:
//   S = 1052 R + 2065 G + 401 B            (the luma weights times 4096 * 219 / 255)
//   Y = (S + 67584) >> 12                   (16.5 in 20.12 fixed point added, then truncated)
//   Cb = (8312025 B - 2363 S - 0x7F800000) >> 24
//   Cr = (10507932 R - 2987 S - 0x7F800000) >> 24
// in unsigned 32-bit arithmetic (subtracting 0x7F800000 adds 128.5 in 8.24
// fixed point modulo 2^32). 16-bit sources use the same sums with the factors
// scaled to their 5- and 6-bit fields.
#pragma once

#include "convert/kernels/kernel_types.h"

namespace sl {

// One pixel: Y, Cb, Cr.
struct YuvSample {
    uint8_t y, cb, cr;
};
YuvSample RgbToYuv(int r, int g, int b);

// Rows of count pixels. PackedYuv32 words are Cb | Y << 8 | Cr << 16 with a
// top byte of 0.
using RgbRowToPackedFn = void (*)(uint8_t* out, const uint8_t* src, int count);
using RgbRowToPlanarFn = void (*)(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count);

void Rgb32RowToPackedYuv32(uint8_t* out, const uint8_t* src, int count);
void Rgb24RowToPackedYuv32(uint8_t* out, const uint8_t* src, int count);
void Rgb565RowToPackedYuv32(uint8_t* out, const uint8_t* src, int count);
void Rgb555RowToPackedYuv32(uint8_t* out, const uint8_t* src, int count);
void Rgb32RowToGrey(uint8_t* out, const uint8_t* src, int count);
void Rgb24RowToGrey(uint8_t* out, const uint8_t* src, int count);
void Rgb565RowToGrey(uint8_t* out, const uint8_t* src, int count);
void Rgb555RowToGrey(uint8_t* out, const uint8_t* src, int count);
// Three full-width rows.
void Rgb32RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count);
void Rgb24RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count);
void Rgb565RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count);
void Rgb555RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count);
// A Y row and (count + 1) / 2 Cb and Cr samples. An odd count ends with a
// lone pixel whose unit holds Y and Cb only: its Cr is the previous pair's
// (128 when it is the only pixel), as the pair's Cr byte lies outside the row.
void UyvyRowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count);
void Yuy2RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count);

// Frame kernels (FrameKernel shape): the row functions over every row.
void ConvertRgb555ToPackedYuv32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                int width, int height);
void ConvertRgb565ToPackedYuv32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                int width, int height);
void ConvertRgb24ToPackedYuv32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                               int width, int height);
void ConvertRgb32ToPackedYuv32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                               int width, int height);
void ConvertRgb555ToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertRgb565ToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height);
void ConvertRgb24ToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height);
void ConvertRgb32ToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height);

} // namespace sl
