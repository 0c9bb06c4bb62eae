// What the VMR-9 presenter's PresentImage costs per frame at 1920x1080 in a
// real graph (Wine's Video Mixing Renderer 9, llvmpipe here): the test
// source sends 1920x1080 RGB32 frames at 25 per second; the time measured
// is the renderer's call into the presenter (taking the frame, painting
// video and subtitles, the present), without and with two static subtitle
// tracks. PresentImage paints timed: its present waits for the display's
// scan line, which the untimed repaint figure leaves out.
#include "bench/bench_harness.h"
#include "pictures/subtitle_provider.h"
#include "presenters/vmr9/vmr9_presenter.h"
#include "tests/support/dshow_test_filters.h"

#include <windows.h>
#include <uuids.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace sl;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 50;
constexpr int64_t kSecond = 10000000;

// A block over the whole run, near the bottom or the top.
class CStaticBlockProvider : public CSubtitleProvider {
public:
    CStaticBlockProvider(CRITICAL_SECTION* owner, RECT block) : CSubtitleProvider(owner), m_block(block) {}
    SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double) override
    {
        return time < 3600 * kSecond ? 1 : 0;
    }
    SubtitlePosition STDMETHODCALLTYPE NextPosition(SubtitlePosition) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStartTime(SubtitlePosition, double) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStopTime(SubtitlePosition, double) override { return 3600 * kSecond; }
    bool STDMETHODCALLTYPE IsTimeVarying(SubtitlePosition) override { return false; }
    HRESULT STDMETHODCALLTYPE DrawFrame(PictureBuffer* target, int64_t, double, RECT* drawnArea) override
    {
        for (LONG y = m_block.top; y < m_block.bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(target->bits + ptrdiff_t(y) * target->pitch);
            std::fill(row + m_block.left, row + m_block.right, 0x00FFFFFFu);
        }
        *drawnArea = m_block;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(SubtitlePosition, SIZE*, SIZE*, POINT*) override
    {
        return E_NOTIMPL;
    }

private:
    RECT m_block;
};

class CTimedPresenter : public CVmr9VideoPresenter {
public:
    CTimedPresenter(HWND window, HRESULT* result) : CVmr9VideoPresenter(window, result, nullptr) {}
    HRESULT STDMETHODCALLTYPE PresentImage(DWORD_PTR id, VMR9PresentationInfo* info) override
    {
        const double start = slbench::NowMs();
        const HRESULT hr = CVmr9VideoPresenter::PresentImage(id, info);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times.push_back(slbench::NowMs() - start);
        return hr;
    }
    // Median of the frames after the first few (the device warms up and the
    // render-ahead workers fill their queues).
    double MedianMs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> times(m_times.begin() + std::min<size_t>(5, m_times.size()), m_times.end());
        if (times.empty())
            return 0;
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    }
    size_t Presented()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times.size();
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_times;
};

void RunGraph(bool withSubtitles, const char* label)
{
    sltest::CComScope com;
    HWND window = CreateWindowExW(0, L"STATIC", L"vmr9 bench", WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    CRITICAL_SECTION owner;
    InitializeCriticalSection(&owner);
    HRESULT hr = E_FAIL;
    auto* presenter = new CTimedPresenter(window, &hr);
    presenter->NonDelegatingAddRef();
    CStaticBlockProvider* providers[2] = {};
    if (SUCCEEDED(hr)) {
        presenter->SetPosition({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight});
        if (withSubtitles) {
            providers[0] = new CStaticBlockProvider(&owner, {560, 900, 1360, 1020});
            providers[1] = new CStaticBlockProvider(&owner, {560, 60, 1360, 180});
            for (auto* p : providers)
                p->NonDelegatingAddRef();
            presenter->SetSubtitleProvider(providers[0]);
            presenter->SetSecondarySubtitleProvider(providers[1]);
        }
        sltest::ComPtr<IUnknown> renderer;
        sltest::ComPtr<IBaseFilter> vmr;
        sltest::ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
        sltest::SourceOptions options;
        options.types = {sltest::MakeVideoType(MEDIASUBTYPE_RGB32, kWidth, kHeight, 32, BI_RGB)};
        options.frameCount = kFrames;
        options.frameDurationRt = kSecond / 25;
        options.fill = [](BYTE* data, size_t size, int frame) {
            std::fill(data, data + size, BYTE(frame * 5));
        };
        sltest::ComPtr<IBaseFilter> source = sltest::CTestSourceFilter::Create(options);
        long code = 0;
        if (graph && SUCCEEDED(presenter->CreateRenderer(renderer.GetAddressOf())) &&
            SUCCEEDED(renderer.As(&vmr)) && SUCCEEDED(graph->AddFilter(source.Get(), L"Source")) &&
            SUCCEEDED(graph->AddFilter(vmr.Get(), L"VMR-9")) &&
            SUCCEEDED(graph->ConnectDirect(sltest::FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                           sltest::FirstPin(vmr.Get(), PINDIR_INPUT).Get(), nullptr)) &&
            SUCCEEDED(sltest::RunGraphToCompletion(graph.Get(), &code, 60000))) {
            slbench::Report(std::string("PresentImage, ") + label, presenter->MedianMs(), "ms/frame");
            slbench::Report(std::string("frames presented of 50, ") + label, double(presenter->Presented()),
                            "");
            // The same paint without the scan-line timed present, for the
            // share of PresentImage that is the wait for the display.
            slbench::Report(std::string("untimed repaint of the last frame, ") + label,
                            slbench::MedianMs(30, [&] { presenter->Paint(false); }), "ms/frame");
        } else {
            slbench::Report(std::string("graph did not run, ") + label, 0, "");
        }
        if (graph) {
            graph->RemoveFilter(vmr.Get());
            graph->RemoveFilter(source.Get());
        }
        presenter->DetachProviderLocks();
        presenter->SetSubtitleProvider(nullptr);
        presenter->SetSecondarySubtitleProvider(nullptr);
    } else {
        slbench::Report("no Direct3D 9 device", 0, "");
    }
    presenter->NonDelegatingRelease();
    for (auto* p : providers)
        if (p)
            p->NonDelegatingRelease();
    DeleteCriticalSection(&owner);
    DestroyWindow(window);
}

} // namespace

SL_BENCHMARK(Vmr9PresenterFrame)
{
    RunGraph(false, "video only");
    RunGraph(true, "two static tracks");
}
