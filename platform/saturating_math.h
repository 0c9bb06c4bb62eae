// Integer conversions and sums that stop at the ends of their type instead of
// wrapping. Positions, sizes and times come from files and may be anything;
// a wrapped value would move a cue or a picture somewhere absurd, where a
// saturated one only pins it at the edge.
#pragma once

#include <algorithm>
#include <cstdint>

namespace sl {

// value cut to the int32 range.
constexpr int32_t SaturateToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// a + b in 32 bits, held at INT32_MIN or INT32_MAX when it leaves the range.
constexpr int32_t SaturatingAdd32(int32_t a, int64_t b) { return SaturateToInt32(int64_t{a} + b); }

// a + b, held at INT64_MIN or INT64_MAX when the sum overflows.
constexpr int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace sl
