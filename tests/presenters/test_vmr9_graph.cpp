// The VMR-9 presenter in a real graph: the test source feeds Wine's Video
// Mixing Renderer 9, which runs renderless with the presenter as its
// allocator; each presented frame is read back from the back buffer, so the
// video pixels and the subtitle at two times are checked as shown.
#include "presenter_test_support.h"

#include "pictures/subtitle_provider.h"
#include "presenters/forwarder/alpha_bitmap_record.h"
#include "presenters/forwarder/vmr9_renderer_wrapper.h"
#include "presenters/input_pin_hooks.h"
#include "presenters/vmr9/vmr9_presenter.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_d3d9_device.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <evcode.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using sltest::ComPtr;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// One millisecond in the 100 ns units of reference time.
constexpr int64_t kMs = 10000;
constexpr int64_t kSwitchRt = 1000 * kMs; // the second cue starts here
// The cues change at 1000 ms, so frames 0 to 24 belong to the first cue and frame 25, starting at
// 25 * 40 = 1000 ms, is the first of the second.
constexpr int kFrames = 50;               // 40 ms each: two seconds
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
// The video: its upper half one colour, its lower half another, so a frame
// shown upside down is seen.
constexpr uint32_t kVideoTop = 0x3060C0;
constexpr uint32_t kVideoBottom = 0xC06030;
// Right and bottom are exclusive. The boxes do not overlap and both lie in the upper half of the
// picture, so where a cue is absent its place shows kVideoTop.
constexpr RECT kFirstCue = {20, 20, 60, 40};
constexpr RECT kSecondCue = {100, 20, 140, 40};

// Two cues: a red box until kSwitchRt, then a green box elsewhere until
// 10 s.
class CTwoCueProvider : public sl::CSubtitleProvider {
public:
    // The critical section is only pointed at, so it has to outlive the provider.
    explicit CTwoCueProvider(CRITICAL_SECTION* owner) : CSubtitleProvider(owner) {}
    // Positions are 1 and 2, and 0 means no subtitle. The ranges are half open: a time of exactly
    // kSwitchRt already gives 2, and 10 s gives 0.
    sl::SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double) override
    {
        if (time < 0 || time >= 10000 * kMs)
            return 0;
        return time < kSwitchRt ? 1 : 2;
    }
    sl::SubtitlePosition STDMETHODCALLTYPE NextPosition(sl::SubtitlePosition position) override
    {
        return position == 1 ? 2 : 0;
    }
    // Start and stop must agree with PositionAtTime: the first cue stops at the very time the
    // second starts, leaving neither gap nor overlap.
    int64_t STDMETHODCALLTYPE SegmentStartTime(sl::SubtitlePosition position, double) override
    {
        return position == 1 ? 0 : kSwitchRt;
    }
    int64_t STDMETHODCALLTYPE SegmentStopTime(sl::SubtitlePosition position, double) override
    {
        return position == 1 ? kSwitchRt : 10000 * kMs;
    }
    // Each cue looks the same for as long as it lasts, so one drawing serves its whole segment.
    bool STDMETHODCALLTYPE IsTimeVarying(sl::SubtitlePosition) override { return false; }
    HRESULT STDMETHODCALLTYPE DrawFrame(sl::PictureBuffer* target, int64_t time, double,
                                        RECT* drawnArea) override
    {
        // The cue is chosen by the time alone, with the same boundary as in PositionAtTime, as no
        // position is passed in.
        const bool first = time < kSwitchRt;
        const RECT box = first ? kFirstCue : kSecondCue;
        for (LONG y = box.top; y < box.bottom; ++y) {
            // The pitch counts bytes, so the row address is worked out on the byte pointer before
            // the cast to pixels; the widening keeps the product from being computed in 32 bits on
            // a 64-bit build.
            auto* row = reinterpret_cast<uint32_t*>(target->bits + ptrdiff_t(y) * target->pitch);
            for (LONG x = box.left; x < box.right; ++x)
                row[x] = first ? kRed : kGreen; // alpha byte 0: opaque
        }
        *drawnArea = box;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(sl::SubtitlePosition, SIZE*, SIZE*, POINT*) override
    {
        return E_NOTIMPL;
    }
};

