// FloatingPointControl: a thread's x87 control word (precision, rounding,
// exception masks) and, where the processor has SSE, its MXCSR. Results of
// floating-point code depend on them to the last bit, and threads start
// with different ones (under Wine a CreateThread thread computes in 53-bit
// precision, a C++ std::thread in 64-bit), so a thread that works for
// another takes the other's settings first.
#pragma once

#include <cstdint>

#include "platform/simd_flags.h"

namespace sl {

struct FloatingPointControl {
    uint16_t x87 = 0;
    uint32_t sse = 0;
    bool hasSse = false;
};

inline FloatingPointControl ReadFloatingPointControl()
{
    FloatingPointControl control;
    __asm__ __volatile__("fnstcw %0" : "=m"(control.x87));
    // SSE2 implies SSE: the flag is set only when the processor has it.
    if (g_simdFlags & kSimdSse2) {
        __asm__ __volatile__("stmxcsr %0" : "=m"(control.sse));
        control.hasSse = true;
    }
    return control;
}

// The MXCSR bits that decide how results are computed (rounding, flush to
// zero, masks), 0 without SSE: the low six are exception flags that every
// inexact result sets, and they change nothing that is computed. For keys of
// values that depend on the settings.
inline uint32_t MxcsrSettingsOf(const FloatingPointControl& control)
{
    constexpr uint32_t kMxcsrExceptionFlags = 0x3F;
    return control.hasSse ? control.sse & ~kMxcsrExceptionFlags : 0;
}

inline void ApplyFloatingPointControl(const FloatingPointControl& control)
{
    __asm__ __volatile__("fldcw %0" : : "m"(control.x87));
    if (control.hasSse)
        __asm__ __volatile__("ldmxcsr %0" : : "m"(control.sse));
}

} // namespace sl
