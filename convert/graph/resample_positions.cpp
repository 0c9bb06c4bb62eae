/*
 * Splits the outputs of a resampling pass into consecutive runs by where their taps fall on the
 * input, so that callers can copy, pad or filter directly run by run.
 */
#include "convert/graph/resample_positions.h"

#include <algorithm>

namespace sl {

int32_t ToFixed16(double v) { return static_cast<int32_t>(v * 65536.0); }

ResamplePositions SetUpResamplePositions(int32_t count, int64_t start, int32_t inputSize, int32_t taps, int32_t step)
{
    const int64_t one = 65536;
    const int64_t d = step;
    const int64_t base = d - start - 1;
    // The first output whose first tap reaches past each edge position, by
    // ceil((edge - start) / step) written as a truncating division.
    int64_t bounds[4] = {
        (base - (taps - 2) * one) / d,
        base / d,
        (base - (taps - 1) * one + inputSize * one) / d,
        (base + (inputSize - 1) * one) / d,
    };
    // Negative quotients, where truncation is no ceiling, rise to 0 here, and the ordering keeps
    // every run from going negative. For 8 outputs, start -16384, step 32768, 4 samples and 2 taps
    // the bounds are 1, 1, 7, 7: one copy, six inside, one copy.
    int64_t previous = 0;
    for (int64_t& bound : bounds) {
        bound = std::clamp<int64_t>(bound, previous, count);
        previous = bound;
    }
    ResamplePositions p;
    p.count = count;
    p.step = step;
    p.before = static_cast<int32_t>(bounds[0]);
    p.leftPartial = static_cast<int32_t>(bounds[1] - bounds[0]);
    p.inside = static_cast<int32_t>(bounds[2] - bounds[1]);
    p.rightPartial = static_cast<int32_t>(bounds[3] - bounds[2]);
    p.after = static_cast<int32_t>(count - bounds[3]);
    p.start = start + d * bounds[0];
    // One output may now cross both edges, so the partial runs merge.
    if (p.inside == 0 && taps > inputSize) {
        p.bothEdges = p.leftPartial + p.rightPartial;
        p.leftPartial = p.rightPartial = 0;
    }
    return p;
}

} // namespace sl
