// What one frame costs the Direct3D 9 presenter at 1920 x 1080 (llvmpipe
// under Wine here): the whole paint without subtitles, with two static
// subtitle tracks and with two animated ones, and on their own the
// subtitle draw and the present; and the paint per video path and resizer.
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
// The step between two painted frames: 40 ms, as at 25 frames per second.
constexpr int64_t kFrameTime = kSecond / 25;

// Lets the benchmark drive the presenter without a playback graph: it opens up base class members,
// fills the video surface itself and sets the drawing path directly, in place of a renderer and
// the user's settings.
class CBenchPresenter : public CD3D9Presenter {
public:
    CBenchPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CD3D9Presenter(window, result, false, error)
    {
    }
    // The picture comes from ShowFrame, so no renderer is created here.
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown**) override { return E_NOTIMPL; }
    using CD3D9Presenter::AllocSurfaces;
    using CD3D9Presenter::Device;
    using CD3D9Presenter::SetNativeVideoSize;
    // Fills the current surface with one opaque colour (red 0x20, green 0x40, blue 0x60). It needs
    // the surfaces, so it must come after AllocSurfaces and be repeated after each new allocation.
    void ShowFrame() { Device()->ColorFill(CurrentVideoSurface(), nullptr, 0xFF204060); }
    // The drawing path, resizer setting and colour pass a paint uses.
    void UsePath(bool stretch, int resizer, bool colourManagement)
    {
        m_path = stretch ? StretchPath : TexturePath;
        m_resizer = resizer;
        m_colourManagement = colourManagement;
    }
};

// Holds the window, the presenter and the lock for the subtitle tracks. The presenter stays null
// if it could not be created, and users must test for that before anything else.
struct BenchSetup {
    HWND window = nullptr;
    CBenchPresenter* presenter = nullptr;
    CRITICAL_SECTION owner;
    BenchSetup()
    {
        // Done first, because the destructor deletes the critical section even when the
        // constructor returns early.
        InitializeCriticalSection(&owner);
        window = CreateWindowExW(0, L"STATIC", L"presenter bench", WS_POPUP, 0, 0, kWidth, kHeight,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Starting from a failure code means that a result which was never written does not pass
        // for success.
        HRESULT hr = E_FAIL;
        std::wstring error;
        presenter = new CBenchPresenter(window, &hr, &error);
        // Takes the reference that this struct holds; the failure branch below or the destructor
        // gives it back.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr)) {
            presenter->NonDelegatingRelease();
            // Tells callers that there is no device, and keeps the destructor from releasing a
            // second time.
            presenter = nullptr;
            return;
        }
        // The order matters: the size is set before the surfaces are allocated, and a surface must
        // exist before ShowFrame can fill it.
        presenter->SetNativeVideoSize(kWidth, kHeight);
        presenter->AllocSurfaces();
        presenter->SetPosition({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight});
        presenter->ShowFrame();
    }
    ~BenchSetup()
    {
        if (presenter) {
            // The provider locks and both subtitle tracks are let go while the presenter still
            // exists. Then the presenter goes before its window, and the critical section goes
            // last.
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

// The caller's time moves on by one frame per paint, so animated tracks get a new time for each
// frame and a later measurement continues where this one stopped.
double PaintMs(CBenchPresenter* presenter, int64_t& time)
{
    return slbench::MedianMs(kFrames, [&] {
        presenter->SetPresentationTime(time);
        presenter->Paint(false);
        time += kFrameTime;
    });
}

// Both measurements run inside the callback, with the two tracks attached, and share one running
// time.
void WithTracks(BenchSetup& setup, bool animated, const char* label)
{
    slbench::WithTwoBlockTracks(setup.presenter, &setup.owner, animated, [&] {
        int64_t time = kSecond;
        slbench::Report(std::string("paint, two ") + label + " tracks",
                        PaintMs(setup.presenter, time), "ms/frame");
        IDirect3DDevice9* device = setup.presenter->Device();
        const double draw = slbench::MedianMs(kFrames, [&] {
            setup.presenter->SetPresentationTime(time);
            // DrawSubtitles is called here outside Paint, and Direct3D 9 draw calls have to sit
            // between BeginScene and EndScene. Nothing is presented, so the figure covers the
            // drawing alone.
            device->BeginScene();
            setup.presenter->DrawSubtitles({kWidth, kHeight});
            device->EndScene();
            time += kFrameTime;
        });
        slbench::Report(std::string("subtitle draw, two ") + label + " tracks", draw, "ms/frame");
    });
}

// One row of the path table. The video size decides between a 1:1 copy and scaling: the target
// stays 1920 x 1080, so 1280 x 720 is enlarged 1.5 times in each direction.
struct PathCase {
    const char* label;
    bool stretch;
    int resizer;
    bool colourManagement;
    SIZE video;
};

} // namespace

// Paint time per video path at 1920 x 1080: the stretch, the texture path's
// 1:1 copy, and a 1280 x 720 video resized by each resizer.
SL_BENCHMARK(D3D9PresenterVideoPaths)
{
    // The resizer numbers run from 0 for point sampling to 5 for B-spline and must agree with the
    // labels.
    const PathCase cases[] = {
        {"stretch, 720p up", true, 1, false, {1280, 720}},
        {"texture, 1:1 point", false, 0, false, {kWidth, kHeight}},
        {"texture, 720p up, point", false, 0, false, {1280, 720}},
        {"texture, 720p up, bilinear", false, 1, false, {1280, 720}},
        {"texture, 720p up, Lanczos", false, 2, false, {1280, 720}},
        {"texture, 720p up, Catmull-Rom", false, 3, false, {1280, 720}},
        {"texture, 720p up, Mitchell", false, 4, false, {1280, 720}},
        {"texture, 720p up, B-spline", false, 5, false, {1280, 720}},
        {"texture, 1:1 + colour pass", false, 1, true, {kWidth, kHeight}},
    };
    BenchSetup setup;
    // Without a device the benchmark reports that and ends, so the rest of the run can go on.
    if (!setup.presenter) {
        slbench::Report("no Direct3D 9 device", 0, "");
        return;
    }
    for (const PathCase& c : cases) {
        // Each case gets surfaces of its own video size, and new surfaces have to be filled again
        // before painting. The position set by BenchSetup stays the same.
        setup.presenter->SetNativeVideoSize(c.video.cx, c.video.cy);
        setup.presenter->AllocSurfaces();
        setup.presenter->ShowFrame();
        setup.presenter->UsePath(c.stretch, c.resizer, c.colourManagement);
        int64_t time = kSecond;
        setup.presenter->Paint(false); // builds the passes outside the timing
        slbench::Report(std::string("paint, ") + c.label, PaintMs(setup.presenter, time),
                        "ms/frame");
    }
}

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
    // Presents again and again with no drawing in between, which separates the cost of the present
    // from that of a whole paint.
    slbench::Report("present alone",
                    slbench::MedianMs(kFrames, [&] { device->Present(&window, &window, nullptr, nullptr); }),
                    "ms/frame");
    // The tracks come last, so that the two figures above are taken with no subtitles attached.
    WithTracks(setup, false, "static");
    WithTracks(setup, true, "animated");
}
