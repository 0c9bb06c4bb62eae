// Grouping of fill spans into vertical chains (see span_chains.h).
#include "render/raster/span_chains.h"

#include <algorithm>

#include "platform/simd_flags.h"
#include "render/raster/scratch_pool.h"

namespace sl {

namespace {

// Whether the n spans at above and the n spans at below pair off in order:
// each overlaps the span at its own index and neither neighbour of it. Spans
// of a row are sorted and apart, so nothing further off can overlap either.
// That is how a row continues the row above almost everywhere in a glyph; it
// is checked without a branch per span.
bool PairsOffInOrder(const Span* above, const Span* below, size_t n)
{
    bool pairs = true;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t aStart = static_cast<uint32_t>(above[i].start), aEnd = static_cast<uint32_t>(above[i].end);
        const uint32_t bStart = static_cast<uint32_t>(below[i].start), bEnd = static_cast<uint32_t>(below[i].end);
        pairs &= (aEnd > bStart) & (bEnd > aStart);
        if (i + 1 < n) {
            pairs &= aEnd <= static_cast<uint32_t>(below[i + 1].start);
            pairs &= bEnd <= static_cast<uint32_t>(above[i + 1].start);
        }
    }
    return pairs;
}

// For two neighbouring rows (the n spans at above and the m spans at below,
// indices into fill's arrays), counts how many spans of the other row each
// span overlaps, saturating at 2: downCount[above + i], upCount[below + j],
// and in upPartner[below + j] the last span of the row above that it
// overlaps. Spans of a row are sorted and apart, so one pass over both rows
// finds every overlapping pair.
void CountOverlaps(const std::vector<Span>& fill, size_t above, size_t n, size_t below, size_t m, uint8_t* downCount,
                   uint8_t* upCount, uint32_t* upPartner)
{
    size_t a = above, b = below;
    const size_t aboveEnd = above + n, belowEnd = below + m;
    while (a < aboveEnd && b < belowEnd) {
        const uint32_t aStart = static_cast<uint32_t>(fill[a].start), aEnd = static_cast<uint32_t>(fill[a].end);
        const uint32_t bStart = static_cast<uint32_t>(fill[b].start), bEnd = static_cast<uint32_t>(fill[b].end);
        if (aEnd <= bStart) {
            ++a;
            continue;
        }
        if (bEnd <= aStart) {
            ++b;
            continue;
        }
        if (downCount[a] < 2)
            ++downCount[a];
        if (upCount[b] < 2)
            ++upCount[b];
        upPartner[b] = static_cast<uint32_t>(a);
        // The span that ends first can overlap nothing further on.
        if (aEnd <= bEnd)
            ++a;
        else
            ++b;
    }
}

} // namespace

void BuildSpanChains(const std::vector<Span>& fill, SpanChains& out)
{
    out.chains.clear();
    out.starts.clear();
    out.ends.clear();
    out.rowCount = 0;
    out.grown.clear();
    out.grownAt.clear();
    out.grownBase = 0;
    if (fill.empty())
        return;
    const uint32_t firstRowKey = static_cast<uint32_t>(fill.front().start >> 32);
    out.rowCount = static_cast<uint32_t>(fill.back().start >> 32) - firstRowKey + 1;

    // One sweep down the rows. A span continues the chain of the span above
    // when the two overlap each other and nothing else; otherwise it starts a
    // chain. Rows that pair off in order with the row above link span by
    // span; the others count their overlaps first.
    // chainOf is written before it is read, and upPartner wherever upCount
    // is 1; the counts start from zero.
    SpanChainWork& work = out.work;
    uint32_t* const chainOf = ScratchRoom(work.chainOf, fill.size());
    uint32_t* const upPartner = ScratchRoom(work.upPartner, fill.size());
    work.downCount.assign(fill.size(), 0);
    work.upCount.assign(fill.size(), 0);
    uint8_t* const downCount = work.downCount.data();
    uint8_t* const upCount = work.upCount.data();
    size_t above = 0, aboveCount = 0;
    uint32_t aboveRow = 0;
    for (size_t begin = 0; begin < fill.size();) {
        const uint32_t row = static_cast<uint32_t>(fill[begin].start >> 32);
        size_t end = begin + 1;
        while (end < fill.size() && static_cast<uint32_t>(fill[end].start >> 32) == row)
            ++end;
        const size_t count = end - begin;
        const bool touching = aboveCount != 0 && row == aboveRow + 1;
        if (touching && count == aboveCount && PairsOffInOrder(&fill[above], &fill[begin], count)) {
            for (size_t j = 0; j < count; ++j) {
                chainOf[begin + j] = chainOf[above + j];
                ++out.chains[chainOf[begin + j]].rows;
            }
        } else {
            if (touching)
                CountOverlaps(fill, above, aboveCount, begin, count, downCount, upCount, upPartner);
            for (size_t k = begin; k < end; ++k) {
                if (upCount[k] == 1 && downCount[upPartner[k]] == 1) {
                    chainOf[k] = chainOf[upPartner[k]];
                    ++out.chains[chainOf[k]].rows;
                } else {
                    chainOf[k] = static_cast<uint32_t>(out.chains.size());
                    out.chains.push_back({row - firstRowKey, 1, 0});
                }
            }
        }
        above = begin;
        aboveCount = count;
        aboveRow = row;
        begin = end;
    }

    // Each chain's spans side by side, top row first.
    size_t offset = 0;
    for (SpanChain& chain : out.chains) {
        chain.offset = offset;
        offset += chain.rows;
    }
    out.starts.resize(fill.size());
    out.ends.resize(fill.size());
    for (size_t k = 0; k < fill.size(); ++k) {
        const SpanChain& chain = out.chains[chainOf[k]];
        const uint32_t row = static_cast<uint32_t>(fill[k].start >> 32) - firstRowKey;
        const size_t at = chain.offset + (row - chain.firstRow);
        out.starts[at] = static_cast<uint32_t>(fill[k].start);
        out.ends[at] = static_cast<uint32_t>(fill[k].end);
    }
}

