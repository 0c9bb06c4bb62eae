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

// The union of count consecutive chain spans, span t grown by grow[t] at both
// ends: left = min(starts[t] - grow[t]), right = max(ends[t] + grow[t]).
// count > 0. Biased values stay within 2^30 +- 2^21 for every coordinate and
// radius the rasterizer allows (the span box is at most 2^19 eighths wide,
// the radius at most 2^13), so nothing wraps and signed order is unsigned
// order. Takes ReduceGrownChainSse2 when g_simdFlags has kSimdSse2 and count
// is at least 4.
void ReduceGrownChain(const uint32_t* starts, const uint32_t* ends, const uint32_t* grow, size_t count,
                      uint32_t& left, uint32_t& right);
void ReduceGrownChainSse2(const uint32_t* starts, const uint32_t* ends, const uint32_t* grow, size_t count,
                          uint32_t& left, uint32_t& right);

} // namespace sl
