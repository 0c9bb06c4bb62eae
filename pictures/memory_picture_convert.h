// The in-place conversion of a memory picture's drawn area from the picture
// convention (words 0xAARRGGBB, premultiplied colour, A the transparency,
// 0xFF transparent) into the form its layout blends from. Bytes of each
// 32-bit word in memory order, byte 0 first:
//
//   Argb32, Rgb24, StraightArgb  unchanged: B, G, R, A
//   Rgb565     low 16 bits R5 G6 B5 (top bits of each channel); bits 24-28
//              A >> 3; other bits 0
//   Rgb555     low 16 bits R5 G5 B5; bits 24-28 A >> 3; other bits 0
//   Yuy2, Yv12, I420  per pair of pixels: U, Y1, R1, A1 then V, Y2, R2, A2
//              (a fully transparent pair: 0x80, 0x10 in bytes 0 and 1); a
//              lone last column of an odd-width picture gets its Y only,
//              with 0x80 in byte 0
//   Ayuv32     V, U, Y, A (transparent: 0x80, 0x80, 0x10)
//
// Y, U and V are BT.601 studio range (yuv_tables.h); shifts of signed values
// are arithmetic, and every chroma value is clamped to 0..255.
#pragma once

#include "pictures/picture_buffer.h"

#include <windows.h>

#include <cstdint>

namespace sl {

// The dirty area a drawn area gives in a picture of width x height and this
// layout: widened to even columns (left down, right up) for the YUV 4:2:x
// layouts and to even rows for the 4:2:0 ones, then clipped to the buffer,
// so an odd-sized picture never converts past its last column or row. An
// empty result is (0, 0, 0, 0).
RECT ConvertedAreaFor(int32_t type, const RECT& drawnArea, int width, int height);

// Converts the pixels of area (a result of ConvertedAreaFor for this type)
// in place in the 32-bit rows at bits with pitch bytes between rows. Layouts
// without a conversion (and unknown types) are left alone.
void ConvertPictureArea(int32_t type, uint8_t* bits, int pitch, const RECT& area);

} // namespace sl