void JoinChainsAtForks(SpanChains& chains)
{
    chains.grown.clear();
    chains.grownAt.clear();
    chains.grownBase = 0;
    const size_t n = chains.chains.size();
    if (n < 2)
        return;
    // firstChainAt[r]: the first chain whose first row is r or later (the
    // chains are ordered by first row).
    SpanChainWork& work = chains.work;
    const size_t rowEntries = static_cast<size_t>(chains.rowCount) + 2;
    uint32_t* const firstChainAt = ScratchRoom(work.firstChainAt, rowEntries);
    for (size_t r = 0, c = 0; r < rowEntries; ++r) {
        while (c < n && chains.chains[c].firstRow < r)
            ++c;
        firstChainAt[r] = static_cast<uint32_t>(c);
    }
    constexpr uint32_t kNoChain = UINT32_MAX;
    work.next.assign(n, kNoChain);
    work.taken.assign(n, 0);
    uint32_t* const next = work.next.data();
    uint8_t* const taken = work.taken.data();
    const uint32_t* starts = chains.starts.data();
    const uint32_t* ends = chains.ends.data();
    for (size_t a = 0; a < n; ++a) {
        const SpanChain& above = chains.chains[a];
        const uint32_t belowRow = above.firstRow + above.rows;
        if (belowRow >= chains.rowCount)
            continue;
        const size_t last = above.offset + above.rows - 1;
        for (uint32_t b = firstChainAt[belowRow]; b < firstChainAt[belowRow + 1]; ++b) {
            const size_t first = chains.chains[b].offset;
            if (!taken[b] && starts[first] < ends[last] && starts[last] < ends[first]) {
                next[a] = b;
                taken[b] = 1;
                break;
            }
        }
    }

    // Each joined chain's parts side by side, in the order of their heads.
    // Every chain is in exactly one joined chain, so every row of the
    // joined arrays is written.
    std::vector<SpanChain>& joined = work.joined;
    joined.clear();
    joined.reserve(n);
    work.joinedStarts.resize(chains.starts.size());
    work.joinedEnds.resize(chains.ends.size());
    uint32_t* const joinedStarts = work.joinedStarts.data();
    uint32_t* const joinedEnds = work.joinedEnds.data();
    size_t offset = 0;
    for (size_t head = 0; head < n; ++head) {
        if (taken[head])
            continue;
        SpanChain whole = {chains.chains[head].firstRow, 0, offset};
        for (uint32_t part = static_cast<uint32_t>(head); part != kNoChain; part = next[part]) {
            const SpanChain& piece = chains.chains[part];
            std::copy_n(starts + piece.offset, piece.rows, &joinedStarts[offset]);
            std::copy_n(ends + piece.offset, piece.rows, &joinedEnds[offset]);
            offset += piece.rows;
            whole.rows += piece.rows;
        }
        joined.push_back(whole);
    }
    chains.chains.swap(joined);
    chains.starts.swap(work.joinedStarts);
    chains.ends.swap(work.joinedEnds);
}

bool PrepareChainRowPass(SpanChains& chains, const std::vector<uint32_t>& halfWidth)
{
    if (g_simdFlags & kSimdSse2)
        return PrepareChainRowPassSse2(chains, halfWidth);
    chains.grown.clear();
    chains.grownAt.clear();
    chains.grownBase = 0;
    return false;
}

size_t GrowChainRow(const SpanChains& chains, ChainInterval* row, size_t count, int32_t out, int32_t reach,
                    const uint32_t* halfWidth)
{
    if (g_simdFlags & kSimdSse2)
        return GrowChainRowSse2(chains, row, count, out, reach, halfWidth);
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
        ChainReach r;
        if (!ReachOfChain(chains.chains[row[k].chain], out, reach, r))
            continue; // ended above: later rows reach it no more
        const uint32_t* starts = &chains.starts[r.at];
        const uint32_t* ends = &chains.ends[r.at];
        const uint32_t* grow = halfWidth + r.growAt;
        uint32_t low = starts[0] - grow[0];
        uint32_t high = ends[0] + grow[0];
        for (size_t t = 1; t < r.count; ++t) {
            low = std::min(low, starts[t] - grow[t]);
            high = std::max(high, ends[t] + grow[t]);
        }
        row[kept++] = {low, high, row[k].chain};
    }
    return kept;
}

} // namespace sl