// One painted frame, reduced to its stream time and four probe pixels without their top byte.
struct PresentedFrame {
    int64_t time;
    uint32_t firstCue, secondCue, videoTop, videoBottom;
};

// The presenter with every renderer callback counted and each painted
// frame read back.
class CCapturingPresenter : public sl::CVmr9VideoPresenter {
public:
    CCapturingPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CVmr9VideoPresenter(window, result, error)
    {
    }

    // Format and count are noted before the base call, which gets the same pointers and could
    // change what they refer to. The lock ends with the block, because Count takes the same
    // non-recursive mutex afterwards.
    HRESULT STDMETHODCALLTYPE InitializeDevice(DWORD_PTR id, VMR9AllocationInfo* info, DWORD* count) override
    {
        if (info && count) {
            std::lock_guard<std::mutex> lock(mutex);
            requestedFormats.push_back(info->Format);
            requestedCounts.push_back(*count);
        }
        return Count("InitializeDevice", CVmr9VideoPresenter::InitializeDevice(id, info, count));
    }
    HRESULT STDMETHODCALLTYPE TerminateDevice(DWORD_PTR id) override
    {
        return Count("TerminateDevice", CVmr9VideoPresenter::TerminateDevice(id));
    }
    HRESULT STDMETHODCALLTYPE GetSurface(DWORD_PTR id, DWORD index, DWORD flags,
                                         IDirect3DSurface9** surface) override
    {
        return Count("GetSurface", CVmr9VideoPresenter::GetSurface(id, index, flags, surface));
    }
    HRESULT STDMETHODCALLTYPE StartPresenting(DWORD_PTR id) override
    {
        return Count("StartPresenting", CVmr9VideoPresenter::StartPresenting(id));
    }
    HRESULT STDMETHODCALLTYPE StopPresenting(DWORD_PTR id) override
    {
        return Count("StopPresenting", CVmr9VideoPresenter::StopPresenting(id));
    }
    HRESULT STDMETHODCALLTYPE PresentImage(DWORD_PTR id, VMR9PresentationInfo* info) override
    {
        // The base call is an argument, so it finishes before Count locks the mutex. A Paint
        // reached from inside it can therefore lock the mutex in Capture without a deadlock.
        return Count("PresentImage", CVmr9VideoPresenter::PresentImage(id, info));
    }
    HRESULT STDMETHODCALLTYPE Paint(bool timed) override
    {
        const HRESULT hr = CVmr9VideoPresenter::Paint(timed);
        // Only S_OK means that a picture was painted; other results, S_FALSE among them, add no
        // frame to the record.
        if (hr == S_OK)
            Capture();
        return hr;
    }

    int Calls(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Indexing the map adds a zero entry for a name not seen yet, so a callback that never
        // came counts as 0.
        return calls[name];
    }
    // Returns a copy made under the lock, so the caller can walk through it while painting goes
    // on.
    std::vector<PresentedFrame> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }

    using CVmr9VideoPresenter::RendererSurfaceCount;
    using CVmr9VideoPresenter::RendererSurfacesAreTextures;

    std::mutex mutex;
    std::map<std::string, int> calls;
    std::map<std::string, HRESULT> lastResults;
    std::vector<D3DFORMAT> requestedFormats;
    std::vector<DWORD> requestedCounts;

