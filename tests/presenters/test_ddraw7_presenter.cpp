/*
 * Checks the DirectDraw 7 presenter in two layers. The first tests call plain functions that
 * choose surface formats, clip the copy to the screen and convert captured pixels, so they run
 * without a device. The fixture tests then drive a real presenter in a window: a test fills the
 * video surface, calls Paint, and reads pixels back from the render target. Subtitles come from a
 * provider that draws one block, and they arrive on another thread, so those tests paint
 * repeatedly until the block shows. Where the presenter cannot be created, the fixture tests are
 * skipped.
 */
#include "presenters/ddraw7/ddraw7_surface_choices.h"
#include "presenters/presenter_settings.h"
#include "tests/presenters/presenter_test_support.h"
#include "tests/presenters/test_ddraw7_support.h"
#include "tests/support/test_ddraw7_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ddraw7test::CBlockProvider;
using ddraw7test::CTestDDraw7Presenter;
using ddraw7test::kBlock;
using ddraw7test::kBlue;
using ddraw7test::kGreen;
using ddraw7test::kRed;
using ddraw7test::kSecond;
using ddraw7test::PixelAt;

constexpr int kVideoWidth = 320;
constexpr int kVideoHeight = 240;

// Modes 1 and 2 expect a texture and a single 32-bit choice whatever the display depth. The other
// modes expect a plain surface, with a 16-bit second choice only when the display itself is
// 16-bit; 24 bits adds none.
TEST(DDraw7SurfaceChoices, VideoSurfacesByRenderModeAndDisplayDepth)
{
    struct Case {
        int renderMode;
        int displayBits;
        bool texture;
        std::vector<DWORD> bitCounts; // in the order tried
    };
    const Case cases[] = {{2, 32, true, {32}}, {1, 16, true, {32}}, {2, 16, true, {32}},
                          {0, 32, false, {32}}, {0, 16, false, {32, 16}}, {3, 16, false, {32, 16}},
                          {0, 24, false, {32}}};
    for (const Case& c : cases) {
        const std::vector<DDSURFACEDESC2> descs =
            sl::VideoSurfaceDescs({720, 576}, c.renderMode, c.displayBits);
        // Has to stop the test on a mismatch, because the loop below indexes bitCounts by the
        // position in descs.
        ASSERT_EQ(descs.size(), c.bitCounts.size()) << c.renderMode << "/" << c.displayBits;
        for (size_t i = 0; i < descs.size(); ++i) {
            const DDSURFACEDESC2& d = descs[i];
            EXPECT_EQ(d.dwWidth, 720u);
            EXPECT_EQ(d.dwHeight, 576u);
            EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.bitCounts[i]);
            EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
            EXPECT_EQ((d.ddsCaps.dwCaps & DDSCAPS_TEXTURE) != 0, c.texture);
        }
        // Two entries occur only with the 16-bit fallback, which must be 5-6-5: five red bits, six
        // green, five blue.
        if (descs.size() == 2) {
            EXPECT_EQ(descs[1].ddpfPixelFormat.dwRBitMask, 0xF800u);
            EXPECT_EQ(descs[1].ddpfPixelFormat.dwGBitMask, 0x07E0u);
            EXPECT_EQ(descs[1].ddpfPixelFormat.dwBBitMask, 0x001Fu);
        }
        EXPECT_EQ(descs[0].ddpfPixelFormat.dwRBitMask, 0xFF0000u);
    }
}

