// The EVR presenter's cost per frame at 1920 x 1080 (llvmpipe under Wine
// here) through its own passes, driven by the fake mixer and clock of the
// presenter tests: one mixer pass and one present pass per frame, the same
// with the paint taken out (the presenter's own bookkeeping), and the frames
// dropped when frames arrive late by a fixed pattern.
#include "bench/bench_harness.h"
#include "presenters/evr/evr_presenter.h"
#include "tests/support/evr_test_fakes.h"

#include <windows.h>

namespace {

using namespace sl;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int64_t kFrame = 400000; // 25 frames per second
constexpr uint32_t kX8R8G8B8 = 22;

class CBenchPresenter : public CEvrVideoPresenter {
public:
    CBenchPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CEvrVideoPresenter(window, result, error)
    {
    }
    using CEvrVideoPresenter::NegotiateMixerOutputType;
    using CEvrVideoPresenter::RunMixerPass;
    using CEvrVideoPresenter::RunPresentPass;
    using CEvrVideoPresenter::ScheduledSampleCount;
    using CEvrVideoPresenter::StopPresenterThreads;
    using CEvrVideoPresenter::TakeScheduledSample;
    using CEvrVideoPresenter::ReturnSampleToFreeList;
    using CEvrVideoPresenter::QueueSampleForPresentation;
    using CEvrVideoPresenter::TakeFreeSample;
};

struct Rig {
    HWND window = nullptr;
    CBenchPresenter* presenter = nullptr;
    evrtest::CFakeMixer* mixer = nullptr;
    evrtest::CFakeClock* clock = nullptr;
    evrtest::CFakeEventSink* sink = nullptr;

    bool Build(int width = kWidth, int height = kHeight)
    {
        window = CreateWindowExW(0, L"STATIC", L"evr bench", WS_POPUP, 0, 0, width, height, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        HRESULT hr = E_FAIL;
        std::wstring error;
        presenter = new CBenchPresenter(window, &hr, &error);
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            return false;
        presenter->SetPosition({0, 0, width, height}, {0, 0, width, height});
        mixer = new evrtest::CFakeMixer;
        clock = new evrtest::CFakeClock;
        sink = new evrtest::CFakeEventSink;
        auto* lookup = new evrtest::CFakeLookup(clock, mixer, sink);
        hr = presenter->InitServicePointers(lookup);
        lookup->Release();
        presenter->StopPresenterThreads();
        IMFMediaType* type = evrtest::MakeVideoType(kX8R8G8B8, UINT32(width), UINT32(height));
        if (!type)
            return false;
        mixer->Offer(type);
        type->Release();
        return SUCCEEDED(hr) && SUCCEEDED(presenter->NegotiateMixerOutputType());
    }
    ~Rig()
    {
        if (presenter) {
            presenter->ReleaseServicePointers();
            presenter->NonDelegatingRelease();
        }
        if (mixer)
            mixer->Release();
        if (clock)
            clock->Release();
        if (sink)
            sink->Release();
        if (window)
            DestroyWindow(window);
    }
};

SL_BENCHMARK(EvrPresenterFrame)
{
    Rig rig;
    if (!rig.Build()) {
        slbench::Report("skipped: no EVR presenter", 0, "");
        return;
    }
    rig.presenter->OnClockStart(0, 0);
    constexpr int kFrames = 30;
    const double paintedMs = slbench::MedianMs(5, [&] {
        for (int i = 0; i < kFrames; ++i) {
            rig.mixer->QueueFrame(evrtest::FakeFrame{});
            rig.presenter->RunMixerPass();
            rig.presenter->RunPresentPass(1);
        }
    });
    slbench::Report("mixer + present pass per frame 1920x1080", paintedMs / kFrames, "ms");
    // The presenter's own work around a frame: taking, scheduling and
    // returning samples with their timing, without the mixer or the paint.
    constexpr int kRounds = 10000;
    IMFSample* sample = nullptr;
    const double bookkeepingMs = slbench::MedianMs(5, [&] {
        for (int i = 0; i < kRounds; ++i) {
            if (FAILED(rig.presenter->TakeFreeSample(&sample)))
                break;
            sample->SetSampleTime(int64_t(i) * kFrame);
            rig.presenter->QueueSampleForPresentation(sample, false);
            int remaining = 0;
            if (SUCCEEDED(rig.presenter->TakeScheduledSample(&sample, &remaining)))
                rig.presenter->ReturnSampleToFreeList(sample, true);
        }
    });
    slbench::Report("sample scheduling per frame", bookkeepingMs / kRounds * 1000.0, "us");
}

SL_BENCHMARK(EvrPresenterLatePattern)
{
    // A small picture, so that a paint stays well inside a frame period.
    Rig rig;
    if (!rig.Build(480, 270)) {
        slbench::Report("skipped: no EVR presenter", 0, "");
        return;
    }
    rig.presenter->OnClockStart(0, 0);
    // 200 frames at 25 per second, paced in real time so that the clock the
    // presenter tracks runs at the system's rate. Every 25 frames the
    // decoder stalls for 4 frame periods and then delivers the 4 frames it
    // owes at once: they arrive late. The clock is a quarter frame past each
    // frame's time, which keeps every decision clear of the thresholds even
    // with the wait for the target scan line (up to one refresh).
    constexpr int kFrames = 200;
    constexpr int kStallEvery = 25, kStallFrames = 4;
    int64_t next = 0;
    const double start = slbench::NowMs();
    for (int step = 0; step < kFrames; ++step) {
        while (slbench::NowMs() - start < double(step) * double(kFrame) / 10000.0)
            Sleep(1);
        const bool stalled = step % kStallEvery >= kStallEvery - 1 - kStallFrames &&
                             step % kStallEvery < kStallEvery - 1;
        for (; !stalled && next <= step; ++next) {
            evrtest::FakeFrame frame;
            frame.timed = true;
            frame.time = next * kFrame;
            frame.duration = kFrame;
            rig.mixer->QueueFrame(frame);
        }
        rig.clock->time = int64_t(step) * kFrame + kFrame / 4;
        for (int pass = 0; pass < 8; ++pass) {
            rig.presenter->RunMixerPass();
            if (rig.presenter->ScheduledSampleCount() == 0 || rig.presenter->RunPresentPass(0) == 1)
                break; // nothing more, or the next frame is not due yet
        }
    }
    slbench::Report("frames dropped of 200 with 4-frame stalls every 25 (480x270)",
                    rig.presenter->DroppedFrames(), "frames");
    slbench::Report("frames presented of 200", rig.presenter->PresentedFrames(), "frames");
}

} // namespace
