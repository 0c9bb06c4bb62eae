/*
 * Checks the presenters' default settings, the names given to Direct3D error codes and the
 * conversion of counter readings to 100 ns units. The three parts share no state here, and most
 * tests compare small tables of inputs with expected results.
 */
#include "presenters/d3d_error_text.h"
#include "presenters/presenter_clock.h"
#include "presenters/presenter_settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

namespace {

TEST(PresenterSettings, DefaultsAreTheBuiltInOnes)
{
    const sl::PresenterSettings& s = sl::GetPresenterSettings();
    EXPECT_FALSE(s.followMonitor);
    EXPECT_FALSE(s.device.presentImmediately);
    EXPECT_TRUE(s.device.spinNearTarget);
    EXPECT_TRUE(s.device.waitForScanLine);
    EXPECT_EQ(s.device.flushBeforePresent, 1);
    EXPECT_EQ(s.device.flushAfterPresent, 1);
    EXPECT_EQ(s.device.waitForFlush, 0);
    EXPECT_EQ(s.renderMode, sl::VideoSurfacePerBufferTexture);
    EXPECT_EQ(s.resizer, sl::ResizerBilinear);
    EXPECT_TRUE(s.mixerOptionA);
    EXPECT_FALSE(s.mixerOptionB);
    EXPECT_EQ(s.subtitleQueueLength, 10);
    EXPECT_TRUE(s.powerOfTwoTextures);
    EXPECT_FALSE(s.animateSubtitles);
    EXPECT_TRUE(s.adapter.empty());
    // Both calls must give the same object, not equal copies.
    EXPECT_EQ(&s, &sl::GetPresenterSettings());
}

TEST(PresenterSettings, EvrSampleCountIsClampedToFourThroughSixty)
{
    const int cases[][2] = {{0, 4}, {-3, 4}, {4, 4}, {10, 10}, {60, 60}, {61, 60}};
    for (const auto& c : cases) {
        sl::PresenterSettings s;
        s.bufferCount = c[0];
        EXPECT_EQ(sl::EvrSampleCount(s), c[1]) << "buffer count " << c[0];
    }
    // The default buffer count therefore lies at or below the lower limit of 4.
    EXPECT_EQ(sl::EvrSampleCount(sl::GetPresenterSettings()), 4);
}

TEST(PresenterSettings, DevicePartsCompareAsOneBlock)
{
    sl::PresenterDeviceSettings a, b;
    EXPECT_TRUE(a == b);
    // One differing array element is enough to make the whole block unequal.
    b.colourManagementParameters[2] = 1;
    EXPECT_FALSE(a == b);
}

TEST(D3DErrorText, KnownCodesGiveTheirSymbolicNames)
{
    // Success codes such as S_PRESENT_OCCLUDED have names too, so the lookup is not limited to
    // failures.
    const struct {
        DWORD code;
        const wchar_t* text;
    } cases[] = {{0x88760868, L"D3DERR_DEVICELOST"},
                 {0x88760869, L"D3DERR_DEVICENOTRESET"},
                 {0x08760878, L"S_PRESENT_OCCLUDED"},
                 {0x0876086F, L"D3DOK_NOAUTOGEN"},
                 {0x8000FFFF, L"E_UNEXPECTED"},
                 {0x8876017C, L"D3DERR_OUTOFVIDEOMEMORY"},
                 {0x88760874, L"D3DERR_DEVICEHUNG"}};
    for (const auto& c : cases)
        EXPECT_EQ(sl::GetD3DErrorText(static_cast<HRESULT>(c.code)), c.text);
}

TEST(D3DErrorText, OtherCodesNameTheCodeBeforeTheSystemText)
{
    const std::wstring text = sl::GetD3DErrorText(E_OUTOFMEMORY);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The system text after it varies with the Windows language and is left unchecked.
    EXPECT_EQ(text.rfind(L"Error 0x8007000E\n", 0), 0u) << text;
    // A code no table knows still gives its line.
    const std::wstring unknown = sl::GetD3DErrorText(static_cast<HRESULT>(0xA1B2C3D4));
    EXPECT_EQ(unknown.rfind(L"Error 0xA1B2C3D4\n", 0), 0u);
}

TEST(PresenterClock, MulDivKeepsTheFullProduct)
{
    // The quotient is rounded down, as 7 x 3 / 2 = 10 shows. A zero divisor gives the largest
    // value instead of a division fault.
    const struct {
        uint64_t a, b, c, expected;
    } cases[] = {
        {0, 10000000, 3579545, 0},
        {3579545, 10000000, 3579545, 10000000},
        // A counter of a day at 3 GHz times 1e7 needs more than 64 bits.
        {259200000000000ull, 10000000, 3000000000ull, 864000000000ull},
        {UINT64_MAX, 10000000, 10000000, UINT64_MAX},
        {uint64_t(1) << 63, 4, 8, uint64_t(1) << 62},
        {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX},
        {7, 3, 2, 10},
        {UINT64_MAX, 2, 1, UINT64_MAX}, // quotient past 64 bits saturates
        {5, 5, 0, UINT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sl::MulDivU64(c.a, c.b, c.c), c.expected) << c.a << " x " << c.b << " / " << c.c;
}

// A frequency of 0 selects the millisecond count: 500000 x 10000 = 5000000000, with the counter
// value 123 ignored.
TEST(PresenterClock, TimerFallbackIsFormedInSixtyFourBits)
{
    // Past 429,496 ms a 32-bit product of milliseconds x 10000 would wrap.
    EXPECT_EQ(sl::Time100nsFromCounter(123, 0, 500000), 5000000000ull);
    // With a real frequency the last argument is ignored: 2000 ticks at 1000 a second are 2 s, or
    // 20000000 units.
    EXPECT_EQ(sl::Time100nsFromCounter(2000, 1000, 77), 20000000ull);
}

TEST(PresenterClock, MovesForward)
{
    const uint64_t before = sl::GetCurrentTime100ns();
    // Only growth is checked, since the length of a Sleep is not exact.
    Sleep(5);
    EXPECT_GT(sl::GetCurrentTime100ns(), before);
}

} // namespace
