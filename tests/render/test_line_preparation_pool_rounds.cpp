// How the calling thread takes part in a round of the line preparation pool:
// it starts on the tasks at once (a round of a few tasks never waits for a
// worker to wake: with the workers held it runs them all itself and never
// sleeps), it can use finished tasks between its own (between() is called on
// it, and once more after the last task returned), the one worker it wakes
// wakes the others when there is work for them, workers started ahead of a
// round all join it, and the worker limit holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "render/styled_text/line_preparation_pool.h"

namespace {

using namespace sl;

// Keeps the pool's workers from taking tasks for one scope.
class CHeldWorkers {
public:
    explicit CHeldWorkers(CLinePreparationPool& pool) : m_pool(pool) { m_pool.HoldWorkers(true); }
    ~CHeldWorkers() { m_pool.HoldWorkers(false); }
    CHeldWorkers(const CHeldWorkers&) = delete;
    CHeldWorkers& operator=(const CHeldWorkers&) = delete;

private:
    CLinePreparationPool& m_pool;
};

TEST(LinePreparationPoolRounds, ARoundOfAFewTasksNeverWaitsForAWorkerToWake)
{
    CLinePreparationPool pool;
    // Workers are made first, so that there are some to wait for.
    pool.Run(8, [](size_t) {});
    const size_t counts[] = {2, 3, 5, 8};
    for (size_t count : counts) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> calls(count);
        {
            CHeldWorkers held(pool);
            pool.Run(count, [&](size_t i) { calls[i].fetch_add(1); });
            EXPECT_EQ(pool.CallerTasksOfLastRound(), count);
            EXPECT_EQ(pool.CallerSleepsOfLastRound(), 0u);
        }
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(calls[i].load(), 1) << "task " << i;
    }
    // Released workers take nothing of the rounds that are over, and the
    // next round runs every task once.
    std::vector<std::atomic<int>> calls(16);
    pool.Run(calls.size(), [&](size_t i) { calls[i].fetch_add(1); });
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].load(), 1) << "task " << i;
}

// Runs rounds of as many tasks as the pool has threads (its workers and
// the caller), each task waiting until every thread has taken one: only a
// round in which every worker was woken gets there (the tasks give up 10 s
// after the round began, so a pool that wakes too few fails instead of
// hanging).
void ExpectEveryThreadJoinsEachRound(CLinePreparationPool& pool, int rounds)
{
    const size_t threads = pool.WorkerCount() + 1;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::mutex mutex;
        std::condition_variable arrived;
        std::set<std::thread::id> seen;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pool.Run(threads, [&](size_t) {
            std::unique_lock<std::mutex> hold(mutex);
            seen.insert(std::this_thread::get_id());
            arrived.notify_all();
            arrived.wait_until(hold, giveUp, [&] { return seen.size() >= threads; });
        });
        ASSERT_EQ(seen.size(), threads);
    }
}

TEST(LinePreparationPoolRounds, EveryWorkerJoinsARoundWithWorkForAll)
{
    CLinePreparationPool pool;
    pool.Run(CLinePreparationPool::kMaxWorkers + 1, [](size_t) {});
    if (pool.WorkerCount() < 2)
        GTEST_SKIP() << "fewer than two workers on this machine";
    ExpectEveryThreadJoinsEachRound(pool, 3);
}

// Workers started ahead of a round (the first worker makes the others while
// the caller goes on) are as many as that round would have made, and every
// one of them takes part in the next round.
TEST(LinePreparationPoolRounds, WorkersStartedAheadAllJoinTheNextRound)
{
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t limit = std::min<size_t>(processors - 1, CLinePreparationPool::kMaxWorkers);
    const size_t counts[] = {0, 1, 2, 3, CLinePreparationPool::kMaxWorkers + 1, 64};
    for (size_t count : counts) {
        SCOPED_TRACE(count);
        CLinePreparationPool pool;
        pool.StartWorkersAhead(count);
        EXPECT_EQ(pool.WorkerCount(), std::min(count > 0 ? count - 1 : 0, limit));
        ExpectEveryThreadJoinsEachRound(pool, 2);
    }
}

// A pool may end at once after workers were asked for, while its first
// worker is still making the others: every thread made is joined (the test
// would hang or crash otherwise), with and without a round in between.
TEST(LinePreparationPoolRounds, APoolEndsWhileItsWorkersAreBeingMade)
{
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        {
            CLinePreparationPool pool;
            pool.StartWorkersAhead(CLinePreparationPool::kMaxWorkers + 1);
        }
        std::atomic<int> calls{0};
        {
            CLinePreparationPool pool;
            pool.Run(CLinePreparationPool::kMaxWorkers + 1, [&](size_t) { calls.fetch_add(1); });
        }
        EXPECT_EQ(calls.load(), int(CLinePreparationPool::kMaxWorkers + 1));
    }
}

// The use the drawing thread makes of between(): it consumes the results
// of tasks in index order as they become done. Every result is consumed
// once, in order, on the calling thread, and the last is consumed before
// Run returns, whoever ran the tasks.
TEST(LinePreparationPoolRounds, BetweenSeesFinishedTasksInOrderOnTheCallingThread)
{
    const size_t counts[] = {1, 2, 3, 7, 40};
    CLinePreparationPool pool;
    for (int held = 0; held < 2; ++held) {
        for (size_t count : counts) {
            SCOPED_TRACE(count);
            SCOPED_TRACE(held ? "workers held" : "workers free");
            std::unique_ptr<CHeldWorkers> hold;
            if (held)
                hold = std::make_unique<CHeldWorkers>(pool);
            std::vector<std::atomic<bool>> done(count);
            std::vector<size_t> consumed;
            bool elsewhere = false;
            const std::thread::id caller = std::this_thread::get_id();
            pool.Run(
                count,
                [&](size_t i) {
                    // Work of a few microseconds, unequal, so that tasks end
                    // out of order on the workers.
                    volatile unsigned sink = 0;
                    for (unsigned n = 0; n < 2000u * unsigned(1 + i % 5); ++n)
                        sink = sink + n;
                    done[i].store(true, std::memory_order_release);
                },
                [&] {
                    elsewhere = elsewhere || std::this_thread::get_id() != caller;
                    while (consumed.size() < count && done[consumed.size()].load(std::memory_order_acquire))
                        consumed.push_back(consumed.size());
                });
            EXPECT_FALSE(elsewhere);
            ASSERT_EQ(consumed.size(), count);
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(consumed[i], i);
        }
    }
}

TEST(LinePreparationPoolRounds, TheWorkerLimitHolds)
{
    const unsigned limits[] = {0, 1, 2, 3};
    for (unsigned limit : limits) {
        SCOPED_TRACE(limit);
        CLinePreparationPool pool;
        pool.SetWorkerLimit(limit);
        std::vector<std::atomic<int>> calls(24);
        for (int round = 0; round < 3; ++round)
            pool.Run(calls.size(), [&](size_t i) { calls[i].fetch_add(1); });
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].load(), 3) << "task " << i;
        EXPECT_LE(pool.WorkerCount(), size_t(limit));
        pool.StartWorkersAhead(calls.size());
        EXPECT_LE(pool.WorkerCount(), size_t(limit));
        if (limit == 0) {
            EXPECT_EQ(pool.CallerTasksOfLastRound(), calls.size());
        }
        if (limit > 0 && std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(pool.WorkerCount(), 0u);
        }
    }
}

} // namespace