// The copy to the screen never asks for more of the render target than it
// has: a window larger than the display is copied in its displayed part.
TEST(DDraw7SurfaceChoices, ScreenCopyIsClippedToTheRenderTarget)
{
    struct Case {
        SIZE window;
        POINT origin;
        RECT source;
        RECT destination;
    };
    const SIZE display = {1920, 1080};
    // The size is cut to the display's before the origin is added, and the origin does not shift
    // the source. In the third row, min(2000, 1920) = 1920 wide from x = -40 ends at 1880. A
    // window with either side zero gives two empty rectangles, even though its other side is 480.
    const Case cases[] = {
        {{640, 480}, {100, 50}, {0, 0, 640, 480}, {100, 50, 740, 530}},
        {{2560, 1440}, {0, 0}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {{2000, 500}, {-40, 10}, {0, 0, 1920, 500}, {-40, 10, 1880, 510}},
        {{0, 480}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const sl::ScreenCopy copy = sl::ScreenCopyRects(c.window, c.origin, display);
        EXPECT_TRUE(EqualRect(&copy.source, &c.source)) << c.window.cx;
        EXPECT_TRUE(EqualRect(&copy.destination, &c.destination)) << c.window.cx;
    }
}

// A 16-bit display gives 5-6-5 capture surfaces; their pixels reach the
// image as 32-bit rows, bottom row first.
TEST(DDraw7SurfaceChoices, CapturedSurfacesBecomeBottomUpRows)
{
    struct Case {
        DWORD bits;
        uint32_t top, bottom; // as stored in the surface
        uint32_t topRgb, bottomRgb;
    };
    const Case cases[] = {{32, 0x00FF0000, 0x000000FF, kRed, kBlue},
                          {16, 0xF800, 0x07E0, kRed, kGreen}};
    for (const Case& c : cases) {
        // The pitch is longer than a row of pixels (12 bytes at 32 bits, 6 at 16), so a copy that
        // steps by width instead of pitch picks up the wrong bytes for the second row.
        constexpr int kW = 3, kH = 2, kPitch = 16;
        uint8_t surface[kPitch * kH] = {};
        for (int x = 0; x < kW; ++x) {
            if (c.bits == 32) {
                reinterpret_cast<uint32_t*>(surface)[x] = c.top;
                reinterpret_cast<uint32_t*>(surface + kPitch)[x] = c.bottom;
            } else {
                reinterpret_cast<uint16_t*>(surface)[x] = uint16_t(c.top);
                reinterpret_cast<uint16_t*>(surface + kPitch)[x] = uint16_t(c.bottom);
            }
        }
        DDSURFACEDESC2 locked = {};
        locked.dwWidth = kW;
        locked.dwHeight = kH;
        locked.lPitch = kPitch;
        locked.lpSurface = surface;
        locked.ddpfPixelFormat.dwRGBBitCount = c.bits;
        // Green in bits 5 to 10 marks the 16-bit surface as 5-6-5.
        locked.ddpfPixelFormat.dwGBitMask = c.bits == 16 ? 0x07E0 : 0xFF00;
        // Six pixels plus one guard element behind them, which shows a write past the last row.
        uint32_t rows[kW * kH + 1] = {};
        rows[kW * kH] = 0xDEADBEEF; // must stay untouched
        ASSERT_TRUE(sl::CopySurfaceToDibRows(locked, reinterpret_cast<BYTE*>(rows))) << c.bits;
        // Elements 0 to 2 hold the surface's lower row and 3 to 5 its upper one. The mask ignores
        // the top byte. For 16 bits, full red 0xF800 must widen to 0xFF0000, not stop at 0xF80000.
        for (int x = 0; x < kW; ++x) {
            EXPECT_EQ(rows[x] & 0xFFFFFF, c.bottomRgb) << c.bits;
            EXPECT_EQ(rows[kW + x] & 0xFFFFFF, c.topRgb) << c.bits;
        }
        EXPECT_EQ(rows[kW * kH], 0xDEADBEEFu);
    }
    // An 8-bit surface has no conversion and must be reported as a failure.
    DDSURFACEDESC2 palettised = {};
    palettised.dwWidth = palettised.dwHeight = 1;
    palettised.ddpfPixelFormat.dwRGBBitCount = 8;
    uint8_t pixel = 0;
    palettised.lpSurface = &pixel;
    uint32_t row = 0;
    EXPECT_FALSE(sl::CopySurfaceToDibRows(palettised, reinterpret_cast<BYTE*>(&row)));
}

// Owns the window, the presenter and the optional provider for one test. GoogleTest calls TearDown
// even when SetUp fails or skips, so both pointers start null and are checked before release.
class DDraw7Presenter : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before anything that can leave SetUp early, since TearDown deletes the critical
        // section in every case.
        InitializeCriticalSection(&owner);
        ASSERT_NE(window.Handle(), nullptr);
        ShowWindow(window.Handle(), SW_SHOWNOACTIVATE);
        // Starts as a failure, so a constructor that never sets it counts as having no device.
        HRESULT hr = E_FAIL;
        presenter = new CTestDDraw7Presenter(window.Handle(), &hr, &error);
        // This is the fixture's own reference, given back in TearDown. It is taken before the skip
        // below, so a presenter without a device is released as well.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            GTEST_SKIP() << "no DirectDraw 7 device here: "
                         << std::string(error.begin(), error.end());
        presenter->SetNativeVideoSize(kVideoWidth, kVideoHeight);
        ASSERT_EQ(presenter->AllocSurfaces(), S_OK);
        // The window and video rectangles both match the native size, so video pixels and render
        // target pixels line up one to one until a test changes the position.
        presenter->SetPosition({0, 0, kVideoWidth, kVideoHeight}, {0, 0, kVideoWidth, kVideoHeight});
    }
    void TearDown() override
    {
        // The presenter lets go of the provider before either is released, and the critical
        // section goes last because the provider was given its address.
        if (presenter) {
            presenter->DetachProviderLocks();
            presenter->SetSubtitleProvider(nullptr);
            presenter->NonDelegatingRelease();
        }
        if (provider)
            provider->NonDelegatingRelease();
        DeleteCriticalSection(&owner);
    }

    // Reads the surface back on each call, so it shows what the latest Paint left there.
    uint32_t At(int x, int y) { return PixelAt(presenter->RenderTarget(), x, y); }

    // Changes only the video surface; the render target keeps its old picture until Paint(true). A
    // failed assertion here ends this helper but not the calling test.
    void ShowFrame(uint32_t colour)
    {
        ASSERT_TRUE(sltest::FillSurface7(presenter->VideoSurface(), colour));
    }

    // Call it at most once in a test: the fixture keeps one provider pointer and releases it once.
    void UseBlockProvider()
    {
        provider = new CBlockProvider(&owner, kBlock, kRed);
        provider->NonDelegatingAddRef();
        presenter->SetSubtitleProvider(provider);
    }

    // Paints until the render-ahead worker has the subtitle ready (it
    // renders on its own thread); false when it never appears.
    bool PaintUntilSubtitleShows()
    {
        // 200 attempts with 10 ms sleeps give the worker at least two seconds.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // One second lies inside the provider's segment of 0 to 10 s, and (30, 30) lies inside
            // its block.
            presenter->SetPresentationTime(kSecond);
            if (presenter->Paint(true) == S_OK && At(30, 30) == kRed)
                return true;
            Sleep(10);
        }
        return false;
    }

    presentertest::CTestWindow window{kVideoWidth, kVideoHeight};
    CRITICAL_SECTION owner;
    std::wstring error;
    CTestDDraw7Presenter* presenter = nullptr;
    CBlockProvider* provider = nullptr;
};

