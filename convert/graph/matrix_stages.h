// The stages that change what samples mean: 32-bit RGB to the two limited-
// range YCbCr families (7: BT.601, 8: BT.709) and back, float YCbCr planes
// to RGBA floats, and conversion between the two families. Each builder
// operation consumes its inputs from the top of the builder's stack and
// pushes its outputs in the stack convention (three planes: Cr, Y, Cb from
// the bottom).
#pragma once

#include <cstdint>

namespace sl {

class CConversionGraphBuilder;

// Top entry 32-bit RGB (B, G, R, X) -> three 8-bit 4:4:4 planes.
void AddRgb32ToFamily7Stage(CConversionGraphBuilder& builder);
void AddRgb32ToFamily8Stage(CConversionGraphBuilder& builder);
// Three 8-bit 4:4:4 planes -> 32-bit RGB with byte 3 = 0xFF.
void AddFamily7ToRgb32Stage(CConversionGraphBuilder& builder);
void AddFamily8ToRgb32Stage(CConversionGraphBuilder& builder);
// Three float planes -> RGBA floats (A = 1.0).
void AddFamily7FloatToRgbaStage(CConversionGraphBuilder& builder);
void AddFamily8FloatToRgbaStage(CConversionGraphBuilder& builder);
// Three 4:4:4 planes of one family -> the other family, 8-bit or float by
// the bottom entry's layout; the 8-bit results saturate to 0..255.
void AddFamily7To8Stage(CConversionGraphBuilder& builder);
void AddFamily8To7Stage(CConversionGraphBuilder& builder);

// The per-pixel arithmetic, for the stages and their tests.
struct YccBytes {
    uint8_t y, cb, cr;
};
// From bytes B, G, R, in 16-bit fixed point.
YccBytes Rgb32ToYcc(int family, const uint8_t* bgr);
// 32-bit pixel B, G, R, 0xFF.
uint32_t YccToRgb32(int family, int y, int cb, int cr);
// Family 7 -> 8 (toFamily 8) or 8 -> 7 (toFamily 7), 8-bit, saturated.
YccBytes ChangeYccFamily(int toFamily, int y, int cb, int cr);

// The SSE2 form of 32-bit RGB to BT.601 planes (needs SSE2), four pixels per
// step in 15-bit fixed point, within one code value of Rgb32ToYcc; and its
// arithmetic for pixels from .. count - 1, which it finishes a row with.
void Rgb32RowToFamily7Sse2(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* bgrx, int count);
void Rgb32RowToFamily7Fixed15(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* bgrx, int from, int count);

} // namespace sl
