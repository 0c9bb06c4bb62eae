// How a resampling stage maps its outputs onto the input: a 16.16 start and
// step, and the outputs split into runs by how their taps meet the input's
// edges, so that only the edge runs need padded input. All arithmetic is
// 64-bit: W x 65536 overflows 32 bits from a width of 32768 on.
#pragma once

#include <cstdint>

namespace sl {

struct ResamplePositions {
    int32_t count = 0;  // outputs
    int64_t start = 0;  // 16.16 position of the first tap of output `before`
    int32_t step = 0;   // 16.16
    // Runs in output order; they sum to count.
    int32_t before = 0;       // every tap on or left of input sample 0
    int32_t leftPartial = 0;  // some taps left of sample 0
    int32_t inside = 0;       // every tap within the input
    int32_t rightPartial = 0; // some taps right of the last sample
    int32_t after = 0;        // every tap on or right of the last sample
    int32_t bothEdges = 0;    // instead of the three middle runs when the input is narrower than the taps

    // Outputs that are filtered (neither copies of the first nor of the last sample).
    int32_t Filtered() const { return leftPartial + inside + rightPartial + bothEdges; }
};

// The runs of count outputs whose first tap starts at start (16.16, output 0)
// and advances by step (> 0) over an input of inputSize (> 0) samples, with
// taps taps.
ResamplePositions SetUpResamplePositions(int32_t count, int64_t start, int32_t inputSize, int32_t taps, int32_t step);

// The 16.16 value of v, truncated toward zero.
int32_t ToFixed16(double v);

} // namespace sl
