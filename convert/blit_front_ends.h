// The blit front ends: the frame layouts of the video path (planar 4:2:0 as
// YV12, I420 or IYUV; packed YUY2; RGB bitmaps) described for BlitImage.
// Nothing outside the conversion library builds ImageDesc records itself.
//
// Shared conventions:
// - Sizes are pixels, pitches bytes. Every front end returns true when the
//   whole frame was written; false leaves the destination untouched (or, if
//   a converter failed midway, partly written) and never throws.
// - Planar 4:2:0: Y, then the Cb and the Cr plane whatever their order in
//   memory (pass the two chroma addresses accordingly); chroma pitches are
//   half the luma pitch. Rows run top-down.
// - YUY2: rows run top-down, 2 bytes per pixel.
// - RGB images are given by their bottom row: the address of the picture's
//   bottom row and the signed step from it to the row above. A bottom-up
//   bitmap (the usual DIB) passes its lowest address and a positive pitch; a
//   top-down one passes the address of its last row in memory and the
//   negated pitch. The front end finds the top row itself, so the picture
//   always arrives upright. Do not negate a bottom-up pitch beforehand: that
//   turns the picture upside down.
// - RGB layouts are named, not inferred from a bit count: Rgb555, Rgb565,
//   Rgb24 and Rgb32 (and Pal8 for CopyRgbImage); any other layout is refused.
//   BitmapFormatForBitCount maps a bit count for callers that only have one.
#pragma once

#include <cstdint>

#include "convert/pixel_format.h"

namespace sl {

// The layout of a bitmap of bitCount bits per pixel: 8 Pal8, 16 Rgb565 (a
// 5-5-5 bitmap must say so), 24 Rgb24, 32 Rgb32; None for any other count.
PixelFormat BitmapFormatForBitCount(int bitCount);

// Yuv420P to Yuv420P.
bool CopyPlanar420Image(int width, int height, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, int dstPitch,
                        const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, int srcPitch);

// Yuy2 to Yuy2.
bool CopyYuy2Image(int width, int height, uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch);

// Yuv420P to an RGB bitmap of dstFormat (Rgb555, Rgb565, Rgb24, Rgb32).
bool ConvertPlanar420ToRgb(int width, int height, uint8_t* dst, int dstPitch, PixelFormat dstFormat,
                           const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, int srcPitch);

// Yuv420P to Yuy2; a source pitch of 0 means the width. Takes the SSE2
// converter when SSE2 may be used and the planes, the destination and the
// pitches are 16-byte aligned (source pitch a multiple of 32); its output is
// the same as the portable route's for every size.
bool ConvertPlanar420ToYuy2(int width, int height, uint8_t* dst, int dstPitch, const uint8_t* srcY,
                            const uint8_t* srcCb, const uint8_t* srcCr, int srcPitch);

// An RGB bitmap to one of the same layout (Pal8, Rgb555, Rgb565, Rgb24,
// Rgb32), both given by their bottom rows.
bool CopyRgbImage(int width, int height, uint8_t* dst, int dstPitch, PixelFormat format, const uint8_t* src,
                  int srcPitch);

// Yuy2 to an RGB bitmap of dstFormat (Rgb555, Rgb565, Rgb24, Rgb32); a
// source pitch of 0 means twice the width.
bool ConvertYuy2ToRgb(int width, int height, uint8_t* dst, int dstPitch, PixelFormat dstFormat,
                      const uint8_t* src, int srcPitch);

} // namespace sl
