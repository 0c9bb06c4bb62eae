// The presenters' clock: 100-ns units since an arbitrary start, from the
// performance counter, or from the multimedia timer on a machine without
// one.
#pragma once

#include <cstdint>

namespace sl {

uint64_t GetCurrentTime100ns();

// The clock value for a counter reading at frequency (counts per second),
// or for timer milliseconds when frequency is 0.
uint64_t Time100nsFromCounter(uint64_t counter, uint64_t frequency, uint32_t timerMs);

// a x b / c with a 128-bit product, truncating; saturates at UINT64_MAX
// when the quotient does not fit, and when c is 0.
uint64_t MulDivU64(uint64_t a, uint64_t b, uint64_t c);

} // namespace sl
