// Conversions between single-precision floats and IEEE 754 binary16 values,
// for the half-float pixel layout. Both round to nearest, ties to even, and
// keep the sign of zeros, infinities and NaNs.
#pragma once

#include <cstdint>

namespace sl {

// The half nearest to *value: above 65504 by at least half a step becomes
// infinity; a quiet NaN becomes 0x7f00, a signalling one 0x7d00 (with the
// sign); magnitudes up to 2^-25 become a signed zero.
uint16_t FloatToHalf(const float* value);

// Stores the exact float value of half in *result.
void HalfToFloat(uint16_t half, float* result);

} // namespace sl
