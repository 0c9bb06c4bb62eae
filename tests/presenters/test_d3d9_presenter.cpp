/*
 * Drives a whole presenter on a hidden window and judges it by the pixels of its back buffer. A
 * frame is filled with one colour, painted and read back at points on both sides of an edge.
 * Subtitles come from a small provider that draws one rectangle. Since they are rendered on
 * another thread, the tests paint repeatedly until the rectangle shows. Device loss, image
 * capture, extra pixel shaders and refresh rate measurement are covered too. After a reset the
 * frame is filled again before the picture is checked.
 */
#include "platform/lock_scope.h"
#include "pictures/subtitle_provider.h"
#include "presenters/d3d9/d3d9_presenter.h"
#include "tests/presenters/pass_test_presenter.h"
#include "tests/support/test_d3d9_device.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kVideoWidth = 320;
constexpr int kVideoHeight = 240;
// Times count in units of 100 ns, so ten million make a second.
constexpr int64_t kSecond = 10000000;
// Colours are kept without alpha because At masks the top byte away; ShowFrame's callers add
// 0xFF000000.
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0xFF0000;
// Right and bottom are exclusive: the last red pixel is (59, 39), while (60, 30) and (30, 40) show
// the video.
constexpr RECT kSubtitleRect = {20, 20, 60, 40};

// One opaque red rectangle from 0 to 10 s.
class CRectangleProvider : public sl::CSubtitleProvider {
public:
    explicit CRectangleProvider(CRITICAL_SECTION* owner) : CSubtitleProvider(owner) {}
    sl::SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double) override
    {
        // Position 1 stands for the single rectangle and 0 for no subtitle, so from 10 s on there
        // is nothing to show.
        return time < 10 * kSecond ? 1 : 0;
    }
    sl::SubtitlePosition STDMETHODCALLTYPE NextPosition(sl::SubtitlePosition) override
    {
        // Nothing follows the one rectangle, which ends a walk through the positions.
        return 0;
    }
    int64_t STDMETHODCALLTYPE SegmentStartTime(sl::SubtitlePosition, double) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStopTime(sl::SubtitlePosition, double) override
    {
        return 10 * kSecond;
    }
    // The picture is the same throughout its segment, so one rendering serves all of its times.
    bool STDMETHODCALLTYPE IsTimeVarying(sl::SubtitlePosition) override { return false; }
    HRESULT STDMETHODCALLTYPE DrawFrame(sl::PictureBuffer* target, int64_t, double,
                                        RECT* drawnArea) override
    {
        // Touches the rectangle's pixels and nothing else, and reports exactly that area in
        // drawnArea.
        for (LONG y = kSubtitleRect.top; y < kSubtitleRect.bottom; ++y) {
            // The pitch is counted in bytes, so the row is found on the byte pointer before the
            // cast to pixels. The cast to ptrdiff_t keeps the product signed and wide.
            auto* row = reinterpret_cast<uint32_t*>(target->bits + ptrdiff_t(y) * target->pitch);
            for (LONG x = kSubtitleRect.left; x < kSubtitleRect.right; ++x)
                row[x] = kRed; // alpha byte 0: opaque
        }
        *drawnArea = kSubtitleRect;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(sl::SubtitlePosition, SIZE*, SIZE*,
                                                 POINT*) override
    {
        return E_NOTIMPL;
    }
};

// Opens protected members of the presenter to the tests and adds a way to write a frame and to
// read the result.
class CTestD3D9Presenter : public presentertest::CPassTestPresenter {
public:
    using CPassTestPresenter::CPassTestPresenter;

    using CD3D9Presenter::DisplaySize;
    using CD3D9Presenter::MarkDeviceLost;

    // Fills the frame to show with colour, as a renderer would write it.
    HRESULT ShowFrame(D3DCOLOR colour)
    {
        // There is no surface to fill before AllocSurfaces has succeeded, and the caller then gets
        // E_UNEXPECTED.
        IDirect3DSurface9* video = CurrentVideoSurface();
        return video ? Device()->ColorFill(video, nullptr, colour) : E_UNEXPECTED;
    }

