// The SSE2 twin of the chain reduction gives the plain min and max: every
// count from 1 up, rows starting at any offset of their arrays, arrays that
// end where the rows end (no slack to read), values across the whole range
// the rasterizer produces and the extremes in every position.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/span_chains.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/support/test_seed.h"

namespace {

struct Reduced {
    uint32_t left;
    uint32_t right;
    bool operator==(const Reduced&) const = default;
};

Reduced Reduce(const std::vector<uint32_t>& starts, const std::vector<uint32_t>& ends,
               const std::vector<uint32_t>& grow, size_t offset, uint8_t flags)
{
    sltest::CSimdFlagsScope scope(flags);
    Reduced r = {0, 0};
    sl::ReduceGrownChain(starts.data() + offset, ends.data() + offset, grow.data() + offset,
                         starts.size() - offset, r.left, r.right);
    return r;
}

TEST(SpanChainsSimd, Sse2ReductionGivesThePlainMinAndMax)
{
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2";
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    // Span x values: the bias plus a box of up to 2^19 eighths; growth up to
    // the widest radius (8192 eighths).
    constexpr uint32_t kBias = 0x40000000u;
    std::uniform_int_distribution<uint32_t> x(0, 1u << 19), width(1, 4000), grow(0, 8192);
    for (size_t count = 1; count <= 70; ++count) {
        for (size_t offset = 0; offset < 4; ++offset) {
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE("count " + std::to_string(count) + " offset " + std::to_string(offset) + " round " +
                             std::to_string(round) + " seed " + std::to_string(seed));
                const size_t size = offset + count;
                std::vector<uint32_t> starts(size), ends(size), grows(size);
                for (size_t k = 0; k < size; ++k) {
                    starts[k] = kBias + x(random);
                    ends[k] = starts[k] + width(random);
                    grows[k] = grow(random);
                }
                // Rounds 1 and 2 put the smallest start and the largest end in
                // one chosen row, first, last or between.
                if (round == 1 || round == 2) {
                    const size_t at = offset + (round == 1 ? random() % count : count - 1);
                    starts[at] = kBias - 8192;
                    grows[at] = 8192;
                    ends[at] = kBias + (1u << 19) + 8192;
                }
                // Round 3: every row alike.
                if (round == 3) {
                    for (size_t k = offset; k < size; ++k) {
                        starts[k] = starts[offset];
                        ends[k] = ends[offset];
                        grows[k] = grows[offset];
                    }
                }
                ASSERT_EQ(Reduce(starts, ends, grows, offset, sl::kSimdSse2), Reduce(starts, ends, grows, offset, 0));
            }
        }
    }
}

} // namespace
