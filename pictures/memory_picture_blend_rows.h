// Row blends of converted memory-picture pixels (memory_picture_convert.h)
// into one row of a target of each layout. A is the transparency byte of a
// source word (0xFF transparent); every 8-bit result saturates to 0..255.
//
// Preconditions shared by all: count or pairs >= 0; source rows are 32-bit
// words, 4-byte aligned; destination rows have no alignment; nothing past
// the given count is read or written.
#pragma once

#include <cstdint>

namespace sl {

// Argb32 (B, G, R, X): skip A = 0xFF; else d = min(255, (d x A >> 8) + s)
// for the three colour bytes and the fourth byte becomes 0.
void BlendRowRgb32(uint8_t* destination, const uint32_t* source, int count);

// Rgb24 (B, G, R): as BlendRowRgb32, three bytes a pixel.
void BlendRowRgb24(uint8_t* destination, const uint32_t* source, int count);

// Rgb565 and Rgb555 (16-bit words): t = bits 24-28 of the source; skip
// t = 31; else each field d becomes min(field maximum, s + d x t / 32). The
// unused top bit of 5-5-5 is kept.
void BlendRowRgb565(uint8_t* destination, const uint32_t* source, int count);
void BlendRowRgb555(uint8_t* destination, const uint32_t* source, int count);

// Ayuv32 (V, U, Y, X): skip A = 0xFF; else each byte d becomes
// (((d - b) x A) >> 8) + s with b = 128 for V and U and 16 for Y, so that a
// nearly transparent pixel keeps the destination's colour; the fourth byte
// becomes 0 (opaque).
void BlendRowAyuv(uint8_t* destination, const uint32_t* source, int count);

// StraightArgb: skip A = 0xFF; else, with v = 256 - A, the word is written
// (not blended) as opacity 255 - A on top and min(255, c x 256 / v) for each
// colour byte c.
void BlendRowStraightArgb(uint8_t* destination, const uint32_t* source, int count);

// The luma plane of Yv12 and I420 (one byte a pixel): skip A = 0xFF; else
// y = ((A x (y - 16)) >> 8) + Y, Y the source's byte 1.
void BlendRowLuma(uint8_t* destination, const uint32_t* source, int count);

// One chroma row of Yv12 and I420 from two source rows: for each pair of
// columns, F = (sum of the four transparency bytes) >> 2; when F < 255,
// u = ((F x (u - 128)) >> 8) + ((U0 + U1) >> 1), U0 and U1 byte 0 of the
// pair's first pixel in the two rows, and v likewise from the second pixel.
// sourceTop and sourceBottom hold 2 x pairs words.
void BlendRowChroma(uint8_t* destinationU, uint8_t* destinationV, const uint32_t* sourceTop,
                    const uint32_t* sourceBottom, int pairs);

// Yuy2: one 4-byte destination group (Y0, U, Y1, V) per pair of source
// words (pixel 1: U, Y1, R1, A1; pixel 2: V, Y2, R2, A2). Skip when
// (A1 + A2) / 2 reaches 255; else with a = (A1 + A2) >> 1:
//   Y0 = (((Y0 - 16) x (A1 >> 1)) >> 7) + Y1src
//   U  = (((U - 128) x (a >> 1)) >> 7) + Usrc
//   Y1 = (((Y1 - 16) x (A2 >> 1)) >> 7) + Y2src
//   V  = (((V - 128) x (a >> 1)) >> 7) + Vsrc
// each saturated to 0..255 (the products fit 16 bits, so the 16-bit SIMD
// twins give the same bytes). source holds 2 x pairs words, destination
// 4 x pairs bytes.
using BlendRowPacked422Fn = void (*)(uint8_t* destination, const uint32_t* source, int pairs);
void BlendRowPacked422(uint8_t* destination, const uint32_t* source, int pairs);
void BlendRowPacked422Mmx(uint8_t* destination, const uint32_t* source, int pairs);
void BlendRowPacked422Sse2(uint8_t* destination, const uint32_t* source, int pairs);

// The lone last pixel of an odd-width Yuy2 area: its luma only (bytes 0 of
// the group), as Y0 above with A1 its own transparency; the group's chroma
// and second luma belong to a pixel outside the area and are left alone.
void BlendLonePacked422(uint8_t* destination, const uint32_t* source);

// The 4:2:2 row blend for simdFlags (g_simdFlags bits): SSE2, else MMX,
// else the plain reference.
BlendRowPacked422Fn PickBlendRowPacked422(uint8_t simdFlags);

} // namespace sl
