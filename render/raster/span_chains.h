// Fill spans grouped into vertical chains for the border widening.
//
// A chain is a run of spans in consecutive rows, one per row, where each span
// overlaps the one above it (shares at least one column) and neither of the
// pair overlaps any other span of the other's row. Grown by any amount, the
// spans of any consecutive part of a chain still overlap pairwise, so their
// union in an output row is one interval: [min(start - grow), max(end + grow)).
// That lets the widening combine one interval per chain instead of merging
// every span of every row the ellipse reaches. Where a stroke splits or joins
// (the top of an "A", the bottom of a "U") chains simply end and new ones
// begin, so the grouping never joins spans that are apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/raster/glyph_rasterizer.h"

namespace sl {

struct SpanChain {
    uint32_t firstRow; // rows counted from the first fill row
    uint32_t rows;     // at least 1
    size_t offset;     // where its first row is in SpanChains::starts / ends
};

struct SpanChains {
    std::vector<SpanChain> chains; // ordered by first row
    // Biased x (a span key's low half) of each chain's spans, chain after
    // chain, top row first; ends are exclusive.
    std::vector<uint32_t> starts;
    std::vector<uint32_t> ends;
    uint32_t rowCount = 0; // rows from the first fill row to the last
};

// Groups fill spans (sorted by key, non-empty, as BuildSpans makes them) into
// chains, replacing what out held. Throws std::bad_alloc.
void BuildSpanChains(const std::vector<Span>& fill, SpanChains& out);

// One chain's interval in the output row being built (biased x).
struct ChainInterval {
    uint32_t start;
    uint32_t end;
    uint32_t chain; // index into SpanChains::chains
};

// The rows of a chain within reach of output row out: count rows from
// starts[at] / ends[at], the first grown by halfWidth[growAt]. False when no
// row of the chain is within reach.
struct ChainReach {
    size_t at;
    size_t growAt;
    size_t count;
};

inline bool ReachOfChain(const SpanChain& chain, int64_t out, int32_t reach, ChainReach& r)
{
    const int64_t first = chain.firstRow;
    const int64_t last = first + chain.rows - 1;
    const int64_t lo = std::max(first, out - reach);
    const int64_t hi = std::min(last, out + reach);
    if (lo > hi)
        return false;
    r.at = chain.offset + static_cast<size_t>(lo - first);
    r.growAt = static_cast<size_t>(lo - out + reach);
    r.count = static_cast<size_t>(hi - lo + 1);
    return true;
}

// Fills in the interval of output row out for each of row[0 .. count): the
// union of its chain's rows within reach, each grown at both ends by
// halfWidth[row - out + reach] (2 * reach + 1 entries, symmetric). Entries
// whose chain ends above every row from out on are dropped, the others keep
// their order; returns how many remain. Every chain in row must start at or
// above out + reach. Biased x values stay within 2^30 +- 2^21 for every
// coordinate and radius the rasterizer allows (the span box is at most 2^19
// eighths wide, the radius at most 2^13), so nothing wraps and signed order
// is unsigned order. Takes GrowChainRowSse2 when g_simdFlags has kSimdSse2.
size_t GrowChainRow(const SpanChains& chains, ChainInterval* row, size_t count, int64_t out, int32_t reach,
                    const uint32_t* halfWidth);
size_t GrowChainRowSse2(const SpanChains& chains, ChainInterval* row, size_t count, int64_t out, int32_t reach,
                        const uint32_t* halfWidth);

} // namespace sl