    // The back buffer after the last present (the swap effect copies).
    std::vector<uint32_t> ReadBackBuffer(int* width)
    {
        IDirect3DSurface9* back = nullptr;
        if (FAILED(Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
            return {};
        std::vector<uint32_t> pixels = sltest::ReadSurfacePixels(Device(), back, width);
        // GetBackBuffer added a reference. One left behind would make a later device reset fail.
        back->Release();
        return pixels;
    }
};

// Each test starts with a 320x240 video that fills a window of the same size, so video and window
// coordinates agree until a test moves the video.
class D3D9Presenter : public testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExW(0, L"STATIC", L"d3d9 presenter test", WS_POPUP, 0, 0,
                                 kVideoWidth, kVideoHeight, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        InitializeCriticalSection(&owner);
        HRESULT hr = E_FAIL;
        presenter = new CTestD3D9Presenter(window, &hr, &error);
        // Taken before hr is checked, so TearDown can release the presenter whether or not its
        // construction succeeded.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            GTEST_SKIP() << "no Direct3D 9 device here: " << std::string(error.begin(), error.end());
        presenter->SetNativeVideoSize(kVideoWidth, kVideoHeight);
        ASSERT_EQ(presenter->AllocSurfaces(), S_OK);
        presenter->SetPosition({0, 0, kVideoWidth, kVideoHeight}, {0, 0, kVideoWidth, kVideoHeight});
    }
    void TearDown() override
    {
        // The presenter goes before the lock: a test that stops at a failed assertion may leave a
        // provider attached that was built on this lock.
        if (presenter)
            presenter->NonDelegatingRelease();
        DeleteCriticalSection(&owner);
        if (window)
            DestroyWindow(window);
    }

    // Reads the whole back buffer for one pixel, which is slow but reflects the latest present.
    // The value for a failed read has its top byte set, so it can't equal a masked colour.
    uint32_t At(int x, int y)
    {
        int width = 0;
        const std::vector<uint32_t> pixels = presenter->ReadBackBuffer(&width);
        return pixels.empty() ? 0xDEADBEEF : pixels[size_t(y) * width + x] & 0xFFFFFF;
    }

    // Paints until the render-ahead worker has the subtitle ready (it renders
    // on its own thread); false when it never appears.
    bool PaintUntilSubtitleShows()
    {
        // 200 tries with 10 ms between them give the worker at least two seconds.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // One second lies inside the rectangle's 0 to 10 s, and (30, 30) lies inside its area.
            presenter->SetPresentationTime(kSecond);
            if (presenter->Paint(false) == S_OK && At(30, 30) == kRed)
                return true;
            Sleep(10);
        }
        return false;
    }

    HWND window = nullptr;
    CRITICAL_SECTION owner;
    std::wstring error;
    CTestD3D9Presenter* presenter = nullptr;
};

TEST_F(D3D9Presenter, PaintsTheVideoFrameOverTheVideoRectangleOnly)
{
    EXPECT_TRUE(presenter->TexturePathUsed());
    ASSERT_EQ(presenter->ShowFrame(0xFF000000 | kGreen), S_OK);
    // The video now covers a quarter of the window. (159, 119) is its last pixel, and the two
    // black points lie just past its right and bottom edges.
    presenter->SetPosition({0, 0, kVideoWidth, kVideoHeight}, {0, 0, 160, 120});
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(0, 0), kGreen);
    EXPECT_EQ(At(159, 119), kGreen);
    EXPECT_EQ(At(160, 60), 0u);
    EXPECT_EQ(At(60, 120), 0u);
}

TEST_F(D3D9Presenter, AnEmptyVideoRectangleMeansTheWholeWindow)
{
    ASSERT_EQ(presenter->ShowFrame(0xFF000000 | kGreen), S_OK);
    presenter->SetPosition({0, 0, kVideoWidth, kVideoHeight}, {0, 0, 0, 0});
    ASSERT_EQ(presenter->Paint(false), S_OK);
    // The far corner is green only if the video was stretched over the whole window.
    EXPECT_EQ(At(kVideoWidth - 1, kVideoHeight - 1), kGreen);
}

