/*
 * Checks a clock that turns requested frame times into times that never run backwards. Advance
 * returns the time to use and moves the last time on, Reset sets a new starting point, and each
 * clock keeps its own state.
 */
#include "presenters/presentation_time.h"
#include "tests/support/test_seed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(PresentationTime, LateFramesNeverGoBackAndStillAdvance)
{
    struct Step {
        int64_t time;
        int64_t used;
        int64_t lastAfter;
    };
    // A time equal to the last is used as it is. A late one gets the last time, which then grows
    // by one: 90 after 100 uses 100 and leaves 101, so the next 90 uses 101.
    const Step steps[] = {{100, 100, 100}, {100, 100, 100}, {90, 100, 101},
                          {90, 101, 102},  {200, 200, 200}, {199, 200, 201}};
    sl::CPresentationTime clock;
    clock.Reset(50);
    for (const Step& s : steps) {
        EXPECT_EQ(clock.Advance(s.time), s.used) << "time " << s.time;
        EXPECT_EQ(clock.Last(), s.lastAfter) << "time " << s.time;
    }
}

TEST(PresentationTime, ResetStartsOverAtTheSegmentStart)
{
    sl::CPresentationTime clock;
    clock.Advance(500000000);
    clock.Reset(50000000);
    EXPECT_EQ(clock.Advance(50000000), 50000000);
    EXPECT_EQ(clock.Advance(60000000), 60000000);
}

TEST(PresentationTime, TwoClocksAreIndependent)
{
    sl::CPresentationTime first, second;
    first.Advance(1000000000);
    EXPECT_EQ(second.Advance(10), 10);
    EXPECT_EQ(first.Advance(10), 1000000000);
}

TEST(PresentationTime, EachThreadSeesItsTimesNonDecreasingUnderContention)
{
    const uint32_t seed = sltest::TestSeed();
    sl::CPresentationTime clock;
    constexpr int kThreads = 4;
    constexpr int kSteps = 20000;
    std::vector<std::vector<int64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread writes only its own inner vector, so the clock is the only contended
            // object. The random part outweighs the slow rise of i * 100, making many times late.
            std::mt19937 random(seed + t);
            for (int i = 0; i < kSteps; ++i)
                seen[t].push_back(clock.Advance(int64_t(random() % 1000000) + i * 100));
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (size_t i = 1; i < seen[t].size(); ++i)
            ASSERT_LE(seen[t][i - 1], seen[t][i]) << "thread " << t << " step " << i;
    }
}

} // namespace
