// The line preparation pool: its workers compute with the caller's
// floating-point settings (a line prepared on a worker must come out as it
// would on the drawing thread, whatever precision and rounding the host's
// thread runs with), every task of a round runs once before the round
// returns, and workers are made only as rounds need them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/floating_point_control.h"
#include "render/styled_text/line_preparation_pool.h"

namespace {

using namespace sl;

uint16_t CurrentX87Control()
{
    return ReadFloatingPointControl().x87;
}

void SetX87Control(uint16_t word)
{
    FloatingPointControl control = ReadFloatingPointControl();
    control.x87 = word;
    ApplyFloatingPointControl(control);
}

TEST(LinePreparationPool, WorkersTakeTheCallersFloatingPointControl)
{
    const uint16_t original = CurrentX87Control();
    // Precision (bits 8-9) and rounding (bits 10-11) with every exception masked.
    const struct {
        const char* what;
        uint16_t word;
    } settings[] = {
        {"53-bit, to nearest", 0x027F},
        {"64-bit, to nearest", 0x037F},
        {"24-bit, toward zero", 0x0C7F},
        {"64-bit, down", 0x077F},
    };
    CLinePreparationPool pool;
    for (const auto& setting : settings) {
        SetX87Control(setting.word);
        constexpr size_t kTasks = 48;
        std::vector<uint16_t> seen(kTasks, 0);
        std::mutex mutex;
        std::condition_variable otherThreadRan;
        const std::thread::id caller = std::this_thread::get_id();
        bool workerRan = false;
        pool.Run(kTasks, [&](size_t i) {
            seen[i] = CurrentX87Control();
            std::unique_lock<std::mutex> hold(mutex);
            if (std::this_thread::get_id() != caller) {
                workerRan = true;
                otherThreadRan.notify_all();
            } else if (i == 0) {
                // Hold the caller's first task until a worker has taken one,
                // so that a worker's settings are really looked at.
                otherThreadRan.wait_for(hold, std::chrono::seconds(10), [&] { return workerRan; });
            }
        });
        const uint16_t expected = CurrentX87Control();
        SetX87Control(original);
        EXPECT_EQ(expected, setting.word) << setting.what;
        if (pool.WorkerCount() > 0) {
            EXPECT_TRUE(workerRan) << setting.what;
        }
        for (size_t i = 0; i < kTasks; ++i)
            EXPECT_EQ(seen[i], setting.word) << setting.what << ", task " << i;
    }
    SetX87Control(original);
}

// Rounds of many sizes, one pool: every index of a round is called exactly
// once and before Run returns, whatever workers of earlier rounds are still
// waking; workers are made as rounds need them, one fewer than the round's
// tasks and never more than the limit.
TEST(LinePreparationPool, EveryTaskRunsOnceAndWorkersGrowWithTheRounds)
{
    const size_t counts[] = {1, 2, 2, 3, 1, 5, 9, 2, 17, 40, 1, 64, 3};
    CLinePreparationPool pool;
    size_t workersBefore = 0;
    for (size_t count : counts) {
        std::vector<std::atomic<int>> calls(count);
        pool.Run(count, [&](size_t i) { calls[i].fetch_add(1); });
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(calls[i].load(), 1) << count << " tasks, task " << i;
        const size_t workers = pool.WorkerCount();
        EXPECT_GE(workers, workersBefore) << count << " tasks";
        EXPECT_LE(workers, std::max(workersBefore, count - 1)) << count << " tasks";
        EXPECT_LE(workers, size_t(CLinePreparationPool::kMaxWorkers)) << count << " tasks";
        workersBefore = workers;
    }
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(pool.WorkerCount(), 0u);
    }
}

// A task that throws loses only itself: the round still ends and the
// others run.
TEST(LinePreparationPool, AThrowingTaskLosesOnlyItself)
{
    CLinePreparationPool pool;
    for (int round = 0; round < 4; ++round) {
        std::atomic<int> ran{0};
        pool.Run(12, [&](size_t i) {
            ran.fetch_add(1);
            if (i % 3 == 0)
                throw std::runtime_error("no shape");
        });
        EXPECT_EQ(ran.load(), 12) << "round " << round;
    }
}

} // namespace
