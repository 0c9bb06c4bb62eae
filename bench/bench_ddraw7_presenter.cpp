// What one frame costs the DirectDraw 7 presenter path of the Video Mixing
// Renderer 7 at 1920 x 1080 (Wine's DirectDraw on llvmpipe here): the
// renderer's frame copied into the video surface and painted (what each
// PresentImage does), without subtitles and with two static or two animated
// tracks; and on their own the copy to the screen, the subtitle draw and
// an on-demand capture for GetCurrentImage.
#include "bench/bench_presenter_tracks.h"
#include "bench/bench_harness.h"
#include "pictures/ddraw7/ddraw7_picture.h"
#include "presenters/ddraw7/ddraw7_presenter.h"
#include "presenters/packed_dib.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace sl;
using slbench::CBlockProvider;
using slbench::kSecond;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 30;
constexpr int64_t kFrameTime = kSecond / 25;

class CBenchPresenter : public CDDraw7VideoPresenter {
public:
    CBenchPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CDDraw7VideoPresenter(window, result, error)
    {
    }
    ~CBenchPresenter() override
    {
        if (m_rendererFrame)
            m_rendererFrame->Release();
    }
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown**) override { return E_NOTIMPL; }
    using CDDraw7VideoPresenter::AllocSurfaces;
    using CDDraw7VideoPresenter::Device;
    using CDDraw7VideoPresenter::SetNativeVideoSize;

    // The renderer's frame copied into the video surface alone.
    void CopyFrame() { VideoSurface()->Blt(nullptr, m_rendererFrame, nullptr, DDBLT_WAIT, nullptr); }

    // A frame of the renderer's own on the same DirectDraw object, as the
    // default allocator-presenter would make it.
    bool MakeRendererFrame()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        if (FAILED(VideoSurface()->GetSurfaceDesc(&desc)))
            return false;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
        desc.ddsCaps.dwCaps2 = 0;
        if (FAILED(DirectDraw()->CreateSurface(&desc, &m_rendererFrame, nullptr)))
            return false;
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = 0x204060;
        return SUCCEEDED(m_rendererFrame->Blt(nullptr, nullptr, nullptr,
                                              DDBLT_COLORFILL | DDBLT_WAIT, &fx));
    }
    // What PresentImage does with each frame.
    void PresentFrame(int64_t time)
    {
        CopyFrame();
        SetPresentationTime(time);
        Paint(true);
    }

private:
    IDirectDrawSurface7* m_rendererFrame = nullptr;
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
        ShowWindow(window, SW_SHOWNOACTIVATE);
        HRESULT hr = E_FAIL;
        std::wstring error;
        presenter = new CBenchPresenter(window, &hr, &error);
        presenter->NonDelegatingAddRef();
        presenter->SetNativeVideoSize(kWidth, kHeight);
        if (FAILED(hr) || FAILED(presenter->AllocSurfaces()) || !presenter->MakeRendererFrame()) {
            presenter->NonDelegatingRelease();
            presenter = nullptr;
            return;
        }
        presenter->SetPosition({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight});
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

double FrameMs(CBenchPresenter* presenter, int64_t& time)
{
    return slbench::MedianMs(kFrames, [&] {
        presenter->PresentFrame(time);
        time += kFrameTime;
    });
}

void WithTracks(BenchSetup& setup, bool animated, const char* label)
{
    slbench::WithTwoBlockTracks(setup.presenter, &setup.owner, animated, [&] {
        int64_t time = kSecond;
        slbench::Report(std::string("frame, two ") + label + " tracks",
                        FrameMs(setup.presenter, time), "ms/frame");
        // Blending opens its own scene.
        const double draw = slbench::MedianMs(kFrames, [&] {
            setup.presenter->SetPresentationTime(time);
            setup.presenter->DrawSubtitles({kWidth, kHeight});
            time += kFrameTime;
        });
        slbench::Report(std::string("subtitle draw, two ") + label + " tracks", draw, "ms/frame");
    });
}

// One kept picture as the render-ahead worker makes it: the staging picture
// cleared and drawn into (a 800 x 120 block), a new managed surface, and
// the load of the drawn area into it. There is no pool, so every animation
// step pays the surface creation.
double KeptPictureMs(IDirect3DDevice7* device)
{
    auto* allocator = new CDirectDraw7PictureAllocator(device, true, kWidth, kHeight);
    allocator->NonDelegatingAddRef();
    const double ms = slbench::MedianMs(10, [&] {
        ISubtitlePicture* staging = nullptr;
        ISubtitlePicture* kept = nullptr;
        if (FAILED(allocator->GetStagingPicture(&staging)))
            return;
        staging->ClearDirtyArea(kClearPicturePixel);
        PictureBuffer buffer;
        const RECT block = {560, 900, 1360, 1020};
        if (SUCCEEDED(staging->LockBuffer(&buffer))) {
            for (LONG y = block.top; y < block.bottom; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(buffer.bits + ptrdiff_t(y) * buffer.pitch);
                for (LONG x = block.left; x < block.right; ++x)
                    row[x] = 0x00FFFFFF;
            }
            staging->UnlockBuffer(&block);
        }
        if (SUCCEEDED(allocator->AllocatePicture(&kept))) {
            staging->CopyInto(kept);
            kept->Release();
        }
        staging->Release();
    });
    allocator->NonDelegatingRelease();
    return ms;
}

} // namespace

SL_BENCHMARK(DDraw7PresenterFrame)
{
    BenchSetup setup;
    if (!setup.presenter) {
        slbench::Report("no DirectDraw 7 device", 0, "");
        return;
    }
    int64_t time = kSecond;
    slbench::Report("frame, video only", FrameMs(setup.presenter, time), "ms/frame");
    slbench::Report("renderer frame copy alone",
                    slbench::MedianMs(kFrames, [&] { setup.presenter->CopyFrame(); }), "ms/frame");
    slbench::Report("screen copy alone (paint without drawing)",
                    slbench::MedianMs(kFrames, [&] { setup.presenter->Paint(false); }), "ms/frame");
    uint32_t size = 0;
    setup.presenter->GetCurrentImage(nullptr, &size);
    std::vector<BYTE> image(size);
    slbench::Report("current image on demand", slbench::MedianMs(10, [&] {
                        uint32_t bytes = size;
                        setup.presenter->GetCurrentImage(image.data(), &bytes);
                    }),
                    "ms/image");
    slbench::Report("kept subtitle picture made (2048 x 2048 surface)",
                    KeptPictureMs(setup.presenter->Device()), "ms/picture");
    WithTracks(setup, false, "static");
    WithTracks(setup, true, "animated");
}
