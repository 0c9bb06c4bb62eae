/*
 * Runs random insertions on the segment list and on a plain vector side by side, comparing them at
 * intervals and once more when both are full. The same list is then refilled with ascending
 * starts, so that its partition point can be compared with a linear count. Last it is copied and
 * cleared, to show that the copy keeps its contents. Each stage works on what the one before left,
 * so their order matters.
 */
#include "subtitles/time_segment_list.h"
#include "tests/support/test_seed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

using namespace sl;

void ExpectSameAs(const CTimeSegmentList& list, const std::vector<int32_t>& model, const char* where)
{
    // The size check is fatal so that the loop cannot index past the end of a shorter list.
    ASSERT_EQ(list.Size(), model.size()) << where;
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(list[i].start, model[i]) << where << " at " << i;
}

// Inserts at random places, far past one chunk, against a plain vector.
TEST(TimeSegmentList, InsertsAndIndexesLikeAVector)
{
    const unsigned seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    CTimeSegmentList list;
    std::vector<int32_t> model;
    for (int32_t n = 0; n < 6000; ++n) {
        size_t at = rng() % (model.size() + 1);
        if (n % 7 == 0)
            at = model.size(); // appends too
        list.Insert(at, TimeSegment{n, n + 1, {n}});
        model.insert(model.begin() + at, n);
        if (n % 997 == 0)
            ExpectSameAs(list, model, "growing");
    }
    ExpectSameAs(list, model, "grown");
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(list[i].cues, std::vector<int32_t>{model[i]});

    // PartitionPoint over a sorted key agrees with a linear count.
    std::vector<TimeSegment> sorted;
    for (int32_t k = 0; k < 3000; ++k)
        sorted.push_back(TimeSegment{k * 2, k * 2 + 1, {}});
    list.Assign(std::move(sorted));
    for (int i = 0; i < 500; ++i)
        list.Insert(list.Size(), TimeSegment{6000 + i * 2, 6001 + i * 2, {}});
    // Starts run 0, 2, ... 6998, so t = -2 expects 0 and the last values expect all 3500.
    for (int32_t t = -2; t < 7100; t += 3) {
        size_t linear = 0;
        while (linear < list.Size() && list[linear].start <= t)
            ++linear;
        ASSERT_EQ(list.PartitionPoint([&](const TimeSegment& s) { return s.start <= t; }), linear) << t;
    }

    CTimeSegmentList copy = list;
    EXPECT_EQ(copy.Size(), list.Size());
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.PartitionPoint([](const TimeSegment&) { return true; }), 0u);
    list.Insert(0, TimeSegment{1, 2, {}});
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_EQ(copy[copy.Size() - 1].start, 6998);
}

} // namespace
