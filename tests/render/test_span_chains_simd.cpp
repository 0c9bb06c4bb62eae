// The SSE2 twin of the chain row pass gives the plain intervals and keeps the
// same chains: chains of every length from 1 up, reaches from none to wider
// than the chains, output rows before, inside and after each chain, arrays
// that end where the last chain ends (no slack to read), x values across the
// whole range the rasterizer produces and the extremes in every position.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/span_chains.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/support/test_seed.h"

namespace {

constexpr uint32_t kBias = 0x40000000u;

// count chains of 1 .. maxRows rows each, the first at row 0, the others a
// few rows apart, with random spans around the bias.
sl::SpanChains RandomChains(std::mt19937& random, size_t count, uint32_t maxRows)
{
    std::uniform_int_distribution<uint32_t> rows(1, maxRows), gap(0, 5), x(0, 1u << 19), width(1, 4000);
    sl::SpanChains chains;
    uint32_t firstRow = 0;
    size_t offset = 0;
    for (size_t c = 0; c < count; ++c) {
        const uint32_t n = rows(random);
        chains.chains.push_back({firstRow, n, offset});
        offset += n;
        firstRow += gap(random);
    }
    chains.starts.resize(offset);
    chains.ends.resize(offset);
    for (size_t k = 0; k < offset; ++k) {
        chains.starts[k] = kBias + x(random);
        chains.ends[k] = chains.starts[k] + width(random);
    }
    // The widest reach of the chain x range at one chain row each.
    if (offset > 2) {
        chains.starts[random() % offset] = kBias - 1;
        chains.ends[random() % offset] = kBias + (1u << 19) + 4000;
    }
    return chains;
}

std::vector<uint32_t> HalfWidths(int32_t reach)
{
    std::vector<uint32_t> w(static_cast<size_t>(2 * reach + 1));
    for (int32_t i = -reach; i <= reach; ++i)
        w[static_cast<size_t>(i + reach)] = static_cast<uint32_t>(8192 - 8192 * std::abs(i) / (reach + 1));
    return w;
}

std::vector<sl::ChainInterval> GrownRow(const sl::SpanChains& chains, int64_t out, int32_t reach,
                                        const std::vector<uint32_t>& halfWidth, uint8_t flags)
{
    std::vector<sl::ChainInterval> row;
    for (size_t c = 0; c < chains.chains.size(); ++c) {
        if (chains.chains[c].firstRow <= out + reach)
            row.push_back({0xDEADBEEF, 0xDEADBEEF, static_cast<uint32_t>(c)});
    }
    sltest::CSimdFlagsScope scope(flags);
    row.resize(sl::GrowChainRow(chains, row.data(), row.size(), out, reach, halfWidth.data()));
    return row;
}

TEST(SpanChainsSimd, Sse2RowPassGivesThePlainIntervals)
{
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2";
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (const int32_t reach : {0, 1, 2, 3, 5, 24, 40}) {
        const std::vector<uint32_t> halfWidth = HalfWidths(reach);
        for (const uint32_t maxRows : {1u, 4u, 9u, 70u}) {
            const sl::SpanChains chains = RandomChains(random, 40, maxRows);
            const int64_t lastRow = chains.chains.back().firstRow + maxRows;
            for (int64_t out = -reach - 1; out <= lastRow + reach + 1; ++out) {
                SCOPED_TRACE("reach " + std::to_string(reach) + " rows " + std::to_string(maxRows) + " out " +
                             std::to_string(out) + " seed " + std::to_string(seed));
                const std::vector<sl::ChainInterval> plain = GrownRow(chains, out, reach, halfWidth, 0);
                const std::vector<sl::ChainInterval> sse2 = GrownRow(chains, out, reach, halfWidth, sl::kSimdSse2);
                ASSERT_EQ(sse2.size(), plain.size());
                for (size_t k = 0; k < plain.size(); ++k) {
                    ASSERT_EQ(sse2[k].chain, plain[k].chain) << k;
                    ASSERT_EQ(sse2[k].start, plain[k].start) << k;
                    ASSERT_EQ(sse2[k].end, plain[k].end) << k;
                }
            }
        }
    }
}

// count chains as RandomChains makes them, their x values within width
// eighths of kBias, with the least start and the greatest end both present.
sl::SpanChains RandomChainsWithin(std::mt19937& random, size_t count, uint32_t maxRows, uint32_t width)
{
    sl::SpanChains chains = RandomChains(random, count, maxRows);
    std::uniform_int_distribution<uint32_t> x(0, width - 1);
    for (size_t k = 0; k < chains.starts.size(); ++k) {
        const uint32_t a = x(random), b = x(random);
        chains.starts[k] = kBias + std::min(a, b);
        chains.ends[k] = kBias + std::max(a, b) + 1;
    }
    chains.starts[random() % chains.starts.size()] = kBias;
    chains.ends[random() % chains.ends.size()] = kBias + width;
    return chains;
}

// Every chain's interval in each output row it reaches, on the plain row
// pass and on the SSE2 pass after PrepareChainRowPass; the number of table
// entries the SSE2 side made, or 0 when it kept to the row-by-row pass.
size_t ExpectSse2GivesThePlainIntervals(const sl::SpanChains& plainChains, int32_t reach,
                                        const std::vector<uint32_t>& halfWidth, bool expectTable)
{
    sl::SpanChains chains = plainChains;
    {
        sltest::CSimdFlagsScope scope(sl::kSimdSse2);
        EXPECT_EQ(sl::PrepareChainRowPass(chains, halfWidth), expectTable);
    }
    const int64_t lastRow = static_cast<int64_t>(plainChains.chains.back().firstRow) + plainChains.chains.back().rows;
    for (int64_t out = -reach - 1; out <= lastRow + reach + 1; ++out) {
        SCOPED_TRACE("out " + std::to_string(out));
        const std::vector<sl::ChainInterval> plain = GrownRow(plainChains, out, reach, halfWidth, 0);
        const std::vector<sl::ChainInterval> sse2 = GrownRow(chains, out, reach, halfWidth, sl::kSimdSse2);
        EXPECT_EQ(sse2.size(), plain.size());
        for (size_t k = 0; k < plain.size() && k < sse2.size(); ++k) {
            EXPECT_EQ(sse2[k].chain, plain[k].chain) << k;
            EXPECT_EQ(sse2[k].start, plain[k].start) << k;
            EXPECT_EQ(sse2[k].end, plain[k].end) << k;
        }
        if (testing::Test::HasFailure())
            break;
    }
    return chains.grown.size();
}

TEST(SpanChainsSimd, Sse2GrownTableGivesThePlainIntervals)
{
    // Shapes whose grown width fills the 16-bit range exactly, and narrower
    // ones: the extremes of the range are reached, chains shorter and
    // longer than the reach and than a vector, output rows whose reach
    // meets only one end of a chain, and chains ending where the arrays end.
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2";
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (const int32_t reach : {0, 1, 2, 3, 5, 7, 8, 9, 24, 40}) {
        const std::vector<uint32_t> halfWidth = HalfWidths(reach);
        const uint32_t fullWidth = UINT16_MAX - 2 * halfWidth[static_cast<size_t>(reach)];
        for (const uint32_t width : {fullWidth, 3000u, 1u}) {
            for (const uint32_t maxRows : {1u, 7u, 8u, 9u, 17u, 70u}) {
                SCOPED_TRACE("reach " + std::to_string(reach) + " width " + std::to_string(width) + " rows " +
                             std::to_string(maxRows) + " seed " + std::to_string(seed));
                const sl::SpanChains chains = RandomChainsWithin(random, 30, maxRows, width);
                ExpectSse2GivesThePlainIntervals(chains, reach, halfWidth, true);
                ASSERT_FALSE(HasFailure());
            }
        }
    }
}

TEST(SpanChainsSimd, GrownTableIsMadeOnlyWhereItFits)
{
    // The grown width (shape width plus twice the widest half-width) at the
    // edge of 16 bits and past it, and a table past its entry limit: where
    // no table is made, the SSE2 pass grows row by row with the same result.
    // Without SSE2 no table is made.
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2";
    struct Case {
        uint32_t width;
        uint32_t grow; // the widest half-width
        size_t chains;
        int32_t reach;
        bool table;
    };
    // Chains of 1 to 9 rows: with this reach the table holds 100 of them
    // but not 300.
    const int32_t wideReach = static_cast<int32_t>(sl::kMaxGrownTableEntries / 500);
    const Case cases[] = {
        {1, 0, 10, 1, true},
        {UINT16_MAX, 0, 10, 1, true},
        {UINT16_MAX + 1, 0, 10, 1, false},
        {UINT16_MAX - 2 * 8192, 8192, 10, 1, true},
        {UINT16_MAX - 2 * 8192 + 1, 8192, 10, 1, false},
        {UINT16_MAX - 48, 24, 10, 1, true},
        {UINT16_MAX - 47, 24, 10, 1, false},
        {1u << 19, 3, 10, 1, false},
        {3000, 24, 100, wideReach, true},
        {3000, 24, 300, wideReach, false},
    };
    std::mt19937 random(20261227);
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " grow " + std::to_string(c.grow) + " chains " +
                     std::to_string(c.chains));
        std::vector<uint32_t> halfWidth(2 * static_cast<size_t>(c.reach) + 1, c.grow / 2);
        halfWidth[static_cast<size_t>(c.reach)] = c.grow;
        const sl::SpanChains chains = RandomChainsWithin(random, c.chains, 9, c.width);
        const size_t entries = ExpectSse2GivesThePlainIntervals(chains, c.reach, halfWidth, c.table);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(entries != 0, c.table);
        EXPECT_LE(entries, sl::kMaxGrownTableEntries);

        // A table left from an earlier grow is dropped where none is made.
        sl::SpanChains stale = chains;
        stale.grownAt.assign(stale.chains.size(), 0);
        stale.grown.assign(8, 1);
        {
            sltest::CSimdFlagsScope scope(0);
            EXPECT_FALSE(sl::PrepareChainRowPass(stale, halfWidth));
        }
        EXPECT_TRUE(stale.grownAt.empty());
        EXPECT_TRUE(stale.grown.empty());
    }
}

} // namespace
