// Chains joined where strokes split and join: every span stays in exactly one
// chain at its own row, each chain's rows follow one another with every span
// overlapping the one above, chains stay ordered by first row, and one branch
// of each fork goes on in the chain above. Hand-made forks with the chains
// they must give, then random rows checked for those rules and against the
// greedy choice done by brute force.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/span_chains.h"
#include "tests/render/test_span_chains_support.h"
#include "tests/support/test_seed.h"

namespace {

using Interval = std::pair<int32_t, int32_t>;
using RowList = std::vector<std::vector<Interval>>;

std::vector<sl::Span> FillOf(const RowList& rows)
{
    std::vector<sl::Span> fill;
    for (size_t row = 0; row < rows.size(); ++row) {
        for (const auto& [start, end] : rows[row])
            fill.push_back({sl::MakeSpanKey(static_cast<int32_t>(row), start),
                            sl::MakeSpanKey(static_cast<int32_t>(row), end)});
    }
    return fill;
}

using RowSpan = std::tuple<uint32_t, uint32_t, uint32_t>; // row, start, end

// The spans of every chain with their rows, and the rules each joined chain
// keeps.
std::vector<RowSpan> CheckedSpansOf(const sl::SpanChains& chains)
{
    std::vector<RowSpan> spans;
    size_t offset = 0;
    for (size_t c = 0; c < chains.chains.size(); ++c) {
        const sl::SpanChain& chain = chains.chains[c];
        EXPECT_GE(chain.rows, 1u) << "chain " << c;
        EXPECT_EQ(chain.offset, offset) << "chain " << c;
        if (c > 0) {
            EXPECT_LE(chains.chains[c - 1].firstRow, chain.firstRow) << "chain " << c;
        }
        EXPECT_LE(chain.firstRow + chain.rows, chains.rowCount) << "chain " << c;
        for (uint32_t t = 0; t < chain.rows; ++t) {
            const size_t at = chain.offset + t;
            spans.emplace_back(chain.firstRow + t, chains.starts[at], chains.ends[at]);
            if (t > 0) {
                EXPECT_LT(chains.starts[at], chains.ends[at - 1]) << "chain " << c << " row " << t;
                EXPECT_LT(chains.starts[at - 1], chains.ends[at]) << "chain " << c << " row " << t;
            }
        }
        offset += chain.rows;
    }
    EXPECT_EQ(offset, chains.starts.size());
    std::sort(spans.begin(), spans.end());
    return spans;
}

std::vector<RowSpan> SpansOfFill(const std::vector<sl::Span>& fill)
{
    std::vector<RowSpan> spans;
    const uint32_t firstRow = static_cast<uint32_t>(fill.front().start >> 32);
    for (const sl::Span& s : fill)
        spans.emplace_back(static_cast<uint32_t>(s.start >> 32) - firstRow, static_cast<uint32_t>(s.start),
                           static_cast<uint32_t>(s.end));
    std::sort(spans.begin(), spans.end());
    return spans;
}

// The joins by brute force: each chain, in order, goes on into the first
// chain in order that begins in the row after its last, overlaps its last
// span and no earlier chain took. Returns how many chains the joins leave.
size_t ReferenceJoinedCount(const sl::SpanChains& strict)
{
    const size_t n = strict.chains.size();
    std::vector<bool> taken(n, false);
    for (size_t a = 0; a < n; ++a) {
        const sl::SpanChain& above = strict.chains[a];
        const size_t last = above.offset + above.rows - 1;
        for (size_t b = 0; b < n; ++b) {
            const sl::SpanChain& below = strict.chains[b];
            if (taken[b] || below.firstRow != above.firstRow + above.rows)
                continue;
            if (strict.starts[below.offset] < strict.ends[last] && strict.starts[last] < strict.ends[below.offset]) {
                taken[b] = true;
                break;
            }
        }
    }
    return static_cast<size_t>(std::count(taken.begin(), taken.end(), false));
}

void ExpectJoinedChainsKeepTheRules(const std::vector<sl::Span>& fill, size_t expectedChains)
{
    sl::SpanChains chains;
    sl::BuildSpanChains(fill, chains);
    const uint32_t rowCount = chains.rowCount;
    const size_t strictCount = chains.chains.size();
    const size_t reference = ReferenceJoinedCount(chains);
    sl::JoinChainsAtForks(chains);
    EXPECT_EQ(chains.rowCount, rowCount);
    EXPECT_LE(chains.chains.size(), strictCount);
    EXPECT_EQ(chains.chains.size(), reference);
    if (expectedChains != 0) {
        EXPECT_EQ(chains.chains.size(), expectedChains);
    }
    EXPECT_EQ(CheckedSpansOf(chains), SpansOfFill(fill));
    EXPECT_TRUE(chains.grown.empty());
    EXPECT_TRUE(chains.grownAt.empty());
}

TEST(SpanChainJoins, ForksGoOnInTheChainAbove)
{
    struct Case {
        const char* what;
        RowList rows;
        size_t chains; // after joining
    };
    const Case cases[] = {
        {"one stroke", {{{0, 10}}, {{2, 12}}, {{4, 14}}}, 1},
        {"a split: the left branch goes on", {{{0, 30}}, {{0, 30}}, {{0, 10}, {20, 30}}, {{0, 10}, {20, 30}}}, 2},
        {"a join: the left stroke goes on", {{{0, 10}, {20, 30}}, {{0, 30}}, {{0, 30}}}, 2},
        {"an O: split, then join", {{{0, 30}}, {{0, 10}, {20, 30}}, {{0, 10}, {20, 30}}, {{0, 30}}}, 2},
        {"rows that only touch stay apart", {{{0, 10}}, {{10, 20}}, {{20, 30}}}, 3},
        {"an empty row between stays apart", {{{0, 10}}, {}, {{0, 10}}}, 2},
        {"one span over two, counts equal", {{{0, 10}, {12, 20}}, {{8, 14}, {30, 40}}, {{8, 14}, {30, 40}}}, 3},
        {"a chain taken is not taken twice", {{{0, 10}, {12, 20}}, {{8, 14}}}, 2},
        {"two strokes side by side", {{{0, 10}, {20, 30}}, {{1, 11}, {21, 31}}}, 2},
        {"one row", {{{0, 10}, {20, 30}, {40, 50}}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectJoinedChainsKeepTheRules(FillOf(c.rows), c.chains);
    }
}

TEST(SpanChainJoins, RandomRowsKeepEverySpanOnceAndJoinAsTheReference)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " seed " + std::to_string(seed));
        const std::vector<sl::Span> fill = sltest::RandomChainFill(random, 1 + round % 50);
        if (fill.empty())
            continue;
        ExpectJoinedChainsKeepTheRules(fill, 0);
        if (HasFailure())
            break;
    }
}

} // namespace