TEST_F(D3D9Presenter, DrawsTheSubtitleOverTheVideo)
{
    ASSERT_EQ(presenter->ShowFrame(0xFF000000 | kGreen), S_OK);
    auto* provider = new CRectangleProvider(&owner);
    // The test holds a reference of its own, so the provider outlives its removal from the
    // presenter and is let go at the end.
    provider->NonDelegatingAddRef();
    presenter->SetSubtitleProvider(provider);
    EXPECT_TRUE(PaintUntilSubtitleShows());
    EXPECT_EQ(At(20, 20), kRed);
    EXPECT_EQ(At(59, 39), kRed);
    EXPECT_EQ(At(19, 30), kGreen);
    EXPECT_EQ(At(60, 30), kGreen);
    EXPECT_EQ(At(30, 40), kGreen);
    // The locks are detached and the provider is removed while the test's reference still keeps it
    // alive.
    presenter->DetachProviderLocks();
    presenter->SetSubtitleProvider(nullptr);
    provider->NonDelegatingRelease();
}

TEST_F(D3D9Presenter, SubtitlesSurviveADeviceReset)
{
    auto* provider = new CRectangleProvider(&owner);
    provider->NonDelegatingAddRef();
    presenter->SetSubtitleProvider(provider);
    // The subtitle must be seen before the reset, or its appearance afterwards would not show that
    // it survived.
    ASSERT_TRUE(PaintUntilSubtitleShows());

    presenter->MarkDeviceLost();
    // S_FALSE reports that nothing was painted, without counting as a failure.
    EXPECT_EQ(presenter->Paint(false), S_FALSE);
    ASSERT_TRUE(presenter->ResetDevice());
    ASSERT_EQ(presenter->ShowFrame(0xFF000000 | kGreen), S_OK);
    EXPECT_TRUE(PaintUntilSubtitleShows());
    // This point lies outside the rectangle, so it shows that the video is drawn again along with
    // the subtitle.
    EXPECT_EQ(At(100, 100), kGreen);
    presenter->DetachProviderLocks();
    presenter->SetSubtitleProvider(nullptr);
    provider->NonDelegatingRelease();
}

TEST_F(D3D9Presenter, CurrentImageIsABottomUpPackedDib)
{
    uint32_t size = 0;
    // A null image asks just for the size: 320 * 240 * 4 bytes of pixels plus a 40 byte header
    // make 307240.
    ASSERT_EQ(presenter->GetCurrentImage(nullptr, &size), S_OK);
    EXPECT_EQ(size, uint32_t(kVideoWidth * kVideoHeight * 4 + 40));
    std::vector<BYTE> image(size);
    // One byte too few must be refused, which pins the check to the exact size.
    uint32_t small = size - 1;
    EXPECT_EQ(presenter->GetCurrentImage(image.data(), &small), E_OUTOFMEMORY);

    ASSERT_EQ(presenter->ShowFrame(0xFF000000 | kGreen), S_OK);
    // No Paint comes in between, so the call itself has to pick up the newly filled frame.
    ASSERT_EQ(presenter->GetCurrentImage(image.data(), &size), S_OK);
    BITMAPINFOHEADER header;
    // Copied out because a byte buffer should not be read through a pointer to another type.
    std::memcpy(&header, image.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, kVideoWidth);
    // A positive height is what marks a DIB as bottom-up.
    EXPECT_EQ(header.biHeight, kVideoHeight);
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biSizeImage, uint32_t(kVideoWidth * kVideoHeight * 4));
    uint32_t first = 0;
    // The pixels start right after the header, as there is neither a palette nor colour masks.
    std::memcpy(&first, image.data() + 40, 4);
    EXPECT_EQ(first & 0xFFFFFF, kGreen);
    EXPECT_EQ(presenter->GetCurrentImage(image.data(), nullptr), E_POINTER);
}

