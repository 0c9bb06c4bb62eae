// The SSE2 twins of the coverage row kernel: eight counters per step, summed
// in the vector by three shifted adds plus the carry of the vectors before;
// the remainder of the row through the plain kernel, so every byte equals
// the plain kernel's. Compiled for plain i686 with SSE2 enabled per function;
// called only through CurrentCoverageRowKernel when g_simdFlags has kSimdSse2.
#include "render/raster/coverage_fill.h"

#include <emmintrin.h>

#define SL_SSE2 __attribute__((target("sse2")))
// Kernel entry points realign the stack: callers may hold only 4 bytes of
// alignment and the kernels spill vectors.
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

// pixels: the fill byte of the first pixel, 16 bytes = 8 pixels per step;
// the sums go into byte kPlane of each pixel (16-bit lanes, so a byte add
// with the other byte of each lane zero touches only the plane byte).
template <int kPlane>
SL_SSE2 void AddCoverageRowSse2(uint16_t* counters, uint8_t* pixels, int32_t count)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero; // the running sum so far, in every lane
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(counters + i);
        __m128i sums = _mm_loadu_si128(at);
        // Nothing gathered here and nothing running: the pixels keep their
        // bytes and the counters are zero already.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(sums, carry), zero)) == 0xFFFF)
            continue;
        sums = _mm_add_epi16(sums, _mm_slli_si128(sums, 2));
        sums = _mm_add_epi16(sums, _mm_slli_si128(sums, 4));
        sums = _mm_add_epi16(sums, _mm_slli_si128(sums, 8));
        sums = _mm_add_epi16(sums, carry);
        carry = _mm_shufflehi_epi16(sums, 0xFF);
        carry = _mm_unpackhi_epi64(carry, carry);
        _mm_storeu_si128(at, zero);
        __m128i* line = reinterpret_cast<__m128i*>(pixels + 2 * i);
        const __m128i add = kPlane == 0 ? _mm_and_si128(sums, lowBytes) : _mm_slli_epi16(sums, 8);
        _mm_storeu_si128(line, _mm_add_epi8(_mm_loadu_si128(line), add));
    }
    if (i == count)
        return;
    // The plain kernel carries no sum in: the one running so far goes into
    // the first remaining counter.
    counters[i] = static_cast<uint16_t>(counters[i] + _mm_cvtsi128_si32(carry));
    AddCoverageRow(counters + i, pixels + 2 * i + kPlane, count - i);
}

} // namespace

SL_SSE2_ENTRY void PrefetchCoverageRowSse2(const uint8_t* pixels, int32_t count)
{
    // 64-byte lines of 32 pixels; the last pixel's line besides, as the
    // steps start at the first pixel. PREFETCHT0 written out: for this plain
    // i686 target the compiler drops _mm_prefetch.
    for (int32_t x = 0; x < count; x += 32)
        __asm__ volatile("prefetcht0 %0" : : "m"(pixels[2 * x]));
    __asm__ volatile("prefetcht0 %0" : : "m"(pixels[2 * (count - 1)]));
}

SL_SSE2_ENTRY void AddCoverageRowPlane0Sse2(uint16_t* counters, uint8_t* pixels, int32_t count)
{
    AddCoverageRowSse2<0>(counters, pixels, count);
}

SL_SSE2_ENTRY void AddCoverageRowPlane1Sse2(uint16_t* counters, uint8_t* pixels, int32_t count)
{
    AddCoverageRowSse2<1>(counters, pixels - 1, count);
}

} // namespace sl
