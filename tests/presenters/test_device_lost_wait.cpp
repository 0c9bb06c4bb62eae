// The wait for a device lost at creation: it ends with the first answer
// that is not "lost", and gives up after its limit even when every poll is
// slow (a busy machine), instead of counting its sleeps as the time passed.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include "presenters/d3d9/device_lost_wait.h"

namespace {

TEST(DeviceLostWait, EndsWithTheFirstAnswerThatIsNotLost)
{
    const HRESULT answers[] = {D3D_OK, D3DERR_DEVICENOTRESET, D3DERR_DRIVERINTERNALERROR};
    for (HRESULT last : answers) {
        int polls = 0;
        const HRESULT level =
            sl::WaitWhileDeviceLost([&] { return ++polls < 3 ? D3DERR_DEVICELOST : last; }, 1, 60000);
        EXPECT_EQ(level, last);
        EXPECT_EQ(polls, 3);
    }
}

TEST(DeviceLostWait, SlowPollsDoNotStretchTheLimit)
{
    // Each poll takes 100 ms on top of its 20 ms sleep; a 300 ms limit then
    // allows a handful of polls. Counting the sleeps as the time passed
    // would poll 15 times (1.8 s).
    int polls = 0;
    const HRESULT level = sl::WaitWhileDeviceLost(
        [&] {
            ++polls;
            Sleep(100);
            return D3DERR_DEVICELOST;
        },
        20, 300);
    EXPECT_EQ(level, D3DERR_DEVICELOST);
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, 5);
}

} // namespace
