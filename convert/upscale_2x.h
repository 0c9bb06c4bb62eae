// Doubling an image in both directions, for frames whose output is twice the
// input size: each source row is widened into every second destination row,
// then the rows between are interpolated.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sl {

// Writes 2 * rows rows of 2 * width pixels at dst from rows rows of width
// pixels at src. subtype is a DirectShow media subtype: YV12, I420 or IYUV
// (one 8-bit plane per call: pass each plane with its own width and rows),
// YUY2 (width even, in pixels), RGB555, RGB565, RGB24, RGB32 or ARGB32.
// dstPitch must be positive and hold the doubled row; only the doubled rows'
// bytes are written, never the padding after them. False, writing nothing,
// for any other subtype, a size <= 0, an odd YUY2 width or a short pitch.
// Every horizontal average truncates.
bool UpscaleImage2x(const uint8_t* src, const GUID& subtype, uint8_t* dst, int dstPitch, int srcPitch, int width,
                    int rows);

// Fill every odd row of a plane of rows rows from its neighbours: row e + 1
// becomes the average of rows e and e + 2; with an even number of rows the
// last row becomes a copy of the one before it. rowBytes bytes of each row
// are touched; nothing when rows <= 1 or rowBytes <= 0.
// Bytes averaged (a + b + 1) >> 1; on the MMX path (g_simdFlags has MMX,
// not SSE2 with an aligned plane and pitch) whole 8-byte groups truncate,
// (a + b) >> 1.
void InterpolateOddRows8(uint8_t* plane, int rows, int pitch, int rowBytes);
// 16-bit pixels, each 5-bit field averaged on its own, truncating.
void InterpolateOddRowsRgb555(uint8_t* plane, int rows, int pitch, int rowBytes);
// 16-bit pixels, the 5-, 6- and 5-bit fields averaged on their own, truncating.
void InterpolateOddRowsRgb565(uint8_t* plane, int rows, int pitch, int rowBytes);

} // namespace sl
