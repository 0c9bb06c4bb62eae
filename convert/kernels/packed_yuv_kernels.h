// The portable kernels between packed 4:2:2 (UYVY, YUY2), grey and the
// intermediate PackedYuv32 row layout (one 32-bit word per pixel: byte 0 Cb,
// byte 1 Y, byte 2 Cr). FrameKernel shape. A 4:2:2 row of odd width owns
// width * 2 bytes: its last pixel is written as a lone Cb+Y (UYVY) or Y+Cb
// (YUY2) unit, never as a whole pair.
#pragma once

#include "convert/kernels/kernel_types.h"

namespace sl {

// The byte average (x + y + 1) >> 1 of four byte lanes at once, carry-free.
constexpr uint32_t AverageBytes4(uint32_t x, uint32_t y) { return (x | y) - (((x ^ y) >> 1) & 0x7F7F7F7F); }
// avg(p, avg(o, q)) per byte: the chroma of a 4:2:2 pair from its two pixels
// p, q and the previous pair's odd pixel o.
constexpr uint32_t AverageBytes3(uint32_t o, uint32_t p, uint32_t q)
{
    return AverageBytes4(p, AverageBytes4(o, q));
}

// Pairs of PackedYuv32 pixels to 4:2:2: Y0 from the even pixel, Y1 from the
// odd one, chroma AverageBytes3 of the previous odd pixel (the even pixel
// itself for the first pair), the even and the odd pixel. A lone last pixel
// keeps its own chroma.
void ConvertPackedYuv32ToUyvy(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                              int width, int height);
void ConvertPackedYuv32ToYuy2(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                              int width, int height);
// Swaps the two bytes of each of the width 16-bit units of a row: UYVY to
// YUY2 and back.
void SwapUyvyYuy2(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                  int height);
// The luma byte of each 16-bit unit.
void ConvertUyvyToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height);
void ConvertYuy2ToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height);
// Each pixel becomes the unit (128, Y) for UYVY or (Y, 128) for YUY2.
void ConvertGreyToUyvy(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height);
void ConvertGreyToYuy2(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height);

} // namespace sl
