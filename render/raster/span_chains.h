// Fill spans grouped into vertical chains for the border widening.
//
// A chain is a run of spans in consecutive rows, one per row, where each span
// overlaps the one above it (shares at least one column) and neither of the
// pair overlaps any other span of the other's row. Grown by any amount, the
// spans of any consecutive part of a chain still overlap pairwise, so their
// union in an output row is one interval: [min(start - grow), max(end + grow)).
// That lets the widening combine one interval per chain instead of merging
// every span of every row the ellipse reaches. Where a stroke splits or joins
// (the top of an "A", the bottom of a "U") BuildSpanChains ends its chains and
// begins new ones, so the grouping never joins spans that are apart;
// JoinChainsAtForks then lets one branch go on in the chain above.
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

// The temporaries of BuildSpanChains, JoinChainsAtForks and
// PrepareChainRowPass. They live with the chains they build, so a set of
// chains kept between shapes (the widening's pooled scratch) builds the next
// shape without asking the heap for anything: on the preparation threads
// every heap call waits on one lock. Contents are whatever the last build
// left; each step writes what it reads.
struct SpanChainWork {
    std::vector<uint32_t> chainOf, upPartner; // per fill span
    std::vector<uint8_t> downCount, upCount;  // per fill span
    std::vector<uint32_t> firstChainAt;       // per row
    std::vector<uint32_t> next;               // per chain
    std::vector<uint8_t> taken;               // per chain
    // The joined chains and their rows, swapped with the chains' own, so
    // both keep their capacity.
    std::vector<SpanChain> joined;
    std::vector<uint32_t> joinedStarts, joinedEnds;
    std::vector<int16_t> growLanes, narrowRows; // the SSE2 table's inputs

    size_t Bytes() const
    {
        return (chainOf.capacity() + upPartner.capacity() + firstChainAt.capacity() + next.capacity() +
                joinedStarts.capacity() + joinedEnds.capacity()) *
                   sizeof(uint32_t) +
               downCount.capacity() + upCount.capacity() + taken.capacity() + joined.capacity() * sizeof(SpanChain) +
               (growLanes.capacity() + narrowRows.capacity()) * sizeof(int16_t);
    }
};

struct SpanChains {
    std::vector<SpanChain> chains; // ordered by first row
    // Biased x (a span key's low half) of each chain's spans, chain after
    // chain, top row first; ends are exclusive.
    std::vector<uint32_t> starts;
    std::vector<uint32_t> ends;
    uint32_t rowCount = 0; // rows from the first fill row to the last
    // Made by PrepareChainRowPass for the SSE2 pass: each chain's interval
    // in every output row it reaches, grown, as one word: the start in the
    // high half and the end in the low half, both unsigned 16-bit offsets
    // from grownBase (a biased x). Words order as their starts do, so a row
    // sorts them whole. Chain c's output row out sits at grownAt[c] + out -
    // firstRow + reach: its rows + 2 * reach entries are its output rows in
    // order. Empty when the pass works row by row.
    std::vector<uint32_t> grown;
    std::vector<size_t> grownAt;
    uint32_t grownBase = 0;
    SpanChainWork work; // working memory, not part of the result

    // The memory held, working memory included.
    size_t Bytes() const
    {
        return chains.capacity() * sizeof(SpanChain) +
               (starts.capacity() + ends.capacity() + grown.capacity()) * sizeof(uint32_t) +
               grownAt.capacity() * sizeof(size_t) + work.Bytes();
    }
};

// Groups fill spans (sorted by key, non-empty, as BuildSpans makes them) into
// chains, replacing what out held (the grown table is left empty). Throws
// std::bad_alloc.
void BuildSpanChains(const std::vector<Span>& fill, SpanChains& out);

// Joins chains end to start where a chain's last span overlaps the first
// span of a chain that begins in the next row (where a stroke splits or
// joins, one branch goes on in the chain of the stroke above). Grown by any
// amount the two spans still overlap, so a joined chain's rows within reach
// of an output row still give one interval. Each chain goes on into at most
// one chain, the first in order that begins below it and overlaps it and is
// not yet taken. Every chain end costs the row pass an entry in each of the
// 2 * reach output rows around it, so fewer chains mean less work. Keeps
// rowCount and the order by first row; empties the grown table. Throws
// std::bad_alloc.
void JoinChainsAtForks(SpanChains& chains);

// The grown table holds at most this many entries (8 MiB):
// far more than any subtitle shape needs (a turned line of 16 characters at
// 48 pixels with a 10-pixel border needs about 13,400), while a hostile shape
// of thousands of short chains and a huge radius keeps to the row-by-row
// pass.
constexpr uint64_t kMaxGrownTableEntries = uint64_t(1) << 21;

// When g_simdFlags has kSimdSse2, fills the grown table of chains for the
// grow halfWidth (2 * reach + 1 entries, as GrowChainRow takes them) if every
// grown x of the shape fits one 16-bit range (the shape's width plus twice
// the widest half-width at most 65535) and the table fits
// kMaxGrownTableEntries; then GrowChainRow reads its intervals from the
// table. Otherwise empties the table and returns false. Throws std::bad_alloc.
bool PrepareChainRowPass(SpanChains& chains, const std::vector<uint32_t>& halfWidth);
bool PrepareChainRowPassSse2(SpanChains& chains, const std::vector<uint32_t>& halfWidth);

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

// Rows and reaches stay far inside 32 bits (see GrowChainRow), so the
// arithmetic is 32-bit: on i686 the 64-bit form costs several times as
// much in the pass's innermost loop turn.
inline bool ReachOfChain(const SpanChain& chain, int32_t out, int32_t reach, ChainReach& r)
{
    const int32_t first = static_cast<int32_t>(chain.firstRow);
    const int32_t last = first + static_cast<int32_t>(chain.rows) - 1;
    const int32_t lo = std::max(first, out - reach);
    const int32_t hi = std::min(last, out + reach);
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
// is unsigned order; rows and out lie within +-2^20. Takes GrowChainRowSse2
// when g_simdFlags has kSimdSse2, which reads the grown table when it is
// filled: PrepareChainRowPass must then have made it for this halfWidth.
size_t GrowChainRow(const SpanChains& chains, ChainInterval* row, size_t count, int32_t out, int32_t reach,
                    const uint32_t* halfWidth);
size_t GrowChainRowSse2(const SpanChains& chains, ChainInterval* row, size_t count, int32_t out, int32_t reach,
                        const uint32_t* halfWidth);

} // namespace sl
