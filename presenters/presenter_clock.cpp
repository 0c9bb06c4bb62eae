/*
 * Turns a performance-counter reading into 100-ns units with integer arithmetic.
 * GetCurrentTime100ns reads the counter, or the multimedia timer when either counter call fails,
 * and Time100nsFromCounter scales the reading through MulDivU64's 128-bit product.
 */
#include "presenters/presenter_clock.h"

#include <windows.h>
#include <mmsystem.h>

namespace sl {

namespace {
constexpr uint64_t kUnitsPerSecond = 10000000;
constexpr uint64_t kUnitsPerMs = 10000;
} // namespace

uint64_t MulDivU64(uint64_t a, uint64_t b, uint64_t c)
{
    if (c == 0)
        return UINT64_MAX;
    // The 128-bit product hi:lo from 32-bit halves.
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t p0 = aLow * bLow, p1 = aLow * bHigh, p2 = aHigh * bLow, p3 = aHigh * bHigh;
    // Three terms below 2^32 cannot overflow 64 bits; what exceeds 32 bits here is the carry into
    // high.
    const uint64_t middle = (p0 >> 32) + (p1 & 0xFFFFFFFFu) + (p2 & 0xFFFFFFFFu);
    const uint64_t low = (p0 & 0xFFFFFFFFu) | (middle << 32);
    const uint64_t high = p3 + (p1 >> 32) + (p2 >> 32) + (middle >> 32);
    if (high >= c)
        return UINT64_MAX;
    // Long division one bit at a time; the remainder stays below c, and a
    // bit shifted out of its top means it certainly exceeds c.
    uint64_t remainder = high;
    uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((low >> bit) & 1);
        if (carry || remainder >= c) {
            // After a carry the true remainder is 2^64 larger than the variable, and the unsigned
            // wrap of this subtraction still gives the right difference.
            remainder -= c;
            quotient |= uint64_t(1) << bit;
        }
    }
    return quotient;
}

uint64_t Time100nsFromCounter(uint64_t counter, uint64_t frequency, uint32_t timerMs)
{
    // At 10 MHz, counter x 10,000,000 outgrows 64 bits after about 51 hours, hence the wide
    // product.
    if (frequency != 0)
        return MulDivU64(counter, kUnitsPerSecond, frequency);
    return uint64_t(timerMs) * kUnitsPerMs;
}

uint64_t GetCurrentTime100ns()
{
    LARGE_INTEGER frequency = {}, counter = {};
    if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&counter))
        frequency.QuadPart = 0;
    const uint32_t timerMs = frequency.QuadPart != 0 ? 0 : timeGetTime();
    return Time100nsFromCounter(static_cast<uint64_t>(counter.QuadPart),
                                static_cast<uint64_t>(frequency.QuadPart), timerMs);
}

} // namespace sl
