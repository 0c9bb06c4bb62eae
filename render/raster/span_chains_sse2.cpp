// The SSE2 twin of GrowChainRow. Where the shape's narrow rows are filled
// (nearly always: any shape narrower than about 8,000 pixels), eight chain
// rows per step as 16-bit offsets, with SSE2's signed 16-bit min and max;
// otherwise four per step on the biased 32-bit values. SSE2 has no 32-bit
// min or max, so a signed compare and a select stand in for them; the biased
// span x values and their grown ends lie far inside 0 .. 2^31 (see
// span_chains.h), where signed and unsigned order agree. Compiled for plain
// i686 with SSE2 enabled per function; called only when g_simdFlags has
// kSimdSse2.
#include "render/raster/span_chains.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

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

// Row k of kPastCount (k from 1 to 7, the rows of a short window): lanes
// below k hold INT16_MIN and the others INT16_MAX. A max with it lifts the
// lanes past the count to a value no min takes; its complement (INT16_MIN
// where it holds INT16_MAX) does the same for a max.
struct PastCountLanes {
    alignas(16) int16_t lanes[8][8];
};

constexpr PastCountLanes MakePastCountLanes()
{
    PastCountLanes table{};
    for (int k = 0; k < 8; ++k) {
        for (int lane = 0; lane < 8; ++lane)
            table.lanes[k][lane] = lane < k ? INT16_MIN : INT16_MAX;
    }
    return table;
}

constexpr PastCountLanes kPastCount = MakePastCountLanes();

SL_SSE2 inline __m128i Load(const int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The smallest of the eight signed 16-bit lanes, then the largest.
SL_SSE2 inline int32_t FoldMin16(__m128i v)
{
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_epi16(v, _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<int16_t>(_mm_cvtsi128_si32(v));
}

SL_SSE2 inline int32_t FoldMax16(__m128i v)
{
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_max_epi16(v, _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<int16_t>(_mm_cvtsi128_si32(v));
}

// ReduceGrown on the narrow rows, eight rows per step. From eight rows on,
// the last rows are one more vector that ends at count (rows read twice do
// not change a min or a max); fewer rows are one vector that reads past the
// count (into the padding, at worst), with those lanes lifted out of the min
// and the max. No sum wraps: the narrow range holds every grown x.
SL_SSE2 inline void ReduceGrownNarrow(const int16_t* starts, const int16_t* ends, const int16_t* grow, size_t count,
                                      int32_t& left, int32_t& right)
{
    __m128i g = Load(grow);
    __m128i low = _mm_sub_epi16(Load(starts), g);
    __m128i high = _mm_add_epi16(Load(ends), g);
    if (count < 8) {
        const __m128i past = _mm_load_si128(reinterpret_cast<const __m128i*>(kPastCount.lanes[count]));
        low = _mm_max_epi16(low, past);
        high = _mm_min_epi16(high, _mm_xor_si128(past, _mm_set1_epi32(-1)));
    }
    for (size_t t = 8; t < count; t += 8) {
        const size_t at = t + 8 <= count ? t : count - 8;
        g = Load(grow + at);
        low = _mm_min_epi16(low, _mm_sub_epi16(Load(starts + at), g));
        high = _mm_max_epi16(high, _mm_add_epi16(Load(ends + at), g));
    }
    left = FoldMin16(low);
    right = FoldMax16(high);
}

// The row pass on the narrow rows or on the 32-bit ones.
template <bool kNarrow>
SL_SSE2 inline size_t GrowRow(const SpanChains& chains, ChainInterval* row, size_t count, int32_t out, int32_t reach,
                              const uint32_t* halfWidth)
{
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
        ChainReach r;
        if (!ReachOfChain(chains.chains[row[k].chain], out, reach, r))
            continue; // ended above: later rows reach it no more
        uint32_t left, right;
        if constexpr (kNarrow) {
            int32_t low, high;
            ReduceGrownNarrow(&chains.narrowStarts[r.at], &chains.narrowEnds[r.at], &chains.narrowGrow[r.growAt],
                              r.count, low, high);
            left = chains.narrowBase + static_cast<uint32_t>(low);
            right = chains.narrowBase + static_cast<uint32_t>(high);
        } else {
            ReduceGrown(&chains.starts[r.at], &chains.ends[r.at], halfWidth + r.growAt, r.count, left, right);
        }
        row[kept++] = {left, right, row[k].chain};
    }
    return kept;
}

} // namespace

SL_SSE2_ENTRY size_t GrowChainRowSse2(const SpanChains& chains, ChainInterval* row, size_t count, int32_t out,
                                      int32_t reach, const uint32_t* halfWidth)
{
    if (!chains.narrowStarts.empty())
        return GrowRow<true>(chains, row, count, out, reach, halfWidth);
    return GrowRow<false>(chains, row, count, out, reach, halfWidth);
}

} // namespace sl
