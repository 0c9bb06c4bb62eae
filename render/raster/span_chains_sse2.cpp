// The SSE2 side of the chain row pass. Where the grown shape fits 16 bits
// (nearly always: any shape narrower than about 8,000 pixels), every chain's
// intervals in all its output rows are grown at once into the grown table,
// eight output rows per step with SSE2's signed 16-bit min and max, and the
// row pass reads them from there. Otherwise the row pass grows each chain
// row by row, four rows per step on the biased 32-bit values: SSE2 has no
// 32-bit min or max, so a signed compare and a select stand in for them; the
// biased span x values and their grown ends lie far inside 0 .. 2^31 (see
// span_chains.h), where signed and unsigned order agree. Compiled for plain
// i686 with SSE2 enabled per function; called only when g_simdFlags has
// kSimdSse2.
#include "render/raster/span_chains.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "render/raster/scratch_pool.h"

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

SL_SSE2 inline __m128i Min32(__m128i a, __m128i b) { return Select(_mm_cmpgt_epi32(a, b), b, a); }
SL_SSE2 inline __m128i Max32(__m128i a, __m128i b) { return Select(_mm_cmpgt_epi32(b, a), b, a); }

// min(starts[t] - grow[t]) and max(ends[t] + grow[t]) over t < count (count
// > 0); without kGrow, the least start and the greatest end (grow is not
// read).
template <bool kGrow>
SL_SSE2 inline void ReduceGrown(const uint32_t* starts, const uint32_t* ends, const uint32_t* grow, size_t count,
                                uint32_t& left, uint32_t& right)
{
    if (count < 4) {
        uint32_t low = starts[0] - (kGrow ? grow[0] : 0);
        uint32_t high = ends[0] + (kGrow ? grow[0] : 0);
        for (size_t t = 1; t < count; ++t) {
            low = std::min(low, starts[t] - (kGrow ? grow[t] : 0));
            high = std::max(high, ends[t] + (kGrow ? grow[t] : 0));
        }
        left = low;
        right = high;
        return;
    }
    __m128i low = Load(starts), high = Load(ends);
    if constexpr (kGrow) {
        const __m128i g = Load(grow);
        low = _mm_sub_epi32(low, g);
        high = _mm_add_epi32(high, g);
    }
    // The last rows as one more vector that ends at count: rows read twice
    // do not change a min or a max.
    for (size_t t = 4; t < count; t += 4) {
        const size_t at = t + 4 <= count ? t : count - 4;
        __m128i a = Load(starts + at), b = Load(ends + at);
        if constexpr (kGrow) {
            const __m128i g = Load(grow + at);
            a = _mm_sub_epi32(a, g);
            b = _mm_add_epi32(b, g);
        }
        low = Min32(low, a);
        high = Max32(high, b);
    }
    // Fold the four lanes.
    low = Min32(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2)));
    low = Min32(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
    high = Max32(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(1, 0, 3, 2)));
    high = Max32(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
    left = static_cast<uint32_t>(_mm_cvtsi128_si32(low));
    right = static_cast<uint32_t>(_mm_cvtsi128_si32(high));
}

SL_SSE2 inline __m128i Load(const int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

SL_SSE2 inline void Store(int16_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }

// to[t] = from[t] - base for t < count, where every difference fits int16
// (so the saturating pack keeps it exact).
SL_SSE2 inline void NarrowOffsets(const uint32_t* from, size_t count, uint32_t base, int16_t* to)
{
    const __m128i b = _mm_set1_epi32(static_cast<int32_t>(base));
    size_t t = 0;
    for (; t + 8 <= count; t += 8)
        Store(to + t, _mm_packs_epi32(_mm_sub_epi32(Load(from + t), b), _mm_sub_epi32(Load(from + t + 4), b)));
    for (; t < count; ++t)
        to[t] = static_cast<int16_t>(static_cast<int32_t>(from[t] - base));
}

SL_SSE2 inline void FillLanes(int16_t* at, size_t count, int16_t value)
{
    const __m128i v = _mm_set1_epi16(value);
    size_t t = 0;
    for (; t + 8 <= count; t += 8)
        Store(at + t, v);
    for (; t < count; ++t)
        at[t] = value;
}

// Stores the grown starts and ends of eight output rows as table words
// (start << 16 | end): the flipped sign bit maps the signed lanes onto
// unsigned offsets from the bottom of the int16 range.
SL_SSE2 inline void StoreGrown(uint32_t* at, __m128i starts, __m128i ends)
{
    const __m128i flip = _mm_set1_epi16(INT16_MIN);
    starts = _mm_xor_si128(starts, flip);
    ends = _mm_xor_si128(ends, flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi16(ends, starts));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 4), _mm_unpackhi_epi16(ends, starts));
}

