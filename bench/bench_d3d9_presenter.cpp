// What one frame costs the Direct3D 9 presenter at 1920 x 1080 (llvmpipe
// under Wine here): the whole paint without subtitles, with two static
// subtitle tracks and with two animated ones, and on their own the
// subtitle draw and the present.
#include "bench/bench_harness.h"
#include "bench/bench_presenter_tracks.h"
#include "presenters/d3d9/d3d9_presenter.h"

#include <windows.h>

#include <string>

namespace {

using namespace sl;
using slbench::CBlockProvider;
using slbench::kSecond;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 30;
constexpr int64_t kFrameTime = kSecond / 25;

class CBenchPresenter : public CD3D9Presenter {
public:
    CBenchPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CD3D9Presenter(window, result, false, error)
    {
    }
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown**) override { return E_NOTIMPL; }
    using CD3D9Presenter::AllocSurfaces;
    using CD3D9Presenter::Device;
    using CD3D9Presenter::SetNativeVideoSize;
    void ShowFrame() { Device()->ColorFill(CurrentVideoSurface(), nullptr, 0xFF204060); }
};

struct BenchSetup {
    HWND window = nullptr;
    CBenchPresenter* presenter = nullptr;
    CRITICAL_SECTION owner;
    BenchSetup()
    {
        InitializeCriticalSection(&owner);
        window = CreateWindowExW(0, L"STATIC", L"presenter bench", WS_POPUP, 0, 0, kWidth, kHeight,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        HRESULT hr = E_FAIL;
        std::wstring error;
        presenter = new CBenchPresenter(window, &hr, &error);
        presenter->NonDelegatingAddRef();
        if (FAILED(hr)) {
            presenter->NonDelegatingRelease();
            presenter = nullptr;
            return;
        }
        presenter->SetNativeVideoSize(kWidth, kHeight);
        presenter->AllocSurfaces();
        presenter->SetPosition({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight});
        presenter->ShowFrame();
    }
    ~BenchSetup()
    {
        if (presenter) {
            presenter->DetachProviderLocks();
            presenter->SetSubtitleProvider(nullptr);
            presenter->SetSecondarySubtitleProvider(nullptr);
            presenter->NonDelegatingRelease();
        }
        if (window)
            DestroyWindow(window);
        DeleteCriticalSection(&owner);
    }
};

double PaintMs(CBenchPresenter* presenter, int64_t& time)
{
    return slbench::MedianMs(kFrames, [&] {
        presenter->SetPresentationTime(time);
        presenter->Paint(false);
        time += kFrameTime;
    });
}

void WithTracks(BenchSetup& setup, bool animated, const char* label)
{
    slbench::WithTwoBlockTracks(setup.presenter, &setup.owner, animated, [&] {
        int64_t time = kSecond;
        slbench::Report(std::string("paint, two ") + label + " tracks",
                        PaintMs(setup.presenter, time), "ms/frame");
        IDirect3DDevice9* device = setup.presenter->Device();
        const double draw = slbench::MedianMs(kFrames, [&] {
            setup.presenter->SetPresentationTime(time);
            device->BeginScene();
            setup.presenter->DrawSubtitles({kWidth, kHeight});
            device->EndScene();
            time += kFrameTime;
        });
        slbench::Report(std::string("subtitle draw, two ") + label + " tracks", draw, "ms/frame");
    });
}

} // namespace

SL_BENCHMARK(D3D9PresenterFrame)
{
    BenchSetup setup;
    if (!setup.presenter) {
        slbench::Report("no Direct3D 9 device", 0, "");
        return;
    }
    int64_t time = kSecond;
    slbench::Report("paint, video only", PaintMs(setup.presenter, time), "ms/frame");
    IDirect3DDevice9* device = setup.presenter->Device();
    const RECT window = {0, 0, kWidth, kHeight};
    slbench::Report("present alone",
                    slbench::MedianMs(kFrames, [&] { device->Present(&window, &window, nullptr, nullptr); }),
                    "ms/frame");
    WithTracks(setup, false, "static");
    WithTracks(setup, true, "animated");
}
