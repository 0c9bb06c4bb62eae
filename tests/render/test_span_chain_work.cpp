// Chains built on working memory that other shapes (or junk) left are the
// chains built on fresh memory: the grouping, the joins at forks and the
// SSE2 grown table read nothing the build did not write first.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/span_chains.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/support/test_seed.h"

namespace {

// Fill spans of bars turned like the glyphs of a turned line: many chains,
// forks where bars touch.
std::vector<sl::Span> TurnedBarFill(double degrees, int32_t length, int32_t thickness, int bars)
{
    std::vector<sltest::PolyShape> shapes;
    for (int b = 0; b < bars; ++b)
        shapes.push_back(sltest::TurnedRect64(4000 + b * (thickness * 2.2), 3000 + (b % 3) * 500, degrees,
                                              length, thickness));
    sl::CGlyphRasterizer r;
    sltest::SetPolygons(r, shapes);
    EXPECT_TRUE(r.BuildSpans());
    return r.FillSpans();
}

std::vector<uint32_t> HalfWidths(int32_t reach)
{
    std::vector<uint32_t> w(static_cast<size_t>(2 * reach + 1));
    for (int32_t i = -reach; i <= reach; ++i)
        w[static_cast<size_t>(i + reach)] = static_cast<uint32_t>(reach + 3 - std::abs(i));
    return w;
}

template <class T>
void FillWithJunk(std::vector<T>& v, size_t count, std::mt19937& rng)
{
    v.resize(count);
    auto* bytes = reinterpret_cast<unsigned char*>(v.data());
    for (size_t i = 0; i < count * sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(rng());
}

// Every working array, count entries of junk (the result arrays too).
void JunkWork(sl::SpanChains& chains, size_t count, std::mt19937& rng)
{
    sl::SpanChainWork& w = chains.work;
    FillWithJunk(w.chainOf, count, rng);
    FillWithJunk(w.upPartner, count, rng);
    FillWithJunk(w.downCount, count, rng);
    FillWithJunk(w.upCount, count, rng);
    FillWithJunk(w.firstChainAt, count, rng);
    FillWithJunk(w.next, count, rng);
    FillWithJunk(w.taken, count, rng);
    FillWithJunk(w.joined, count, rng);
    FillWithJunk(w.joinedStarts, count, rng);
    FillWithJunk(w.joinedEnds, count, rng);
    FillWithJunk(w.growLanes, count, rng);
    FillWithJunk(w.narrowRows, count, rng);
    FillWithJunk(chains.chains, count, rng);
    FillWithJunk(chains.starts, count, rng);
    FillWithJunk(chains.ends, count, rng);
    FillWithJunk(chains.grown, count, rng);
    FillWithJunk(chains.grownAt, count, rng);
}

// The chains of each step: grouped, joined at forks, with the grown table.
enum class Step { kGrouped, kJoined, kTable };
constexpr Step kSteps[] = {Step::kGrouped, Step::kJoined, Step::kTable};

void Build(const std::vector<sl::Span>& fill, int32_t reach, Step last, sl::SpanChains& chains)
{
    sl::BuildSpanChains(fill, chains);
    if (last != Step::kGrouped)
        sl::JoinChainsAtForks(chains);
    if (last == Step::kTable)
        sl::PrepareChainRowPass(chains, HalfWidths(reach));
}

bool SameChains(const sl::SpanChains& a, const sl::SpanChains& b)
{
    if (a.chains.size() != b.chains.size())
        return false;
    for (size_t c = 0; c < a.chains.size(); ++c) {
        if (a.chains[c].firstRow != b.chains[c].firstRow || a.chains[c].rows != b.chains[c].rows ||
            a.chains[c].offset != b.chains[c].offset)
            return false;
    }
    return a.starts == b.starts && a.ends == b.ends && a.rowCount == b.rowCount && a.grown == b.grown &&
           a.grownAt == b.grownAt && a.grownBase == b.grownBase;
}

struct Case {
    double degrees;
    int32_t length, thickness;
    int bars;
    int32_t reach;
};

const Case kCases[] = {
    {0.0, 6000, 600, 1, 0},  {17.5, 5000, 500, 4, 3},   {45.0, 8000, 300, 6, 12},
    {90.0, 4000, 900, 3, 1}, {133.0, 9000, 250, 8, 24}, {271.5, 3000, 700, 2, 40},
};

} // namespace

TEST(SpanChainWork, ChainsOnLeftOverOrJunkMemoryAreTheChainsOnFreshMemory)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        std::vector<std::vector<sl::Span>> fills;
        for (const Case& c : kCases) {
            fills.push_back(TurnedBarFill(c.degrees, c.length, c.thickness, c.bars));
            ASSERT_FALSE(fills.back().empty());
        }
        for (Step step : kSteps) {
            std::vector<sl::SpanChains> expected(fills.size());
            for (size_t i = 0; i < fills.size(); ++i)
                Build(fills[i], kCases[i].reach, step, expected[i]);
            // One set reused for every case in turn (what the cases before
            // left), and sets of junk both shorter and longer than a case needs.
            sl::SpanChains kept;
            for (int round = 0; round < 3; ++round) {
                for (size_t k = 0; k < fills.size(); ++k) {
                    const size_t i = (k * 5 + round) % fills.size();
                    Build(fills[i], kCases[i].reach, step, kept);
                    EXPECT_TRUE(SameChains(expected[i], kept))
                        << "kept, step " << int(step) << " case " << i << " round " << round << " simd "
                        << int(flags) << " seed " << seed;
                    for (size_t junk : {size_t(7), fills[i].size() / 2, fills[i].size() * 3 + 100}) {
                        sl::SpanChains junked;
                        JunkWork(junked, junk, rng);
                        Build(fills[i], kCases[i].reach, step, junked);
                        EXPECT_TRUE(SameChains(expected[i], junked))
                            << "junk " << junk << ", step " << int(step) << " case " << i << " simd "
                            << int(flags) << " seed " << seed;
                    }
                }
            }
        }
    }
}
