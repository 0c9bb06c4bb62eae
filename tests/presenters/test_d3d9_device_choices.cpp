/*
 * Checks the decisions taken before and around device creation: the size of the subtitle texture,
 * the format of the video surface and the adapter to use. The first two are plain table tests
 * without a device. The adapter test needs a real Direct3D object and compares the choice with
 * what Direct3D reports.
 */
#include "presenters/d3d9/d3d9_device_choices.h"
#include "tests/support/test_d3d9_device.h"

#include <gtest/gtest.h>

namespace {

TEST(D3D9DeviceChoices, SubtitleTextureSizePresets)
{
    // Presets 0, 10 and -1 must give this size back, and no fixed preset in the table equals it.
    const SIZE display = {1920, 1200};
    const struct {
        int preset;
        SIZE size;
    } cases[] = {{0, display},    {1, {1024, 768}}, {4, {512, 384}},  {6, {2560, 1600}},
                 {9, {1280, 720}}, {10, display},   {-1, display}};
    for (const auto& c : cases) {
        const SIZE size = sl::SubtitleTextureSize(c.preset, display);
        EXPECT_EQ(size.cx, c.size.cx) << "preset " << c.preset;
        EXPECT_EQ(size.cy, c.size.cy) << "preset " << c.preset;
    }
}

TEST(D3D9DeviceChoices, VideoSurfaceFormats)
{
    using sl::VideoSurfaceOptions;
    // The vendor matters while no option is set: the first two entries differ in nothing else. The
    // last entry shows an option overriding it.
    const struct {
        VideoSurfaceOptions options;
        DWORD vendor;
        D3DFORMAT format;
    } cases[] = {
        {{}, 0x10DE, D3DFMT_A8R8G8B8},
        {{}, 0x1002, D3DFMT_X8R8G8B8},
        {{true, false, false, false}, 0x1002, D3DFMT_A32B32G32R32F},
        {{false, true, false, false}, 0, D3DFMT_A16B16G16R16F},
        {{false, false, true, false}, 0, D3DFMT_A2R10G10B10},
        {{false, false, false, true}, 0x1002, D3DFMT_A2R10G10B10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sl::VideoSurfaceFormat(c.options, c.vendor), c.format);
}

TEST(D3D9DeviceChoices, AnAdapterSettingNamingNoAdapterFallsBackToTheWindowsMonitor)
{
    sltest::CTestD3D9Device device(32, 32);
    if (!device.Direct3D())
        GTEST_SKIP() << "no Direct3D 9 here";
    // Starts with a value that SelectAdapter must overwrite, so a vendor left untouched is
    // noticed.
    DWORD vendor = 0xFFFF;
    const UINT chosen = sl::SelectAdapter(device.Direct3D(), device.Window(),
                                          L"{00000000-1111-2222-3333-444444444444}", &vendor);
    const HMONITOR monitor = MonitorFromWindow(device.Window(), MONITOR_DEFAULTTONEAREST);
    EXPECT_EQ(device.Direct3D()->GetAdapterMonitor(chosen), monitor);
    D3DADAPTER_IDENTIFIER9 identifier = {};
    ASSERT_EQ(device.Direct3D()->GetAdapterIdentifier(chosen, 0, &identifier), S_OK);
    EXPECT_EQ(vendor, identifier.VendorId);
    // Without a window there is no monitor to look for, so the result is adapter 0 with vendor 0.
    // The last check also passes null for the Direct3D object and for the vendor pointer.
    EXPECT_EQ(sl::SelectAdapter(device.Direct3D(), nullptr, L"", &vendor), 0u);
    EXPECT_EQ(vendor, 0u);
    EXPECT_EQ(sl::SelectAdapter(nullptr, device.Window(), L"", nullptr), 0u);
}

} // namespace
