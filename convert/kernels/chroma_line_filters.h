// The chroma line filters: one-row up- and down-samplers, quarter-sample
// siting shifts and multi-row blends, used to change chroma resolution and
// siting. Bytes in, bytes out; every result is rounded as its formula says.
//
// In the horizontal filters a sample outside the row is replaced by the
// nearest edge sample, and no filter reads past the inputs its count implies
// or writes past its outputs. Counts are at least 1.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"

namespace sl {

// Horizontal filters.
// out[2i] = in[i], out[2i + 1] = (in[i] + in[i + 1] + 1) >> 1; the last one or
// two outputs repeat the last input. Reads (outCount + 1) / 2 inputs.
void UpsampleRow2x(uint8_t* out, const uint8_t* in, int outCount);
// For chroma centred between its two luma samples: out[0] = in[0], then per
// neighbour pair a, b: (3a + b + 2) >> 2, (a + 3b + 2) >> 2; an even count
// ends with the last input. Reads (outCount + 1) / 2 inputs.
void UpsampleRow2xCentred(uint8_t* out, const uint8_t* in, int outCount);
// Per neighbour pair a, b: a, (3a + b + 2) >> 2, (a + b + 1) >> 1,
// (a + 3b + 2) >> 2; the tail repeats the last input. Reads
// (outCount + 3) / 4 inputs.
void UpsampleRow4x(uint8_t* out, const uint8_t* in, int outCount);
// Co-sited: out[k] = (in[2k - 1] + 2 in[2k] + in[2k + 1] + 2) >> 2;
// (inCount + 1) / 2 outputs.
void DownsampleRow2x(uint8_t* out, const uint8_t* in, int inCount);
// Centred: out[k] = (in[2k - 1] + 3 in[2k] + 3 in[2k + 1] + in[2k + 2] + 4) >> 3.
void DownsampleRow2xCentred(uint8_t* out, const uint8_t* in, int inCount);
// out[k] = (in[4k - 2] + 4 in[4k - 1] + 6 in[4k] + 4 in[4k + 1] + in[4k + 2] + 8) >> 4;
// (inCount + 3) / 4 outputs.
void DownsampleRow4x(uint8_t* out, const uint8_t* in, int inCount);
// Co-sited to centred: out[i] = (3 in[i] + in[i + 1] + 2) >> 2, the last copied.
void ShiftRowQuarterBack(uint8_t* out, const uint8_t* in, int count);
// Centred to co-sited: out[0] = in[0], out[i] = (3 in[i] + in[i - 1] + 2) >> 2.
void ShiftRowQuarterForward(uint8_t* out, const uint8_t* in, int count);

// Row blends; rows are combined oldest first. The phase byte of the two-row
// blends is the phase in eighths of a row shifted left by 5 (2/8 is 0x40).
// (a + b + 1) >> 1.
void AverageRows(uint8_t* out, const uint8_t* const rows[2], int count);
// phase & 0x80: (a + 3b + 2) >> 2, else (3a + b + 2) >> 2.
void BlendRowsQuarter(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase);
// By phase >> 6: (7a + b + 4) >> 3, (5a + 3b + 4) >> 3, (3a + 5b + 4) >> 3,
// (a + 7b + 4) >> 3.
void BlendRowsEighths(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase);
// (r0 + 3 r1 + 3 r2 + r3 + 4) >> 3.
void FilterRows4Tap(uint8_t* out, const uint8_t* const rows[4], int count);
// (r0 + 7 r1 + 21 r2 + 35 r3 + 35 r4 + 21 r5 + 7 r6 + r7 + 64) >> 7.
void FilterRows8Tap(uint8_t* out, const uint8_t* const rows[8], int count);

// Integer-SSE twins (need MMX and integer SSE): the same arguments and
// exactly the same bytes; the bulk in 8-byte blocks of byte averages, the
// rest by the formulas. They leave the MMX state in use (EndSimd after).
void UpsampleRow2xSse(uint8_t* out, const uint8_t* in, int outCount);
void UpsampleRow4xSse(uint8_t* out, const uint8_t* in, int outCount);
void BlendRowsQuarterSse(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase);
// Picks BlendRows7To1Sse or BlendRows5To3Sse and the row order by phase.
void BlendRowsEighthsSse(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase);
// (7a + b + 4) >> 3 and (5a + 3b + 4) >> 3 of rows a and b.
void BlendRows7To1Sse(uint8_t* out, const uint8_t* a, const uint8_t* b, int count);
void BlendRows5To3Sse(uint8_t* out, const uint8_t* a, const uint8_t* b, int count);

// SSE2 twins of the two filters the 4:2:0 frames run on every row (need
// SSE2): the same bytes, 16 per step.
void UpsampleRow2xSse2(uint8_t* out, const uint8_t* in, int outCount);
void BlendRowsQuarterSse2(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase);

// Which twins a conversion runs, from the active feature word: with MMX and
// integer SSE, the integer-SSE twins, and the SSE2 ones too when SSE2 is
// active; else the plain filters. All give the same bytes.
enum class FilterPath { Plain, IntegerSse, Sse2 };
FilterPath FilterPathFor(CpuFeatureFlags features);
// BlendRowsQuarter or its twin for the path.
void (*BlendRowsQuarterFor(FilterPath path))(uint8_t*, const uint8_t* const[2], int, uint8_t);

// The horizontal step between two chroma layouts, given each side's
// horizontal shift (0 full width, 1 half, 2 quarter) and whether its chroma
// is centred between luma samples (only meaningful at shift 1). Every filter
// is called as (out, in, inCount, outCount); a null filter means the row is
// used as it is.
using ChromaRowFilter = void (*)(uint8_t* out, const uint8_t* in, int inCount, int outCount);
struct ChromaRowSiting {
    int hShift;
    bool centred;
};
// path picks the twins of the upsamplers. Pairs with no filter of their own
// take the nearest one by shift difference.
ChromaRowFilter ChooseChromaRowFilter(ChromaRowSiting from, ChromaRowSiting to, FilterPath path);

} // namespace sl
