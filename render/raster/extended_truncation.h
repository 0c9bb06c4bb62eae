// Conversions of x87 extended values (long double on i686) for the outline
// arithmetic: the point transform and the curve flattening compute in the
// FPU's own precision and round to double only where they store a value, so
// that the same points come out whichever registers the compiler picks.
//
// A plain truncating conversion makes GCC switch the FPU control word to
// round-toward-zero and back around every FISTP; FISTTP (SSE3) truncates
// without touching it. Both give the same integer for every value, and the
// x87's integer indefinite (INT32_MIN) for NaN and values outside int32.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/cpu_features.h"
#include "platform/simd_flags.h"

namespace sl {

// Whether FISTTP may be used: the processor has SSE3 and the SIMD paths are
// on (tests set g_simdFlags to 0 to run the plain conversion). Read it once
// per outline, not per point.
inline bool CanTruncateWithFisttp() { return (g_simdFlags & kSimdSse2) != 0 && (g_cpuFeatures & kCpuSse3) != 0; }

// v truncated toward zero; INT32_MIN when it is NaN or outside int32.
inline int32_t TruncateExtended(long double v, bool fisttp)
{
#if defined(__i386__)
    if (fisttp) {
        int32_t result;
        __asm__("fisttpl %0" : "=m"(result) : "t"(v) : "st");
        return result;
    }
#endif
    return static_cast<int32_t>(v);
}

// v truncated toward zero, saturated to int32; NaN gives 0.
inline int32_t TruncateExtendedSaturated(long double v, bool fisttp)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0L)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0L)
        return std::numeric_limits<int32_t>::min();
    return TruncateExtended(v, fisttp);
}

// v rounded to double through memory, as a store of a double variable rounds
// it: the compiler may otherwise keep the extended value in a register.
inline double RoundToDouble(long double v)
{
    volatile double stored = static_cast<double>(v);
    return stored;
}

} // namespace sl
