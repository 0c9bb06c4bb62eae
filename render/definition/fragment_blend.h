// The row kernels that blend one coverage plane of fragment cells in one
// colour into 32-bit picture pixels: the plain reference and its SSE2 twin,
// which gives the same bytes.
//
// Per pixel, with coverage c (0..64) and colour opacity o (colour >> 24):
//   a = (c * o) >> 6;
//   a = 0 leaves the pixel as it is;
//   blue, green, red: d = (d * (255 - a) + colour * a) >> 8;
//   transparency:     T = (T * (255 - a)) >> 8.
// Pixels keep the picture convention: premultiplied colour, inverted alpha
// byte. Every intermediate stays below 2^16 (255 * (255 - a) + 255 * a), which
// the SSE2 kernel relies on.
#pragma once

#include <cstdint>

namespace sl {

// count > 0 pixels; cells points at the first cell (4 bytes each, coverage of
// plane 0..2 at byte plane), pixels at the first target pixel; both rows hold
// count * 4 bytes and are read no further. No alignment.
using FragmentBlendRowKernel = void (*)(const uint8_t* cells, int32_t plane, uint8_t* pixels, int32_t count,
                                        uint32_t color);

void BlendFragmentRow(const uint8_t* cells, int32_t plane, uint8_t* pixels, int32_t count, uint32_t color);
void BlendFragmentRowSse2(const uint8_t* cells, int32_t plane, uint8_t* pixels, int32_t count, uint32_t color);

// The kernel for the current g_simdFlags.
FragmentBlendRowKernel CurrentFragmentBlendRowKernel();

} // namespace sl