// The right and bottom edges are exclusive: (159, 119) is the last video pixel, while column 160
// and row 120 are already black.
TEST_F(DDraw7Presenter, PaintsTheVideoFrameOverTheVideoRectangleOnly)
{
    ShowFrame(kGreen);
    presenter->SetPosition({0, 0, kVideoWidth, kVideoHeight}, {0, 0, 160, 120});
    ASSERT_EQ(presenter->Paint(true), S_OK);
    EXPECT_EQ(At(0, 0), kGreen);
    EXPECT_EQ(At(159, 119), kGreen);
    EXPECT_EQ(At(160, 60), 0u);
    EXPECT_EQ(At(60, 120), 0u);
}

// Probes both sides of the block's edges. {20, 20, 60, 40} covers columns 20 to 59 and rows 20 to
// 39, so column 60 and row 40 still show video.
TEST_F(DDraw7Presenter, DrawsTheSubtitleOverTheVideo)
{
    ShowFrame(kGreen);
    UseBlockProvider();
    ASSERT_TRUE(PaintUntilSubtitleShows());
    EXPECT_EQ(At(20, 20), kRed);
    EXPECT_EQ(At(59, 39), kRed);
    EXPECT_EQ(At(19, 30), kGreen);
    EXPECT_EQ(At(60, 30), kGreen);
    EXPECT_EQ(At(30, 40), kGreen);
}

// The first Paint leaves a green frame behind, so black afterwards proves that the old picture was
// cleared and not merely left undrawn.
TEST_F(DDraw7Presenter, AnEmptyVideoRectangleDrawsNoVideo)
{
    ShowFrame(kGreen);
    ASSERT_EQ(presenter->Paint(true), S_OK);
    presenter->SetPosition({0, 0, kVideoWidth, kVideoHeight}, {0, 0, 0, 0});
    ASSERT_EQ(presenter->Paint(true), S_OK);
    EXPECT_EQ(At(100, 100), 0u);
    EXPECT_EQ(At(0, 0), 0u);
}

