// The SSE2 twin of GrowChainRow: four chain rows per step. SSE2 has no
// unsigned 32-bit min or max, so the signed compare stands in for them; the
// biased span x values and their grown ends lie far inside 0 .. 2^31 (see
// span_chains.h), where both orders agree. Compiled for plain i686 with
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

// min(starts[t] - grow[t]) and max(ends[t] + grow[t]) over t < count.
SL_SSE2 inline void ReduceGrown(const uint32_t* starts, const uint32_t* ends, const uint32_t* grow, size_t count,
                                uint32_t& left, uint32_t& right)
{
    if (count < 4) {
        uint32_t low = starts[0] - grow[0];
        uint32_t high = ends[0] + grow[0];
        for (size_t t = 1; t < count; ++t) {
            low = std::min(low, starts[t] - grow[t]);
            high = std::max(high, ends[t] + grow[t]);
        }
        left = low;
        right = high;
        return;
    }
    __m128i g = Load(grow);
    __m128i low = _mm_sub_epi32(Load(starts), g);
    __m128i high = _mm_add_epi32(Load(ends), g);
    // The last rows as one more vector that ends at count: rows read twice
    // do not change a min or a max.
    for (size_t t = 4; t < count; t += 4) {
        const size_t at = t + 4 <= count ? t : count - 4;
        g = Load(grow + at);
        const __m128i a = _mm_sub_epi32(Load(starts + at), g);
        const __m128i b = _mm_add_epi32(Load(ends + at), g);
        low = Select(_mm_cmpgt_epi32(low, a), a, low);
        high = Select(_mm_cmpgt_epi32(b, high), b, high);
    }
    // Fold the four lanes.
    __m128i other = _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2));
    low = Select(_mm_cmpgt_epi32(low, other), other, low);
    other = _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1));
    low = Select(_mm_cmpgt_epi32(low, other), other, low);
    other = _mm_shuffle_epi32(high, _MM_SHUFFLE(1, 0, 3, 2));
    high = Select(_mm_cmpgt_epi32(other, high), other, high);
    other = _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1));
    high = Select(_mm_cmpgt_epi32(other, high), other, high);
    left = static_cast<uint32_t>(_mm_cvtsi128_si32(low));
    right = static_cast<uint32_t>(_mm_cvtsi128_si32(high));
}

} // namespace

SL_SSE2_ENTRY size_t GrowChainRowSse2(const SpanChains& chains, ChainInterval* row, size_t count, int64_t out,
                                      int32_t reach, const uint32_t* halfWidth)
{
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
        ChainReach r;
        if (!ReachOfChain(chains.chains[row[k].chain], out, reach, r))
            continue; // ended above: later rows reach it no more
        uint32_t left, right;
        ReduceGrown(&chains.starts[r.at], &chains.ends[r.at], halfWidth + r.growAt, r.count, left, right);
        row[kept++] = {left, right, row[k].chain};
    }
    return kept;
}

} // namespace sl
