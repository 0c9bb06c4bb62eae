// The line preparation pool's workers compute with the caller's
// floating-point settings: a line prepared on a worker must come out as it
// would on the drawing thread, whatever precision and rounding the host's
// thread runs with.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

} // namespace
