// The SSE2 twin of ReduceGrownChain: four chain rows per step. SSE2 has no
// unsigned 32-bit min or max, so the signed compare stands in for them; the
// biased span x values and their grown ends lie far inside 0 .. 2^31 (see
// ReduceGrownChain), where both orders agree. Compiled for plain i686 with
// SSE2 enabled per function; called only when g_simdFlags has kSimdSse2.
#include "render/raster/span_chains.h"

#include <emmintrin.h>

#include <algorithm>

#define SL_SSE2 __attribute__((target("sse2")))
// Entry points realign the stack: callers may hold only 4 bytes of alignment.
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

SL_SSE2 inline __m128i Load(const uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

SL_SSE2 inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

SL_SSE2 inline uint32_t Lane(__m128i v, int lane)
{
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[lane];
}

} // namespace

SL_SSE2_ENTRY void ReduceGrownChainSse2(const uint32_t* starts, const uint32_t* ends, const uint32_t* grow,
                                        size_t count, uint32_t& left, uint32_t& right)
{
    __m128i low = _mm_sub_epi32(Load(starts), Load(grow));
    __m128i high = _mm_add_epi32(Load(ends), Load(grow));
    size_t t = 4;
    for (; t + 4 <= count; t += 4) {
        const __m128i g = Load(grow + t);
        const __m128i a = _mm_sub_epi32(Load(starts + t), g);
        const __m128i b = _mm_add_epi32(Load(ends + t), g);
        low = Select(_mm_cmpgt_epi32(low, a), a, low);
        high = Select(_mm_cmpgt_epi32(b, high), b, high);
    }
    // The last rows as one more vector that ends at count; rows read twice
    // do not change a min or a max.
    if (t < count) {
        const size_t last = count - 4;
        const __m128i g = Load(grow + last);
        const __m128i a = _mm_sub_epi32(Load(starts + last), g);
        const __m128i b = _mm_add_epi32(Load(ends + last), g);
        low = Select(_mm_cmpgt_epi32(low, a), a, low);
        high = Select(_mm_cmpgt_epi32(b, high), b, high);
    }
    // Fold the four lanes.
    const __m128i low2 = _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2));
    low = Select(_mm_cmpgt_epi32(low, low2), low2, low);
    const __m128i high2 = _mm_shuffle_epi32(high, _MM_SHUFFLE(1, 0, 3, 2));
    high = Select(_mm_cmpgt_epi32(high2, high), high2, high);
    left = std::min(Lane(low, 0), Lane(low, 1));
    right = std::max(Lane(high, 0), Lane(high, 1));
}

} // namespace sl
