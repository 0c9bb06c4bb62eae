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

// a x b / c with Win32 MulDiv's rounding (to nearest, halves away from zero)
// over 64 bits, saturated to the int32 range where MulDiv would report an
// overflow as -1; 0 when c is 0.
constexpr int32_t MulDivSaturated(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return 0;
    const int64_t product = int64_t{a} * b;
    const bool negative = (product < 0) != (c < 0);
    const uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    const uint64_t divisor = c < 0 ? 0 - static_cast<uint64_t>(int64_t{c}) : static_cast<uint64_t>(c);
    const uint64_t quotient = (magnitude + divisor / 2) / divisor; // below 2^62 + 1: fits int64
    return SaturateToInt32(negative ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient));
}

} // namespace sl