// Paint(false) succeeds without composing: the new blue frame stays hidden until the next
// Paint(true).
TEST_F(DDraw7Presenter, PaintingWithoutDrawingKeepsTheComposedFrame)
{
    ShowFrame(kGreen);
    ASSERT_EQ(presenter->Paint(true), S_OK);
    ShowFrame(kBlue);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(100, 100), kGreen);
    ASSERT_EQ(presenter->Paint(true), S_OK);
    EXPECT_EQ(At(100, 100), kBlue);
}

// Either a zero native size or empty rectangles make Paint return S_FALSE. An empty video
// rectangle inside a real window is different and still returns S_OK.
TEST_F(DDraw7Presenter, NothingIsPaintedBeforeThereIsVideo)
{
    presenter->SetNativeVideoSize(0, 0);
    EXPECT_EQ(presenter->Paint(true), S_FALSE);
    presenter->SetNativeVideoSize(kVideoWidth, kVideoHeight);
    presenter->SetPosition({0, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_EQ(presenter->Paint(true), S_FALSE);
}

// The loss lasts across Paint calls until ResetDevice. The provider is not set again afterwards,
// so the block's return shows that the presenter kept it.
TEST_F(DDraw7Presenter, SubtitlesSurviveADeviceReset)
{
    UseBlockProvider();
    ASSERT_TRUE(PaintUntilSubtitleShows());
    presenter->MarkDeviceLost();
    EXPECT_EQ(presenter->Paint(true), S_FALSE);
    EXPECT_EQ(presenter->Paint(true), S_FALSE);
    ASSERT_TRUE(presenter->ResetDevice());
    EXPECT_FALSE(presenter->DeviceLost());
    ShowFrame(kGreen);
    EXPECT_TRUE(PaintUntilSubtitleShows());
    EXPECT_EQ(At(100, 100), kGreen);
}

TEST_F(DDraw7Presenter, CurrentImageIsABottomUpDibOfTheComposedVideo)
{
    // Red in the top half of the frame, blue in the bottom half.
    ASSERT_TRUE(sltest::FillSurface7(presenter->VideoSurface(), kRed, 0, kVideoHeight / 2));
    ASSERT_TRUE(sltest::FillSurface7(presenter->VideoSurface(), kBlue, kVideoHeight / 2));
    UseBlockProvider();
    ASSERT_TRUE(PaintUntilSubtitleShows());

    // The size pointer is required. With a null image the call only reports the bytes needed, here
    // 320 * 240 * 4 + 40 = 307240, and a buffer one byte short is refused.
    EXPECT_EQ(presenter->GetCurrentImage(nullptr, nullptr), E_POINTER);
    uint32_t size = 0;
    ASSERT_EQ(presenter->GetCurrentImage(nullptr, &size), S_OK);
    const uint32_t needed = kVideoWidth * kVideoHeight * 4 + 40;
    EXPECT_EQ(size, needed);
    std::vector<BYTE> image(needed);
    uint32_t small = needed - 1;
    EXPECT_EQ(presenter->GetCurrentImage(image.data(), &small), E_OUTOFMEMORY);
    ASSERT_EQ(presenter->GetCurrentImage(image.data(), &size), S_OK);
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, kVideoWidth);
    EXPECT_EQ(header.biHeight, kVideoHeight);
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biSizeImage, DWORD(kVideoWidth * kVideoHeight * 4));
    // Skips the 40-byte header and counts rows from the bottom, so row 0 is the last line of the
    // picture. Copying with memcpy avoids reading a uint32_t through a BYTE pointer.
    auto pixel = [&](int x, int rowFromBottom) {
        uint32_t value;
        std::memcpy(&value, image.data() + 40 + (size_t(rowFromBottom) * kVideoWidth + x) * 4, 4);
        return value & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(100, 0), kBlue);
    EXPECT_EQ(pixel(100, kVideoHeight - 1), kRed);
    // The subtitle is part of the composed image: block rows 20..39 from
    // the top are rows 200..219 from the bottom.
    EXPECT_EQ(pixel(30, kVideoHeight - 1 - 30), kRed);
    EXPECT_EQ(pixel(100, kVideoHeight - 1 - 30), kRed);
}

} // namespace
