// The builder operations of the stages that change how samples are stored
// without changing what they mean: byte picking and swapping, palette
// expansion, the RGB repacks, byte/half/float sample types, 4:2:2 and pair
// packing, and the 10-bit V210 layout. Each consumes the top entry (or the
// top three: Y the middle, Cb the top, Cr the bottom) of the builder's
// stack and pushes its outputs; see graph_builder.h for the convention.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/graph/graph_builder.h"

namespace sl {

// out[i] = in[4i + k] / in[2i + k] for i < width; height as given.
void AddPickByteOf4Stage(CConversionGraphBuilder& builder, int32_t k, int32_t width, int32_t height);
void AddPickByteOf2Stage(CConversionGraphBuilder& builder, int32_t k, int32_t width, int32_t height);
// Swaps the bytes of every 16-bit pair in the first n bytes of each row
// (Cb-first and Y-first 4:2:2); an odd last byte is copied.
void AddSwapBytePairsStage(CConversionGraphBuilder& builder, int32_t width, int32_t height, size_t n);

// Palette indices of 1, 2, 4 or 8 bits (most significant first) to 32-bit
// palette entries; the stage receives source plane `plane` and its palette
// on every Convert and refuses the conversion without one.
void AddPalette1Stage(CConversionGraphBuilder& builder, int32_t plane);
void AddPalette2Stage(CConversionGraphBuilder& builder, int32_t plane);
void AddPalette4Stage(CConversionGraphBuilder& builder, int32_t plane);
void AddPalette8Stage(CConversionGraphBuilder& builder, int32_t plane);

// The RGB repacks; fields widen by repeating their top bits and narrow by
// dropping the low ones. Rgb24ToRgb32 makes the fourth byte 255, the other
// 32-bit results 0.
void AddRgb555ToRgb32Stage(CConversionGraphBuilder& builder);
void AddRgb565ToRgb32Stage(CConversionGraphBuilder& builder);
void AddRgb24ToRgb32Stage(CConversionGraphBuilder& builder);
void AddRgb32ToRgb555Stage(CConversionGraphBuilder& builder);
void AddRgb32ToRgb565Stage(CConversionGraphBuilder& builder);
void AddRgb32ToRgb24Stage(CConversionGraphBuilder& builder);
void AddRgb555ToRgb565Stage(CConversionGraphBuilder& builder);
void AddRgb565ToRgb555Stage(CConversionGraphBuilder& builder);

// Sample types (float_samples.h gives the scales).
void AddBytesToFloatStage(CConversionGraphBuilder& builder);
void AddFloatToBytesStage(CConversionGraphBuilder& builder);
void AddHalfToFloatStage(CConversionGraphBuilder& builder);
void AddFloatToHalfStage(CConversionGraphBuilder& builder);
// RGBA floats to bytes B, G, R, 0; alpha is ignored.
void AddRgbaFloatToRgb32Stage(CConversionGraphBuilder& builder);

// Three 8-bit planes (chroma at 4:2:2) to Cb-first or Y-first 4:2:2; an odd
// width's last pair repeats the last luma sample.
void AddPackUyvyStage(CConversionGraphBuilder& builder);
void AddPackYuy2Stage(CConversionGraphBuilder& builder);
// Three 8-bit 4:4:4 planes to Cb, Y, Cr, 0xFF pixels.
void AddPackYuv32Stage(CConversionGraphBuilder& builder);
// The top two entries (Cb below, Cr on top) to one plane of Cb, Cr pairs.
void AddInterleaveChromaStage(CConversionGraphBuilder& builder);

// One V210 row to three float planes (outputs Cr, Y, Cb; chroma half
// width), and back; packed rows are ((w + 47) / 48) x 128 bytes, padding
// zero.
void AddV210UnpackStage(CConversionGraphBuilder& builder);
void AddV210PackStage(CConversionGraphBuilder& builder);

// Bytes of a V210 row of width pixels.
constexpr size_t V210RowBytes(int32_t width) { return static_cast<size_t>((int64_t{width} + 47) / 48) * 128; }

} // namespace sl