// Entries before and after a chain's rows in the scratch rows of
// GrowChainNarrow: its reads reach 2 * reach rows before the first row and
// 2 * reach + 7 after the last.
size_t ChainPadding(int32_t reach) { return 2 * static_cast<size_t>(reach) + 8; }

// One chain's grown intervals in each of its n + 2 * reach output rows,
// eight output rows per step, written to grown as table words (as many
// entries, rounded up to eight; offsets from INT16_MIN). starts points at
// the chain's first row in scratch rows of 16-bit offsets, and its ends
// stand toEnds entries after its starts; both have ChainPadding(reach)
// entries on both sides that hold INT16_MAX (starts) and INT16_MIN (ends): no min
// (max) takes them while a real row is in reach, since the narrow range
// keeps every real start below INT16_MAX - the widest half-width, and every
// end above INT16_MIN + it. growLanes holds halfWidth[reach + d] for d = 0 ..
// reach, each in all eight lanes. Output row p stands at chain row p -
// reach; rows d above and below it share a half-width, so one min (max)
// takes both before the grow.
SL_SSE2 void GrowChainNarrow(const int16_t* starts, ptrdiff_t toEnds, size_t n, int32_t reach,
                             const int16_t* growLanes, uint32_t* grown)
{
    const int32_t rows = static_cast<int32_t>(n);
    const size_t outputs = n + 2 * static_cast<size_t>(reach);
    for (size_t p = 0; p < outputs; p += 8) {
        const int32_t centre = static_cast<int32_t>(p) - reach; // chain row of lane 0
        const int16_t* s = starts + centre;
        __m128i g = Load(growLanes);
        __m128i low = _mm_sub_epi16(Load(s), g);
        __m128i high = _mm_add_epi16(Load(s + toEnds), g);
        // The distances at which some lane meets a real row below (the
        // lanes read rows centre + d to centre + d + 7) and above (centre - d
        // to centre - d + 7); any between the two ranges meet only the
        // padding, which changes nothing.
        int32_t first = std::max(1, -centre - 7), last = std::min(reach, rows - 1 - centre);
        const int32_t firstAbove = std::max(1, centre - rows + 1), lastAbove = std::min(reach, centre + 7);
        if (firstAbove <= lastAbove) {
            if (first > last) {
                first = firstAbove;
                last = lastAbove;
            } else {
                first = std::min(first, firstAbove);
                last = std::max(last, lastAbove);
            }
        }
        // Pointers that step with d keep the loop within the registers.
        const int16_t* below = s + first;
        const int16_t* above = s - first;
        const int16_t* grow = growLanes + 8 * static_cast<ptrdiff_t>(first);
        for (int32_t left = last - first + 1; left > 0; --left, ++below, --above, grow += 8) {
            g = Load(grow);
            low = _mm_min_epi16(low, _mm_sub_epi16(_mm_min_epi16(Load(below), Load(above)), g));
            high = _mm_max_epi16(high, _mm_add_epi16(_mm_max_epi16(Load(below + toEnds), Load(above + toEnds)), g));
        }
        StoreGrown(grown + p, low, high);
    }
}

size_t RoundUpToEight(size_t n) { return (n + 7) & ~size_t(7); }

void ClearGrownTable(SpanChains& chains)
{
    chains.grown.clear();
    chains.grownAt.clear();
    chains.grownBase = 0;
}

