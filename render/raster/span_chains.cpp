// Grouping of fill spans into vertical chains (see span_chains.h).
#include "render/raster/span_chains.h"

#include <algorithm>

#include "platform/simd_flags.h"

namespace sl {

namespace {

constexpr uint32_t kNoSpan = UINT32_MAX;

// For two neighbouring rows (spans [above, aboveEnd) and [below, belowEnd)
// of the fill, indices into it), counts how many spans of the other row each
// span overlaps, saturating at 2, and for every lower span that overlaps
// exactly one upper span, which one. Spans of a row are sorted and apart, so
// one pass over both rows finds every overlapping pair.
void CountOverlaps(const std::vector<Span>& fill, size_t above, size_t aboveEnd, size_t below, size_t belowEnd,
                   std::vector<uint8_t>& downCount, std::vector<uint8_t>& upCount, std::vector<uint32_t>& upPartner)
{
    size_t a = above, b = below;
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
    if (fill.empty())
        return;
    const uint32_t firstRowKey = static_cast<uint32_t>(fill.front().start >> 32);
    out.rowCount = static_cast<uint32_t>(fill.back().start >> 32) - firstRowKey + 1;

    // Pass 1: the overlaps between every pair of neighbouring rows.
    std::vector<uint8_t> downCount(fill.size(), 0), upCount(fill.size(), 0);
    std::vector<uint32_t> upPartner(fill.size(), kNoSpan);
    {
        size_t previous = 0, previousEnd = 0;
        uint32_t previousRow = 0;
        for (size_t begin = 0; begin < fill.size();) {
            const uint32_t row = static_cast<uint32_t>(fill[begin].start >> 32);
            size_t end = begin + 1;
            while (end < fill.size() && static_cast<uint32_t>(fill[end].start >> 32) == row)
                ++end;
            if (previousEnd != 0 && row == previousRow + 1)
                CountOverlaps(fill, previous, previousEnd, begin, end, downCount, upCount, upPartner);
            previous = begin;
            previousEnd = end;
            previousRow = row;
            begin = end;
        }
    }

    // Pass 2: a span continues the chain of the span above when the two
    // overlap each other and nothing else; otherwise it starts a chain.
    std::vector<uint32_t> chainOf(fill.size());
    for (size_t k = 0; k < fill.size(); ++k) {
        const uint32_t above = upPartner[k];
        if (upCount[k] == 1 && downCount[above] == 1) {
            chainOf[k] = chainOf[above];
            ++out.chains[chainOf[k]].rows;
        } else {
            chainOf[k] = static_cast<uint32_t>(out.chains.size());
            const uint32_t row = static_cast<uint32_t>(fill[k].start >> 32) - firstRowKey;
            out.chains.push_back({row, 1, 0});
        }
    }

    // Pass 3: each chain's spans side by side, top row first.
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

size_t GrowChainRow(const SpanChains& chains, ChainInterval* row, size_t count, int64_t out, int32_t reach,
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
