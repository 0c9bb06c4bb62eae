// The grouping of fill spans into chains against a plain reference that
// counts every overlap of neighbouring rows by brute force: rows that
// continue the row above span for span, splits, joins, spans that only touch,
// crossings where one span overlaps two, empty rows between, and rows whose
// spans touch each other.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/span_chains.h"
#include "tests/render/test_span_chains_support.h"
#include "tests/support/test_seed.h"

namespace {

using sl::Span;

bool Overlap(const Span& a, const Span& b)
{
    return static_cast<uint32_t>(a.end) > static_cast<uint32_t>(b.start) &&
           static_cast<uint32_t>(b.end) > static_cast<uint32_t>(a.start);
}

uint32_t RowOf(const Span& s) { return static_cast<uint32_t>(s.start >> 32); }

// A span continues the chain of the span above when each overlaps the other
// and nothing else of the other's row; chains are numbered as their first
// spans come in the fill.
sl::SpanChains ReferenceChains(const std::vector<Span>& fill)
{
    sl::SpanChains out;
    if (fill.empty())
        return out;
    const uint32_t firstRow = RowOf(fill.front());
    out.rowCount = RowOf(fill.back()) - firstRow + 1;
    std::vector<uint32_t> chainOf(fill.size());
    for (size_t k = 0; k < fill.size(); ++k) {
        size_t partner = SIZE_MAX, ups = 0;
        for (size_t a = 0; a < fill.size(); ++a) {
            if (RowOf(fill[a]) + 1 == RowOf(fill[k]) && Overlap(fill[a], fill[k])) {
                partner = a;
                ++ups;
            }
        }
        size_t downs = 0;
        if (ups == 1) {
            for (size_t b = 0; b < fill.size(); ++b)
                downs += RowOf(fill[b]) == RowOf(fill[k]) && Overlap(fill[partner], fill[b]);
        }
        if (ups == 1 && downs == 1) {
            chainOf[k] = chainOf[partner];
            ++out.chains[chainOf[k]].rows;
        } else {
            chainOf[k] = static_cast<uint32_t>(out.chains.size());
            out.chains.push_back({RowOf(fill[k]) - firstRow, 1, 0});
        }
    }
    size_t offset = 0;
    for (sl::SpanChain& chain : out.chains) {
        chain.offset = offset;
        offset += chain.rows;
    }
    out.starts.resize(fill.size());
    out.ends.resize(fill.size());
    for (size_t k = 0; k < fill.size(); ++k) {
        const sl::SpanChain& chain = out.chains[chainOf[k]];
        const size_t at = chain.offset + (RowOf(fill[k]) - firstRow - chain.firstRow);
        out.starts[at] = static_cast<uint32_t>(fill[k].start);
        out.ends[at] = static_cast<uint32_t>(fill[k].end);
    }
    return out;
}

void ExpectChainsEqual(const sl::SpanChains& actual, const sl::SpanChains& expected)
{
    ASSERT_EQ(actual.rowCount, expected.rowCount);
    ASSERT_EQ(actual.chains.size(), expected.chains.size());
    for (size_t c = 0; c < expected.chains.size(); ++c) {
        ASSERT_EQ(actual.chains[c].firstRow, expected.chains[c].firstRow) << "chain " << c;
        ASSERT_EQ(actual.chains[c].rows, expected.chains[c].rows) << "chain " << c;
        ASSERT_EQ(actual.chains[c].offset, expected.chains[c].offset) << "chain " << c;
    }
    ASSERT_EQ(actual.starts, expected.starts);
    ASSERT_EQ(actual.ends, expected.ends);
}

std::vector<Span> Rows(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& rows)
{
    std::vector<Span> fill;
    for (size_t row = 0; row < rows.size(); ++row) {
        for (const auto& [start, end] : rows[row])
            fill.push_back({sl::MakeSpanKey(static_cast<int32_t>(row), start),
                            sl::MakeSpanKey(static_cast<int32_t>(row), end)});
    }
    return fill;
}

TEST(SpanChains, ChainsOfHandMadeRowsMatchTheReference)
{
    // Each case: rows of spans (start, end) from row 0 down, and how many
    // chains the reference makes of them.
    struct Case {
        const char* what;
        std::vector<std::vector<std::pair<int32_t, int32_t>>> rows;
        size_t chains;
    };
    const Case cases[] = {
        {"one stroke", {{{0, 10}}, {{2, 12}}, {{4, 14}}}, 1},
        {"two strokes side by side", {{{0, 10}, {20, 30}}, {{1, 11}, {21, 31}}, {{2, 12}, {22, 32}}}, 2},
        {"a split", {{{0, 30}}, {{0, 30}}, {{0, 10}, {20, 30}}, {{0, 10}, {20, 30}}}, 3},
        {"a join", {{{0, 10}, {20, 30}}, {{0, 30}}, {{0, 30}}}, 3},
        {"rows that only touch", {{{0, 10}}, {{10, 20}}, {{20, 30}}}, 3},
        {"one span over two of the row below, counts equal",
         {{{0, 10}, {12, 20}}, {{8, 14}, {30, 40}}, {{8, 14}, {30, 40}}},
         4},
        {"one span under two of the row above, counts equal", {{{8, 14}, {30, 40}}, {{0, 10}, {12, 20}}}, 4},
        {"spans touching within a row", {{{0, 10}, {10, 20}}, {{0, 10}, {10, 20}}, {{1, 10}, {10, 19}}}, 2},
        {"an empty row between", {{{0, 10}}, {}, {{0, 10}}}, 2},
        {"shifted onto the neighbour", {{{0, 10}, {20, 30}}, {{12, 18}, {40, 50}}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Span> fill = Rows(c.rows);
        sl::SpanChains actual;
        sl::BuildSpanChains(fill, actual);
        const sl::SpanChains expected = ReferenceChains(fill);
        ExpectChainsEqual(actual, expected);
        EXPECT_EQ(actual.chains.size(), c.chains);
    }
}

TEST(SpanChains, ChainsOfRandomRowsMatchTheReference)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    sl::SpanChains actual;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " seed " + std::to_string(seed));
        const std::vector<Span> fill = sltest::RandomChainFill(random, 1 + round % 60);
        // The same object each round: what an earlier round left is replaced.
        sl::BuildSpanChains(fill, actual);
        ExpectChainsEqual(actual, ReferenceChains(fill));
        EXPECT_TRUE(actual.grownAt.empty());
    }
}

} // namespace