TEST_F(D3D9Presenter, ALostDeviceIsNotPaintedUntilReset)
{
    presenter->MarkDeviceLost();
    EXPECT_EQ(presenter->Paint(false), S_FALSE);
    // The second call shows that painting does not clear the lost state by itself; ResetDevice
    // does.
    EXPECT_EQ(presenter->Paint(false), S_FALSE);
    ASSERT_TRUE(presenter->ResetDevice());
    ASSERT_EQ(presenter->ShowFrame(0xFF000000 | kGreen), S_OK);
    EXPECT_EQ(presenter->Paint(false), S_OK);
}

TEST_F(D3D9Presenter, ScanLineTargetAndRefreshRateComeFromTheDisplay)
{
    const SIZE display = presenter->DisplaySize();
    EXPECT_GT(display.cx, 0);
    EXPECT_GT(presenter->GetRefreshRate(), 0.0);
    // The values depend on the machine, so the test checks ranges: the target must be a line of
    // the visible display.
    const int target = presenter->GetScanLineTarget();
    EXPECT_GE(target, 0);
    EXPECT_LT(target, display.cy);
}

TEST(D3D9PresenterConstruction, AHandleThatIsNotAWindowFails)
{
    // Starts as success, so the error code must have been written by the constructor.
    HRESULT hr = S_OK;
    std::wstring error;
    auto* presenter = new CTestD3D9Presenter(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7ff1)),
                                             &hr, &error);
    presenter->NonDelegatingAddRef();
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_FALSE(error.empty());
    // The object exists even though its construction failed, so it must tolerate a call and be
    // released in the usual way.
    EXPECT_EQ(presenter->Paint(false), S_FALSE);
    presenter->NonDelegatingRelease();
}

} // namespace

namespace {

// Wine's HLSL compiler has no tex2D and places uniforms where it likes, so
// the passes are checked with shaders that only write a colour.
const wchar_t kRedShader[] = L"float4 main(float2 t : TEXCOORD0) : COLOR { return float4(1, 0, 0, 1); }";
// A second colour lets a test tell which of two passes ran last.
const wchar_t kBlueShader[] = L"float4 main(float2 t : TEXCOORD0) : COLOR { return float4(0, 0, 1, 1); }";

// Starts from a green video in the top left quarter of a black window. A pass on the video and a
// pass on the whole window can then be told apart at (200, 200).
class D3D9PresenterShaders : public D3D9Presenter {
protected:
    void SetUp() override
    {
        D3D9Presenter::SetUp();
        // A skip in the base class returns from that function alone. Without this check the lines
        // below would use a presenter that has no device.
        if (IsSkipped())
            return;
        if (!sl::GetD3DX9Module())
            GTEST_SKIP() << "no D3DX9 library here";
        ASSERT_EQ(presenter->ShowFrame(0xFF000000 | kGreen), S_OK);
        presenter->SetPosition({0, 0, kVideoWidth, kVideoHeight}, {0, 0, 160, 120});
    }
};

TEST_F(D3D9PresenterShaders, APassBeforeTheResizeWorksOnTheVideo)
{
    ASSERT_EQ(presenter->AddPixelShaderEx(kRedShader, L"ps_2_0", false), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(200, 200), 0u); // outside the video it stays black
    // Both texts null empties the list.
    ASSERT_EQ(presenter->AddPixelShaderEx(nullptr, nullptr, false), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(10, 10), kGreen);
}

TEST_F(D3D9PresenterShaders, APassAfterTheResizeWorksOnTheWholePicture)
{
    // The last argument puts the pass after the resize, where it covers the window and not just
    // the video.
    ASSERT_EQ(presenter->AddPixelShaderEx(kRedShader, L"ps_2_0", true), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(200, 200), kRed); // the black around the video too
    // The last pass of the list decides.
    ASSERT_EQ(presenter->AddPixelShaderEx(kBlueShader, L"ps_2_0", true), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(10, 10), 0x0000FFu);
    // Passes before the resize are a list of their own.
    ASSERT_EQ(presenter->AddPixelShaderEx(nullptr, nullptr, false), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(10, 10), 0x0000FFu);
    ASSERT_EQ(presenter->AddPixelShaderEx(nullptr, nullptr, true), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(10, 10), kGreen);
    EXPECT_EQ(At(200, 200), 0u);
}

TEST_F(D3D9PresenterShaders, BadShadersAndHalfArgumentsAreRefused)
{
    // A shader needs both its text and its profile. One without the other is an error and does not
    // clear the list.
    EXPECT_EQ(presenter->AddPixelShaderEx(kRedShader, nullptr, false), E_INVALIDARG);
    EXPECT_EQ(presenter->AddPixelShaderEx(nullptr, L"ps_2_0", true), E_INVALIDARG);
    // The name nope is not declared, so the compiler rejects the text. The green pixel afterwards
    // shows that none of the refused shaders was kept.
    EXPECT_TRUE(FAILED(presenter->AddPixelShaderEx(L"float4 main() : COLOR { return nope; }",
                                                   L"ps_2_0", false)));
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(10, 10), kGreen);
}

