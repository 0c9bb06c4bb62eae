// The split of a stage's outputs into edge runs.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "convert/graph/resample_positions.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;

// Checks SetUpResamplePositions by brute force. Classify decides from the taps of one output which
// run it belongs to, and ExpectRunsMatchTheTaps does so for every output and compares the counts
// with the runs returned. The enumerators stand in the order in which the runs follow each other
// along the outputs; the order check relies on that, and their values index the counters.
enum Run { kBefore, kLeft, kInside, kRight, kAfter };

// The run of an output whose first tap is input sample first, by the
// definitions of the runs.
Run Classify(int64_t first, int taps, int width)
{
    int64_t last = first + taps - 1;
    // Taps that reach only sample 0 need no filter, as the result is that sample. With 4 taps on
    // 10 samples, a first tap of -3 is before, -2 and -1 are left, 0 to 6 inside, 7 and 8 right,
    // and 9 is after.
    if (last <= 0)
        return kBefore;
    if (first < 0)
        return kLeft;
    if (last <= width - 1)
        return kInside;
    if (first < width - 1)
        return kRight;
    return kAfter;
}

void ExpectRunsMatchTheTaps(int32_t count, int64_t start, int32_t width, int32_t taps, int32_t step)
{
    ResamplePositions p = SetUpResamplePositions(count, start, width, taps, step);
    int expected[5] = {};
    int previous = kBefore;
    for (int32_t j = 0; j < count; ++j) {
        // Positions are 16.16 fixed point and the shift rounds down: -0x8000 puts the first tap on
        // sample -1, not 0.
        Run run = Classify((start + static_cast<int64_t>(j) * step) >> 16, taps, width);
        ASSERT_GE(run, previous) << "runs out of order at output " << j;
        previous = run;
        ++expected[run];
    }
    SCOPED_TRACE(testing::Message() << "count " << count << " start " << start << " width " << width << " taps "
                                    << taps << " step " << step);
    EXPECT_EQ(p.count, count);
    EXPECT_EQ(p.step, step);
    EXPECT_EQ(p.before, expected[kBefore]);
    EXPECT_EQ(p.inside, expected[kInside]);
    EXPECT_EQ(p.after, expected[kAfter]);
    // With more taps than samples no output lies inside, and one may overlap both ends. Classify
    // calls that kLeft, so the two partial counts are only comparable as a sum.
    if (taps > width) {
        EXPECT_EQ(p.leftPartial + p.rightPartial, 0);
        EXPECT_EQ(p.bothEdges, expected[kLeft] + expected[kRight]);
    } else {
        EXPECT_EQ(p.leftPartial, expected[kLeft]);
        EXPECT_EQ(p.rightPartial, expected[kRight]);
        EXPECT_EQ(p.bothEdges, 0);
    }
    // start belongs to the first output after the before run. For start -0x8000, step 0x8000 and 2
    // taps on 5 samples, one output lies before, so start becomes 0.
    EXPECT_EQ(p.start, start + static_cast<int64_t>(step) * p.before);
}

TEST(ResamplePositions, RunsFollowWhereTheTapsMeetTheEdges)
{
    struct Case {
        int32_t count;
        int64_t start;
        int32_t width, taps, step;
    };
    const Case cases[] = {
        {8, -0x18000, 1, 4, 0x2000},   // one sample enlarged eight times
        {3, -0x50000, 5, 12, 0x20000}, // taps wider than the row: everything in bothEdges
        {10, -0x8000, 5, 2, 0x8000},   // 2x enlargement, co-sited
        {5, 0, 5, 1, 0x10000},         // nearest, identity
        {4, -0x10000, 4, 4, 0x10000},  // identity with four taps
        {16, -0x60000, 40, 12, 0x30000},
        {100, -0x400000, 10, 4, 0x1000}, // long runs before and after
        {7, 0x20000, 5, 2, 0x10000},     // starting inside, ending after
    };
    for (const Case& c : cases)
        ExpectRunsMatchTheTaps(c.count, c.start, c.width, c.taps, c.step);
}

TEST(ResamplePositions, RandomRequestsFollowTheTaps)
{
    uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (int i = 0; i < 2000; ++i) {
        int32_t width = 1 + random() % 40;
        int32_t taps = 1 + random() % 24;
        int32_t step = 0x1000 + random() % 0x50000;
        int32_t count = random() % 60;
        // From 32 samples before the row to just under 32 after its beginning; count may be 0.
        int64_t start = static_cast<int64_t>(random() % 0x400000) - 0x200000;
        ExpectRunsMatchTheTaps(count, start, width, taps, step);
    }
}

TEST(ResamplePositions, WideImagesDoNotOverflow)
{
    // 60000 x 65536 does not fit 32 bits; the runs must still be right.
    ExpectRunsMatchTheTaps(120000, -0x18000, 60000, 4, 0x8000);
    ExpectRunsMatchTheTaps(30000, -0x50000, 60000, 12, 0x20000);
    ResamplePositions p = SetUpResamplePositions(120000, -0x18000, 60000, 4, 0x8000);
    EXPECT_EQ(p.before + p.Filtered() + p.after, 120000);
    // Three outputs overlap each edge, which leaves 119994 inside.
    EXPECT_GT(p.inside, 119000);
}

TEST(ResamplePositions, FixedPointOfFloatsTruncatesTowardZero)
{
    EXPECT_EQ(ToFixed16(0.5), 0x8000);
    EXPECT_EQ(ToFixed16(1.0 / 3.0), 0x5555);
    EXPECT_EQ(ToFixed16(-0.25), -0x4000);
    // Rounding down would give -0x5556.
    EXPECT_EQ(ToFixed16(-1.0 / 3.0), -0x5555);
}

} // namespace