// The row pass on the grown table.
size_t GrowRowFromTable(const SpanChains& chains, ChainInterval* row, size_t count, int32_t out, int32_t reach)
{
    const SpanChain* all = chains.chains.data();
    const size_t* at = chains.grownAt.data();
    const uint32_t* grown = chains.grown.data();
    const uint32_t base = chains.grownBase;
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t c = row[k].chain;
        const int32_t first = static_cast<int32_t>(all[c].firstRow);
        if (first + static_cast<int32_t>(all[c].rows) - 1 + reach < out)
            continue; // ended above: later rows reach it no more
        const size_t entry = at[c] + static_cast<size_t>(out - first + reach);
        row[kept++] = {base + (grown[entry] >> 16), base + (grown[entry] & 0xFFFF), c};
    }
    return kept;
}

} // namespace

SL_SSE2_ENTRY bool PrepareChainRowPassSse2(SpanChains& chains, const std::vector<uint32_t>& halfWidth)
{
    ClearGrownTable(chains);
    if (chains.starts.empty() || halfWidth.empty())
        return false;
    const int32_t reach = static_cast<int32_t>(halfWidth.size() / 2);
    uint32_t low, high;
    ReduceGrown<false>(chains.starts.data(), chains.ends.data(), nullptr, chains.starts.size(), low, high);
    const uint32_t grow = *std::max_element(halfWidth.begin(), halfWidth.end());
    // Every grown x lies in [low - grow, high + grow]; that range is mapped
    // onto the int16 range from its bottom.
    if (uint64_t{high} - low + 2 * uint64_t{grow} > UINT16_MAX)
        return false;
    uint64_t entries = 0;
    uint32_t longest = 0;
    for (const SpanChain& chain : chains.chains) {
        entries += RoundUpToEight(chain.rows + 2 * static_cast<size_t>(reach));
        longest = std::max(longest, chain.rows);
    }
    if (entries > kMaxGrownTableEntries)
        return false;

    const uint32_t base = low - grow + 32768u;
    int16_t* const growLanes = ScratchRoom(chains.work.growLanes, 8 * (static_cast<size_t>(reach) + 1));
    for (size_t d = 0; d <= static_cast<size_t>(reach); ++d)
        std::fill_n(&growLanes[8 * d], 8, static_cast<int16_t>(halfWidth[static_cast<size_t>(reach) + d]));
    const size_t pad = ChainPadding(reach);
    // The scratch rows: the starts, then the ends. A chain reads only its
    // rows and the padding around them, all written below before it.
    const size_t stride = pad + longest + pad;
    int16_t* starts = ScratchRoom(chains.work.narrowRows, 2 * stride);
    int16_t* ends = starts + stride;
    FillLanes(starts, pad, INT16_MAX);
    FillLanes(ends, pad, INT16_MIN);
    chains.grownAt.resize(chains.chains.size());
    chains.grown.resize(static_cast<size_t>(entries));
    size_t at = 0;
    for (size_t c = 0; c < chains.chains.size(); ++c) {
        const SpanChain& chain = chains.chains[c];
        NarrowOffsets(&chains.starts[chain.offset], chain.rows, base, starts + pad);
        NarrowOffsets(&chains.ends[chain.offset], chain.rows, base, ends + pad);
        // The padding after this chain, where a longer one may have been.
        FillLanes(starts + pad + chain.rows, pad, INT16_MAX);
        FillLanes(ends + pad + chain.rows, pad, INT16_MIN);
        chains.grownAt[c] = at;
        GrowChainNarrow(starts + pad, static_cast<ptrdiff_t>(stride), chain.rows, reach, growLanes,
                        &chains.grown[at]);
        at += RoundUpToEight(chain.rows + 2 * static_cast<size_t>(reach));
    }
    chains.grownBase = base - 32768u;
    return true;
}

SL_SSE2_ENTRY size_t GrowChainRowSse2(const SpanChains& chains, ChainInterval* row, size_t count, int32_t out,
                                      int32_t reach, const uint32_t* halfWidth)
{
    if (!chains.grownAt.empty())
        return GrowRowFromTable(chains, row, count, out, reach);
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
        ChainReach r;
        if (!ReachOfChain(chains.chains[row[k].chain], out, reach, r))
            continue; // ended above: later rows reach it no more
        uint32_t left, right;
        ReduceGrown<true>(&chains.starts[r.at], &chains.ends[r.at], halfWidth + r.growAt, r.count, left, right);
        row[kept++] = {left, right, row[k].chain};
    }
    return kept;
}

} // namespace sl