TEST_F(D3D9PresenterShaders, PassesSurviveADeviceReset)
{
    // The pass is added once and not again after the reset, so the presenter has to keep it and
    // make its shader on the new device.
    ASSERT_EQ(presenter->AddPixelShaderEx(kRedShader, L"ps_2_0", false), S_OK);
    ASSERT_TRUE(presenter->ResetDevice());
    ASSERT_EQ(presenter->ShowFrame(0xFF000000 | kGreen), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(At(10, 10), kRed);
}

} // namespace

namespace {

// Passes true where the base class takes its choice of timing, and makes the device's raster
// status available to the test.
class CTimedTestPresenter : public sl::CD3D9Presenter {
public:
    CTimedTestPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CD3D9Presenter(window, result, true, error)
    {
    }
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown**) override { return E_NOTIMPL; }
    bool RasterStatusReadable()
    {
        D3DRASTER_STATUS status = {};
        // The device may be missing when construction failed, so it is checked first.
        return Device() && SUCCEEDED(Device()->GetRasterStatus(0, &status));
    }
};

// A timed presenter measures the display while it lives and stops measuring
// when it goes.
TEST(D3D9PresenterTiming, ATimedPresenterMeasuresTheRefreshRate)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"timing test", WS_POPUP, 0, 0, 64, 64, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    HRESULT hr = E_FAIL;
    std::wstring error;
    auto* presenter = new CTimedTestPresenter(window, &hr, &error);
    presenter->NonDelegatingAddRef();
    // The measurement follows the scan line, so a device that cannot report it has nothing to
    // test. This test has no fixture and cleans up on both ways out.
    if (FAILED(hr) || !presenter->RasterStatusReadable()) {
        presenter->NonDelegatingRelease();
        DestroyWindow(window);
        GTEST_SKIP() << "no device with a raster status here";
    }
    // A starved timing thread (a loaded machine) can miss scan-outs, and its
    // first readings then come out low; the filter settles as measurements
    // arrive, so the rate is read until it is plausible or time runs out.
    auto plausible = [](double hz) { return hz > 20.0 && hz < 250.0; };
    double rate = 0;
    // The rate starts at 0, which is not plausible, so at least one reading is taken. A thousand
    // waits of 10 ms limit the loop to about ten seconds.
    for (int i = 0; i < 1000 && !plausible(rate); ++i) {
        Sleep(10);
        rate = presenter->MeasuredRefreshRate();
    }
    // Checked again because the loop also ends when its time runs out.
    EXPECT_GT(rate, 20.0);
    EXPECT_LT(rate, 250.0);
    // The presenter goes before the window it was made for.
    presenter->NonDelegatingRelease();
    DestroyWindow(window);
}

} // namespace
