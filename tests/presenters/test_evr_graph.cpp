// The EVR presenter inside Wine's real Enhanced Video Renderer: the
// project's test source pushes green frames into the renderer our presenter
// is plugged into, and the frames it presents carry the subtitle drawn over
// them. Wine's renderer crashes inside its own code when it is released
// (with its default presenter too), so the graph runs in a child process
// that ends itself after the graph stopped, and the test judges the child
// by its exit code and its last line.
#include "pictures/subtitle_provider.h"
#include "presenters/evr/evr_presenter.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_d3d9_device.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <string>

namespace {

// The window, the video type and the subtitle bar share one coordinate space of 320 x 240, so a
// window pixel read back is the same picture pixel, without scaling.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int64_t kSecond = 10000000;
// Right and bottom are exclusive. The centre of the bar, (160, 195), is read back for red, and
// (10, 10), well outside it, for the plain video.
constexpr RECT kBar = {40, 180, 280, 210};
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

// A red bar over the lower part of the picture for the first 100 s.
class CBarProvider : public sl::CSubtitleProvider {
public:
    explicit CBarProvider(CRITICAL_SECTION* owner) : CSubtitleProvider(owner) {}
    // Position 1 means there is something to show, 0 means nothing. The stream lasts 2 s, so the
    // bar covers every frame of it.
    sl::SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double) override
    {
        return time < 100 * kSecond ? 1 : 0;
    }
    sl::SubtitlePosition STDMETHODCALLTYPE NextPosition(sl::SubtitlePosition) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStartTime(sl::SubtitlePosition, double) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStopTime(sl::SubtitlePosition, double) override
    {
        return 100 * kSecond;
    }
    bool STDMETHODCALLTYPE IsTimeVarying(sl::SubtitlePosition) override { return false; }
    // Writes the bar's pixels and nothing else; the loops also stop at the target's own size, so a
    // smaller buffer is not overrun.
    HRESULT STDMETHODCALLTYPE DrawFrame(sl::PictureBuffer* target, int64_t, double,
                                        RECT* drawnArea) override
    {
        for (LONG y = kBar.top; y < kBar.bottom && y < target->height; ++y) {
            // The row offset is computed in bytes, and in a signed type, before the cast to
            // pixels, because the pitch counts bytes and need not equal width x 4.
            auto* row = reinterpret_cast<uint32_t*>(target->bits + ptrdiff_t(y) * target->pitch);
            for (LONG x = kBar.left; x < kBar.right && x < target->width; ++x)
                row[x] = kRed; // alpha byte 0: opaque
        }
        *drawnArea = kBar;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(sl::SubtitlePosition, SIZE*, SIZE*, POINT*) override
    {
        return E_NOTIMPL;
    }
};

class CGraphPresenter : public sl::CEvrVideoPresenter {
public:
    CGraphPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CEvrVideoPresenter(window, result, error)
    {
    }
    // The back buffer after the last present (the swap effect copies), at
    // (x, y) of the window.
    uint32_t BackBufferAt(int x, int y)
    {
        // Every failure gives 0xDEADBEEF. A real reading has its top byte masked off, so the two
        // cannot be confused. The caller keeps x and y inside the window: the index is not
        // checked.
        IDirect3DSurface9* back = nullptr;
        if (!Device() || FAILED(Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
            return 0xDEADBEEF;
        int width = 0;
        const std::vector<uint32_t> pixels = sltest::ReadSurfacePixels(Device(), back, &width);
        back->Release();
        return pixels.empty() ? 0xDEADBEEF : pixels[size_t(y) * width + x] & 0xFFFFFF;
    }
};

// Ends the child with code and a last line saying what happened.
[[noreturn]] void EndChild(int code, const char* what)
{
    // The parent matches this line on the child's stderr. TerminateProcess does not flush the C
    // runtime's buffers, so both streams are flushed before it.
    fprintf(stderr, "evr graph: %s\n", what);
    fflush(stderr);
    fflush(stdout);
    // Ends the process without running destructors, so none of the ComPtr objects in
    // RunGraphInChild releases the renderer.
    TerminateProcess(GetCurrentProcess(), UINT(code));
    // TerminateProcess is not declared as never returning; the loop keeps the [[noreturn]]
    // promise.
    for (;;)
        Sleep(1000);
}

// Runs the whole scenario and leaves through EndChild on every path. Each failure has its own exit
// code from 2 to 8, so the code alone tells which step broke.
void RunGraphInChild()
{
    sltest::CComScope com;
    HWND window = CreateWindowExW(0, L"STATIC", L"evr graph test", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                  kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        EndChild(2, "no window");
    HRESULT hr = E_FAIL;
    std::wstring error;
    auto* presenter = new CGraphPresenter(window, &hr, &error);
    // The test's own reference keeps the raw pointer valid while the graph runs. It is never given
    // back, as the child ends without unwinding.
    presenter->NonDelegatingAddRef();
    if (FAILED(hr))
        EndChild(0, "skipped: no EVR presenter here");
    presenter->SetPosition({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight});
    CRITICAL_SECTION owner;
    // The provider is built on this lock, so it must outlive the provider. It does: this function
    // never returns.
    InitializeCriticalSection(&owner);
    auto* provider = new CBarProvider(&owner);
    provider->NonDelegatingAddRef();
    presenter->SetSubtitleProvider(provider);

    IUnknown* made = nullptr;
    hr = presenter->CreateRenderer(&made);
    if (FAILED(hr) || !made) {
        char text[64];
        snprintf(text, sizeof text, "CreateRenderer failed: %08lx", static_cast<unsigned long>(hr));
        EndChild(3, text);
    }
    sltest::ComPtr<IBaseFilter> renderer;
    // The returned code is not looked at; an empty pointer below tells that the interface is
    // missing.
    made->QueryInterface(IID_PPV_ARGS(&renderer));
    made->Release();
    if (!renderer)
        EndChild(4, "the renderer has no filter face");

    sltest::SourceOptions options;
    options.types.push_back(sltest::MakeVideoType(MEDIASUBTYPE_RGB32, kWidth, kHeight, 32, BI_RGB));
    // 50 frames of 400000 units (40 ms) make 2 s of video at 25 frames per second.
    options.frameCount = 50;
    options.frameDurationRt = 400000;
    options.fill = [](BYTE* data, size_t size, int) {
        // Stops before an incomplete last pixel. The bytes 00 FF 00 FF read as the little-endian
        // value 0xFF00FF00, which is kGreen once the top byte is masked.
        for (size_t i = 0; i + 3 < size; i += 4) {
            data[i] = 0x00;     // blue
            data[i + 1] = 0xFF; // green
            data[i + 2] = 0x00; // red
            data[i + 3] = 0xFF;
        }
    };
    sltest::ComPtr<IBaseFilter> source = sltest::CTestSourceFilter::Create(options);
    sltest::ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    if (!graph || FAILED(graph->AddFilter(source.Get(), L"source")) ||
        FAILED(graph->AddFilter(renderer.Get(), L"renderer")))
        EndChild(5, "the graph could not be built");
    sltest::ComPtr<IPin> out = sltest::FirstPin(source.Get(), PINDIR_OUTPUT);
    sltest::ComPtr<IPin> in = sltest::FirstPin(renderer.Get(), PINDIR_INPUT);
    // ConnectDirect puts no converter between the pins, so the renderer itself has to accept the
    // RGB32 type.
    if (!out || !in || FAILED(graph->ConnectDirect(out.Get(), in.Get(), nullptr)))
        EndChild(6, "the source does not connect to the renderer");
    sltest::ComPtr<IMediaControl> control;
    graph.As(&control);
    if (!control || FAILED(control->Run()))
        EndChild(7, "the graph does not run");
    bool shown = false;
    // Polls every 20 ms for about 10 s at most. The count of presented frames is tested first, so
    // a back buffer that was never presented is not judged.
    for (int waited = 0; waited < 10000 && !shown; waited += 20) {
        Sleep(20);
        shown = presenter->PresentedFrames() > 0 && presenter->BackBufferAt(10, 10) == kGreen &&
                presenter->BackBufferAt((kBar.left + kBar.right) / 2, (kBar.top + kBar.bottom) / 2) ==
                    kRed;
    }
    // Both points are read again while the graph still runs, to put the colours seen into the
    // failure text.
    const uint32_t video = presenter->BackBufferAt(10, 10);
    const uint32_t bar =
        presenter->BackBufferAt((kBar.left + kBar.right) / 2, (kBar.top + kBar.bottom) / 2);
    const int presented = presenter->PresentedFrames();
    control->Stop();
    if (!shown) {
        char text[160];
        snprintf(text, sizeof text, "no frame with its subtitle: %d presented, video %06x, bar %06x",
                 presented, unsigned(video), unsigned(bar));
        EndChild(8, text);
    }
    EndChild(0, "frames presented with the subtitle");
}

TEST(EvrGraph, WineRendererPresentsFramesWithSubtitlesThroughOurPresenter)
{
    {
        // The probe decides about skipping before the child's result is judged: a child that finds
        // no presenter also ends with code 0, but its text would fail the match below.
        HWND window = CreateWindowExW(0, L"STATIC", L"evr probe", WS_POPUP, 0, 0, kWidth, kHeight,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        sl::IOverlayPresenter* probe = nullptr;
        const HRESULT hr = sl::CreateEvrVideoPresenter(window, &probe);
        if (probe)
            probe->Release();
        DestroyWindow(window);
        if (FAILED(hr))
            GTEST_SKIP() << "no EVR presenter here";
    }
    // Both conditions must hold: exit code 0 and this text on stderr. Code 0 with the "skipped"
    // line is therefore no pass.
    EXPECT_EXIT(RunGraphInChild(), testing::ExitedWithCode(0), "evr graph: frames presented");
}

} // namespace
