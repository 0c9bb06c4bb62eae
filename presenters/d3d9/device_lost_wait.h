// The bounded wait for a device that is lost at creation to become usable
// again, kept apart from the device so that its bound can be checked.
#pragma once

#include <windows.h>
#include <d3d9.h>

namespace sl {

// Calls testLevel (the device's TestCooperativeLevel) every pollMs until it
// answers anything but D3DERR_DEVICELOST or limitMs have passed, and gives
// its last answer. The limit is measured on the clock, not counted in
// sleeps: on a busy machine one sleep lasts far longer than asked, and the
// waiting thread (a player's) would be held many times the limit.
template <class TestLevel>
HRESULT WaitWhileDeviceLost(TestLevel&& testLevel, DWORD pollMs, DWORD limitMs)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const HRESULT level = testLevel();
        if (level != D3DERR_DEVICELOST || GetTickCount64() - start >= limitMs)
            return level;
        Sleep(pollMs);
    }
}

} // namespace sl