private:
    HRESULT Count(const char* name, HRESULT hr)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls[name];
        lastResults[name] = hr;
        return hr;
    }
    void Capture()
    {
        IDirect3DSurface9* back = nullptr;
        if (FAILED(Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
            return;
        int width = 0;
        const std::vector<uint32_t> pixels = sltest::ReadSurfacePixels(Device(), back, &width);
        // GetBackBuffer added a reference, which is dropped as soon as the pixels are copied and
        // before the early return below.
        back->Release();
        if (pixels.empty())
            return;
        // Rows are packed without padding, hence y * width + x. The mask removes the top byte,
        // which carries no colour, so values compare directly with the constants above.
        auto at = [&](int x, int y) { return pixels[size_t(y) * width + x] & 0xFFFFFF; };
        std::lock_guard<std::mutex> lock(mutex);
        // The points (30, 30) and (110, 30) lie inside the first and second cue's box; (200, 60)
        // and (200, 200) lie outside both, in the upper and lower half. The time is the last
        // sample start plus its segment start, as recorded by the input-pin hooks.
        frames.push_back({sl::g_lastSampleStart.load() + sl::g_segmentStart.load(), at(30, 30), at(110, 30),
                          at(200, 60), at(200, 200)});
    }

    std::vector<PresentedFrame> frames;
};

// Fills a bottom-up RGB32 frame: the first rows in memory are the bottom
// of the picture.
void FillHalves(BYTE* data, size_t size, int)
{
    auto* pixels = reinterpret_cast<uint32_t*>(data);
    // Four bytes make a pixel, so a 320 x 240 frame has 76800, and the first 38400 of them in
    // memory are the lower half of the picture.
    const size_t count = size / 4;
    for (size_t i = 0; i < count; ++i)
        pixels[i] = i < count / 2 ? kVideoBottom : kVideoTop;
}

class Vmr9Graph : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(window.Handle(), nullptr);
        InitializeCriticalSection(&owner);
        HRESULT hr = E_FAIL;
        presenter = new CCapturingPresenter(window.Handle(), &hr, &error);
        // Taken before the skip below, because TearDown runs after a skip as well and releases
        // this reference.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            GTEST_SKIP() << "no Direct3D 9 device here: " << std::string(error.begin(), error.end());
        presenter->SetPosition({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight});
    }
    void TearDown() override
    {
        if (presenter) {
            // The provider uses owner, so it is detached and the presenter released before the
            // critical section is deleted.
            presenter->SetSubtitleProvider(nullptr);
            presenter->NonDelegatingRelease();
        }
        DeleteCriticalSection(&owner);
    }

    // Source -> the presenter's renderer, connected directly.
    void BuildGraph()
    {
        ComPtr<IUnknown> renderer;
        ASSERT_EQ(presenter->CreateRenderer(renderer.GetAddressOf()), S_OK);
        // The local pointer lets go on return, so vmr then carries the test's reference to the
        // renderer.
        ASSERT_EQ(renderer.As(&vmr), S_OK);
        sltest::SourceOptions options;
        options.types = {sltest::MakeVideoType(MEDIASUBTYPE_RGB32, kWidth, kHeight, 32, BI_RGB)};
        options.frameCount = kFrames;
        options.frameDurationRt = 40 * kMs;
        options.fill = FillHalves;
        source = sltest::CTestSourceFilter::Create(options);
        graph = sltest::CreateFilterGraph();
        ASSERT_TRUE(graph);
        ASSERT_EQ(graph->AddFilter(source.Get(), L"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(vmr.Get(), L"VMR-9"), S_OK);
        ComPtr<IPin> out = sltest::FirstPin(source.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> in = sltest::FirstPin(vmr.Get(), PINDIR_INPUT);
        ASSERT_TRUE(out && in);
        // A direct connection puts no converter in between, so the rows written by FillHalves
        // reach the renderer in the order they were filled.
        ASSERT_EQ(graph->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
    }
    void ReleaseGraph()
    {
        if (graph) {
            // The graph holds its own references to the filters. Removing them first disconnects
            // them and lets the resets below give up the test's last ones.
            graph->RemoveFilter(vmr.Get());
            graph->RemoveFilter(source.Get());
        }
        vmr.Reset();
        source.Reset();
        graph.Reset();
    }

    // Declared first and so destroyed last: COM must still be initialised when the filter and
    // graph pointers are released.
    sltest::CComScope com;
    presentertest::CTestWindow window{kWidth, kHeight};
    CRITICAL_SECTION owner;
    std::wstring error;
    CCapturingPresenter* presenter = nullptr;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> vmr;
};

TEST_F(Vmr9Graph, PresentsFramesWithTheSubtitleOfTheirTime)
{
    auto* provider = new CTwoCueProvider(&owner);
    // A temporary reference keeps the provider alive during the hand-over; after the release
    // below, the presenter's reference is what keeps it.
    provider->NonDelegatingAddRef();
    presenter->SetSubtitleProvider(provider);
    provider->NonDelegatingRelease();
    BuildGraph();
    // A failed ASSERT inside BuildGraph only leaves BuildGraph, so the test has to stop itself
    // here.
    ASSERT_FALSE(HasFatalFailure());
    // Connecting the pins is enough to make the renderer ask for its device, exactly once, before
    // the graph runs.
    EXPECT_EQ(presenter->Calls("InitializeDevice"), 1);
    EXPECT_EQ(presenter->lastResults["InitializeDevice"], S_OK);
    EXPECT_GE(presenter->RendererSurfaceCount(), 1u);

    long code = 0;
    std::vector<std::pair<long, LONG_PTR>> events;
    ASSERT_EQ(sltest::RunGraphToCompletion(graph.Get(), &code, 30000, &events), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // The first frame read the connection: its size went to the graph
    // through the forwarder, and its frame time became the frame rate.
    EXPECT_NE(std::find(events.begin(), events.end(),
                        std::pair<long, LONG_PTR>(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(kWidth, kHeight))),
              events.end());
    // The source stamps 40 ms per frame, and 1000 / 40 is 25.
    EXPECT_DOUBLE_EQ(presenter->GetFrameRate(), 25.0);
    EXPECT_GE(presenter->Calls("StartPresenting"), 1);
    EXPECT_GE(presenter->Calls("StopPresenting"), 1);
    EXPECT_GE(presenter->Calls("GetSurface"), 1);
    EXPECT_EQ(presenter->lastResults["PresentImage"], S_OK);
    // Demanding 25 of the 50 frames leaves room for a renderer that drops late ones on a slow
    // machine.
    EXPECT_GE(presenter->Calls("PresentImage"), kFrames / 2);

    const std::vector<PresentedFrame> frames = presenter->Frames();
    ASSERT_FALSE(frames.empty());
    int firstShown = 0, secondShown = 0;
    for (const PresentedFrame& f : frames) {
        SCOPED_TRACE(testing::Message() << "frame at " << f.time / kMs << " ms");
        EXPECT_EQ(f.videoTop, kVideoTop);
        EXPECT_EQ(f.videoBottom, kVideoBottom);
        // A cue that is not drawn yet leaves the video colour in its place, which is allowed, but
        // the colour of the other cue is not. As this alone would pass with no subtitle at all,
        // the counters require each cue to be seen at least once.
        if (f.time < kSwitchRt) {
            EXPECT_NE(f.secondCue, kGreen);
            EXPECT_TRUE(f.firstCue == kRed || f.firstCue == kVideoTop) << std::hex << f.firstCue;
            firstShown += f.firstCue == kRed;
        } else {
            EXPECT_NE(f.firstCue, kRed);
            EXPECT_TRUE(f.secondCue == kGreen || f.secondCue == kVideoTop) << std::hex << f.secondCue;
            secondShown += f.secondCue == kGreen;
        }
    }
    EXPECT_GT(firstShown, 0);
    EXPECT_GT(secondShown, 0);
    // Taking the graph apart comes before the last check, as the device is only given back when
    // the renderer goes.
    ReleaseGraph();
    EXPECT_GE(presenter->Calls("TerminateDevice"), 1);
}

TEST_F(Vmr9Graph, RendererFacesAnswerThroughTheForwarder)
{
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    // The renderer's own video-size interface keeps priority over the
    // wrapper's; the wrapper's is reachable under its own identifier.
    ComPtr<IBasicVideo2> own;
    ComPtr<IBasicVideo2> wrapper;
    ASSERT_EQ(vmr->QueryInterface(IID_IBasicVideo2, reinterpret_cast<void**>(own.GetAddressOf())), S_OK);
    ASSERT_EQ(
        vmr->QueryInterface(sl::IID_IRendererVideoSize, reinterpret_cast<void**>(wrapper.GetAddressOf())),
        S_OK);
    // In renderless mode Wine's renderer has no windowless control; the
    // presenter's own face answers for it.
    LONG width = 0, height = 0;
    EXPECT_EQ(wrapper->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    LONG left = -1, top = -1;
    EXPECT_EQ(wrapper->GetDestinationPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    // The presenter's windowless face, reached through the renderer's
    // identity, reports the frames the renderer allocated for.
    ComPtr<IVMRSurfaceAllocatorNotify9> notify;
    EXPECT_EQ(vmr.As(&notify), S_OK);
    ComPtr<sl::IRendererAlphaBitmap> alpha;
    ASSERT_EQ(
        vmr->QueryInterface(sl::IID_IRendererAlphaBitmap, reinterpret_cast<void**>(alpha.GetAddressOf())),
        S_OK);
    sl::AlphaBitmapRecord record = {};
    // 0.5 is exact in binary, so the value read back can be compared with plain equality.
    record.alpha = 0.5f;
    EXPECT_EQ(alpha->SetAlphaBitmap(&record), S_OK);
    // The presenter's own face shares the store the wrapper writes.
    ComPtr<sl::IRendererAlphaBitmap> presenterAlpha;
    ASSERT_EQ(presenter->QueryInterface(sl::IID_IRendererAlphaBitmap,
                                        reinterpret_cast<void**>(presenterAlpha.GetAddressOf())),
              S_OK);
    sl::AlphaBitmapRecord back = {};
    EXPECT_EQ(presenterAlpha->GetAlphaBitmapParameters(&back), S_OK);
    EXPECT_EQ(back.alpha, 0.5f);
    // The record went in with zero flags, so this flag was added by the store when the parameters
    // were set.
    EXPECT_EQ(back.flags, sl::kAlphaBitmapParametersSet);
    ReleaseGraph();
}

TEST_F(Vmr9Graph, ReleasingTheRendererLetsThePresenterGo)
{
    // The input-pin hooks, while in force, hold the module as an object.
    auto liveObjects = [] { return sl::GetLiveObjectCount() - (sl::InputPinHooksInstalled() ? 1 : 0); };
    // Counted once the presenter exists, so the presenter is part of the baseline. The hooks are
    // left out on both sides because they stay installed after the graph is gone.
    const LONG before = liveObjects();
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    ReleaseGraph();
    // Nothing of what CreateRenderer made is left but the presenter (held by
    // the test): the renderer's notify held no reference that kept it.
    EXPECT_TRUE(sl::InputPinHooksInstalled());
    EXPECT_EQ(liveObjects(), before);
    // The presenter inherits IUnknown along several paths, so the cast names one. AddRef followed
    // by Release returns the count that remains, and 1 means that the test's own reference is the
    // only one.
    IUnknown* presenterObject = static_cast<sl::IOverlayPresenter*>(presenter);
    presenterObject->AddRef();
    EXPECT_EQ(presenterObject->Release(), 1u);
}

TEST_F(Vmr9Graph, AnEarlierRendererGoingLeavesTheLaterOneWorking)
{
    ComPtr<IUnknown> earlier;
    ASSERT_EQ(presenter->CreateRenderer(earlier.GetAddressOf()), S_OK);
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    // Both renderers came from the same presenter, and the first goes while the second is already
    // connected. Its departure must not take away the device or the notify that the second needs
    // to present.
    earlier.Reset();
    long code = 0;
    ASSERT_EQ(sltest::RunGraphToCompletion(graph.Get(), &code, 30000), S_OK);
    EXPECT_GE(presenter->Calls("PresentImage"), 1);
    EXPECT_EQ(presenter->lastResults["PresentImage"], S_OK);
    ReleaseGraph();
}

} // namespace
