#include "filters/overlay_track_time.h"

#include <cmath>
#include <limits>

namespace sl {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t SaturatingSubtract(int64_t a, int64_t b)
{
    if (b > 0 && a < kMin + b)
        return kMin;
    if (b < 0 && a > kMax + b)
        return kMax;
    return a - b;
}

} // namespace

int64_t TrackSubtitleTimeRt(int64_t baseRt, int delayMs, int numerator, int denominator)
{
    int64_t shifted = SaturatingSubtract(baseRt, static_cast<int64_t>(delayMs) * 10000);
    if (denominator <= 0)
        return shifted;
    // t x N / D = q x N + r x N / D with t = q x D + r: q and r share t's
    // sign, so truncating the sum is truncating its second term, and r x N
    // fits in 64 bits.
    int64_t q = shifted / denominator;
    int64_t r = shifted % denominator;
    int64_t whole;
    if (__builtin_mul_overflow(q, static_cast<int64_t>(numerator), &whole))
        return (q < 0) != (numerator < 0) ? kMin : kMax;
    int64_t part = r * numerator / denominator;
    int64_t sum;
    if (__builtin_add_overflow(whole, part, &sum))
        return whole < 0 ? kMin : kMax;
    return sum;
}

double FrameRateOf(int64_t durationRt, double rate, double previous)
{
    if (durationRt <= 0 || !(rate > 0) || !std::isfinite(rate))
        return previous;
    return 10000000.0 / static_cast<double>(durationRt) / rate;
}

} // namespace sl
