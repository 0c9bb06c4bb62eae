#include "convert/half_float.h"

#include <cstring>

namespace sl {

uint16_t FloatToHalf(const float* value)
{
    uint32_t bits;
    memcpy(&bits, value, sizeof bits);
    uint32_t a = bits & 0x7fffffffu;
    uint16_t s = static_cast<uint16_t>((bits >> 16) & 0x8000u);

    if (a > 0x7f800000u) // NaN: keep whether it was quiet
        return static_cast<uint16_t>(s | ((a & 0x00400000u) ? 0x7f00u : 0x7d00u));
    if (a > 0x47800000u) // beyond 65536: past any rounding to the largest half
        return static_cast<uint16_t>(s | 0x7c00u);
    // Up to 2^-25, half of the smallest denormal: rounds (ties to even) to 0.
    // Anything above it rounds to 0x0001 or more in the denormal branch.
    if (a <= 0x33000000u)
        return s;
    if (a >= 0x38800000u) {
        // Normal half: rebias the exponent by 112 and round the 13 dropped
        // bits; a mantissa overflow carries into the exponent (65520 -> inf).
        uint32_t rounded = a + 0xfffu + ((a >> 13) & 1u) - 0x38000000u;
        return static_cast<uint16_t>(s + (rounded >> 13));
    }
    // Denormal half: bring the significand to the exponent of 2^-14, keeping
    // every bit shifted out as a sticky bit below the halfway point.
    uint32_t exponent = a >> 23;
    uint32_t significand = (a & 0x007fffffu) | 0x00800000u;
    uint32_t shift = 113 - exponent; // 1..11 for the exponents that reach here
    uint32_t sticky = (significand & ((1u << shift) - 1)) ? 1u : 0u;
    significand >>= shift;
    uint32_t roundBit = ((significand >> 13) & 1u) | sticky;
    return static_cast<uint16_t>(s + ((significand + 0xfffu + roundBit) >> 13));
}

void HalfToFloat(uint16_t half, float* result)
{
    uint32_t h = half & 0x7fffu;
    uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    uint32_t bits;
    if (h >= 0x7c00u) {
        bits = (h + 0x38000u) << 13; // all-ones exponent, mantissa kept
    } else if (h >= 0x400u) {
        bits = (h + 0x1c000u) << 13; // exponent rebiased by 112
    } else if (h == 0) {
        bits = 0;
    } else {
        // Normalise the denormal: each doubling lowers the exponent by one;
        // bit 23 of m then adds the last increment of the exponent field.
        uint32_t m = (h & 0x3ffu) << 13;
        uint32_t exponentField = 0x38000000u;
        while (!(m & 0x00800000u)) {
            m <<= 1;
            exponentField -= 0x00800000u;
        }
        bits = m + exponentField;
    }
    bits |= sign;
    memcpy(result, &bits, sizeof bits);
}

} // namespace sl
