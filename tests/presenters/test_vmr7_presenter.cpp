/*
 * Drives the DirectDraw 7 presenter through the COM faces a renderer uses, with a fake notify that
 * records the announced device and a fake default allocator that supplies one filled surface.
 * Connect advises the notify, then has the surface allocated, and Present hands that surface over
 * with chosen times and aspect ratio; the calls have to come in that order. Results are read from
 * pixels of the render target or of the video copy, from events queued in a real filter graph, and
 * from the fakes' counters. The subtitle tests also write the process-wide sample times that a
 * hooked input pin would otherwise supply.
 */
#include "presenters/ddraw7/vmr7_presenter.h"
#include "presenters/input_pin_hooks.h"
#include "tests/presenters/presenter_test_support.h"
#include "tests/presenters/test_ddraw7_support.h"
#include "tests/presenters/test_vmr7_fakes.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_ddraw7_device.h"

#include <gtest/gtest.h>

#include <evcode.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using ddraw7test::CBlockProvider;
using ddraw7test::kBlock;
using ddraw7test::kBlue;
using ddraw7test::kGreen;
using ddraw7test::kRed;
using ddraw7test::kSecond;
using ddraw7test::PixelAt;
using vmr7test::CEventGraph;
using vmr7test::CFakeAllocatorNotify;
using vmr7test::CFakeDefaultAllocator;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int64_t kFrame = 400000; // 25 frames per second

// Re-exports members of the presenter so that tests can read its surfaces and put it into the lost
// state. It overrides nothing, so the presenter's own code is what runs.
class CTestVmr7Presenter : public sl::CVmr7VideoPresenter {
public:
    CTestVmr7Presenter(HWND window, HRESULT* result, std::wstring* error,
                       IVMRSurfaceAllocator* defaultAllocator)
        : CVmr7VideoPresenter(window, result, error, defaultAllocator)
    {
    }
    using CVmr7VideoPresenter::DeviceLost;
    using CVmr7VideoPresenter::MarkDeviceLost;
    using CVmr7VideoPresenter::RenderTarget;
    using CVmr7VideoPresenter::SetRenderer;
    using CVmr7VideoPresenter::VideoSurface;
};

// The result of the query is dropped, so a refused interface shows as an empty pointer that the
// caller has to test. Interface and iid must name the same interface, because the cast hides a
// mismatch from the compiler.
template <class Interface>
sltest::ComPtr<Interface> Face(IUnknown* object, REFIID iid)
{
    sltest::ComPtr<Interface> face;
    object->QueryInterface(iid, reinterpret_cast<void**>(face.GetAddressOf()));
    return face;
}

// A renderer's allocation request for a frame of width x height.
struct AllocationRequest {
    BITMAPINFOHEADER header = {};
    VMRALLOCATIONINFO info = {};
    // info.lpHdr points at the header inside this same object, so the request has to outlive the
    // allocation call, and a copy would still point at the header of the object it was copied
    // from.
    AllocationRequest(LONG width, LONG height, WORD bits = 32, SIZE aspect = {0, 0})
    {
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;
        header.biBitCount = bits;
        header.biPlanes = 1;
        info.lpHdr = &header;
        info.szAspectRatio = aspect;
        // The height keeps its sign here, so a top-down request of -240 carries -240 as its native
        // height too.
        info.szNativeSize = {width, height};
        info.dwMinBuffers = info.dwMaxBuffers = 1;
    }
};

class Vmr7Presenter : public testing::Test {
protected:
    void SetUp() override
    {
        InitializeCriticalSection(&owner);
        ShowWindow(window.Handle(), SW_SHOWNOACTIVATE);
        HRESULT hr = E_FAIL;
        presenter = new CTestVmr7Presenter(window.Handle(), &hr, &error, fakeDefault);
        // The reference is taken before hr is examined, because a skip leaves SetUp but TearDown
        // still runs and releases the presenter.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            GTEST_SKIP() << "no DirectDraw 7 device here: " << std::string(error.begin(), error.end());
        // Ties the presenter to the sink filter of the event graph, which is what lets TakeEvents
        // read the events it sends.
        presenter->SetRenderer(graph.Renderer());
        allocator = Face<IVMRSurfaceAllocator>(presenter, IID_IVMRSurfaceAllocator);
        imagePresenter = Face<IVMRImagePresenter>(presenter, IID_IVMRImagePresenter);
        ASSERT_TRUE(allocator && imagePresenter);
    }
    void TearDown() override
    {
        // The faces hold references on the presenter, so they go before the fixture's own
        // reference is given up below.
        allocator.Reset();
        imagePresenter.Reset();
        // AllocateSurface handed this surface out with a reference, and the fixture gives it back
        // here even when a test has already called FreeSurface.
        if (rendererSurface)
            rendererSurface->Release();
        if (presenter) {
            // The provider was built with a pointer to owner, so the presenter lets go of its
            // locks and of the provider first, and the critical section is deleted last.
            presenter->DetachProviderLocks();
            presenter->SetSubtitleProvider(nullptr);
            presenter->NonDelegatingRelease();
        }
        if (provider)
            provider->NonDelegatingRelease();
        fakeDefault->Release();
        fakeNotify->Release();
        DeleteCriticalSection(&owner);
    }

    // Advises the fake notify and has a 320 x 240 frame allocated.
    void Connect(SIZE aspect = {0, 0})
    {
        // Advising has to come first: without a notify, AllocateSurface answers E_FAIL.
        ASSERT_EQ(allocator->AdviseNotify(fakeNotify), S_OK);
        AllocationRequest request(kWidth, kHeight, 32, aspect);
        DWORD buffers = 1;
        ASSERT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, &request.info, &buffers,
                                             &rendererSurface),
                  S_OK);
        ASSERT_NE(rendererSurface, nullptr);
        presenter->SetPosition({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight});
        // Throws away the size event that the allocation queued, so that a test counts just the
        // events of its own steps.
        graph.TakeEvents();
    }

    // Passes the surface from Connect. The span from start to stop is what the frame rate is
    // worked out from, and an aspect of 0:0 leaves the frame's shape as it is.
    HRESULT Present(int64_t start, int64_t stop, SIZE aspect = {0, 0})
    {
        VMRPRESENTATIONINFO info = {};
        info.lpSurf = rendererSurface;
        info.rtStart = start;
        info.rtEnd = stop;
        info.szAspectRatio = aspect;
        return imagePresenter->PresentImage(sl::kVmr7UserId, &info);
    }

    // Reads the composed picture, subtitles included; VideoSurface() gives the copied frame
    // instead.
    uint32_t At(int x, int y) { return PixelAt(presenter->RenderTarget(), x, y); }

    // The subtitle time follows the hooked renderer pin's sample times.
    void HookAndUseBlockProvider()
    {
        ASSERT_TRUE(presenter->HookRendererInput(graph.Renderer()));
        provider = new CBlockProvider(&owner, kBlock, kRed);
        // This reference belongs to the fixture, apart from whatever the presenter holds, and
        // TearDown releases it after the presenter has gone.
        provider->NonDelegatingAddRef();
        presenter->SetSubtitleProvider(provider);
    }

    // Presents frames stamped sampleStart until the render-ahead worker has
    // the subtitle ready; false when it never appears.
    bool PresentUntilSubtitleShows(int64_t sampleStart)
    {
        // The subtitle is drawn on another thread, so the first frames may lack it. With 200 tries
        // and a 10 ms sleep after each, at least two seconds pass before the wait is given up.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // No sample travels through the hooked pin in these tests, so the times it would
            // record are written by hand before presenting.
            sl::g_segmentStart.store(0);
            sl::g_lastSampleStart.store(sampleStart);
            if (Present(sampleStart, sampleStart + kFrame) == S_OK && At(30, 30) == kRed)
                return true;
            Sleep(10);
        }
        return false;
    }

    // Members are destroyed in reverse order, so COM, declared first, stays initialised until the
    // window, the graph and the interface pointers are gone.
    sltest::CComScope com;
    presentertest::CTestWindow window{kWidth, kHeight};
    CEventGraph graph;
    CRITICAL_SECTION owner;
    std::wstring error;
    // Both fakes start with a count of one, which is the fixture's reference; TearDown ends it
    // with Release, not delete.
    CFakeAllocatorNotify* fakeNotify = new CFakeAllocatorNotify;
    CFakeDefaultAllocator* fakeDefault = new CFakeDefaultAllocator;
    CTestVmr7Presenter* presenter = nullptr;
    sltest::ComPtr<IVMRSurfaceAllocator> allocator;
    sltest::ComPtr<IVMRImagePresenter> imagePresenter;
    IDirectDrawSurface7* rendererSurface = nullptr;
    CBlockProvider* provider = nullptr;
};

// COM requires that a query for IUnknown give the same pointer whichever face it is made through,
// so each face is asked for it and compared with the presenter's own.
TEST_F(Vmr7Presenter, FacesShareThePresentersIdentity)
{
    IUnknown* identity = nullptr;
    ASSERT_EQ(presenter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    for (REFIID iid : {IID_IVMRSurfaceAllocator, IID_IVMRImagePresenter, IID_IVMRWindowlessControl,
                       sl::IID_IOverlayPresenter}) {
        IUnknown* face = nullptr;
        ASSERT_EQ(presenter->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
        IUnknown* back = nullptr;
        ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
        EXPECT_EQ(back, identity);
        back->Release();
        face->Release();
    }
    identity->Release();
    EXPECT_EQ(presenter->QueryInterface(IID_IVMRSurfaceAllocator, nullptr), E_POINTER);
}

TEST_F(Vmr7Presenter, AdvisingAnnouncesTheDirectDrawObjectAndPassesTheNotifyOn)
{
    ASSERT_EQ(allocator->AdviseNotify(fakeNotify), S_OK);
    EXPECT_NE(fakeNotify->directDraw, nullptr);
    // The expected monitor is worked out from the window in the test, with the primary monitor as
    // the answer for a window that lies on none.
    EXPECT_EQ(fakeNotify->monitor, MonitorFromWindow(window.Handle(), MONITOR_DEFAULTTOPRIMARY));
    EXPECT_EQ(fakeDefault->notify, fakeNotify);
    EXPECT_EQ(allocator->AdviseNotify(nullptr), E_POINTER);

    // A refused device is the answer, and the default allocator is not told.
    auto* refusing = new CFakeAllocatorNotify;
    refusing->setDeviceResult = E_ACCESSDENIED;
    EXPECT_EQ(allocator->AdviseNotify(refusing), E_ACCESSDENIED);
    EXPECT_EQ(fakeDefault->notify, fakeNotify);
    refusing->Release();

    // Once video flows, a new device is announced to the renderer, whose
    // surfaces of the old one are given back.
    Connect();
    // The counter runs through the whole test, so the reset is judged by the difference from here.
    const int frees = fakeDefault->frees;
    ASSERT_TRUE(presenter->ResetDevice());
    // The notify was advised twice before this, yet the count is 1: advising is not counted as a
    // device change, only the reset is.
    EXPECT_EQ(fakeNotify->deviceChanges, 1);
    EXPECT_EQ(fakeDefault->frees, frees + 1);
}

TEST_F(Vmr7Presenter, AllocationRequestsThatCannotBeShownAreRefused)
{
    DWORD buffers = 1;
    IDirectDrawSurface7* surface = nullptr;
    AllocationRequest good(kWidth, kHeight);
    // Each pointer is left out in turn while the others are valid, and no notify is advised yet,
    // so the argument check must come before the E_FAIL for a missing notify.
    EXPECT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, nullptr, &buffers, &surface), E_POINTER);
    EXPECT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, &good.info, nullptr, &surface), E_POINTER);
    EXPECT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, &good.info, &buffers, nullptr), E_POINTER);
    // Before the renderer advised its notify.
    EXPECT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, &good.info, &buffers, &surface), E_FAIL);
    ASSERT_EQ(allocator->AdviseNotify(fakeNotify), S_OK);

    struct Case {
        const char* what;
        LONG width, height;
        WORD bits;
        HRESULT result;
    };
    // LONG_MIN has no positive counterpart in a LONG, so its absolute value would overflow. The
    // tall case asks for 1048576 rows of 320 * 4 = 1280 bytes, about 1.3 GB. The palettised case
    // answers E_FAIL, unlike the bad sizes with E_INVALIDARG.
    const Case cases[] = {
        {"palettised, so the renderer picks another format", kWidth, kHeight, 8, E_FAIL},
        {"width INT_MIN", LONG_MIN, kHeight, 32, E_INVALIDARG},
        {"absurdly tall", kWidth, 1 << 20, 32, E_INVALIDARG},
        {"no rows", kWidth, 0, 32, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        AllocationRequest request(c.width, c.height, c.bits);
        EXPECT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, &request.info, &buffers, &surface),
                  c.result)
            << c.what;
        EXPECT_EQ(surface, nullptr) << c.what;
    }
    AllocationRequest headless(kWidth, kHeight);
    headless.info.lpHdr = nullptr;
    EXPECT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, &headless.info, &buffers, &surface),
              E_POINTER);
    // Proves that the refusals above were decided before the default allocator was reached.
    EXPECT_EQ(fakeDefault->allocations, 0);

    // The default allocator's own failure comes back as it is.
    fakeDefault->allocateResult = DDERR_OUTOFVIDEOMEMORY;
    EXPECT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, &good.info, &buffers, &surface),
              DDERR_OUTOFVIDEOMEMORY);
}

TEST_F(Vmr7Presenter, AllocationCopiesTheFirstFrameAndAnnouncesTheSize)
{
    ASSERT_EQ(allocator->AdviseNotify(fakeNotify), S_OK);
    // A negative height marks rows stored from the top down; the reported native height must still
    // be +240.
    AllocationRequest request(kWidth, -kHeight); // a top-down frame
    DWORD buffers = 1;
    ASSERT_EQ(allocator->AllocateSurface(sl::kVmr7UserId, &request.info, &buffers, &rendererSurface),
              S_OK);
    EXPECT_EQ(buffers, 1u);
    EXPECT_EQ(fakeDefault->userIds.back(), sl::kVmr7UserId);
    const SIZE native = presenter->GetNativeVideoSize();
    EXPECT_EQ(native.cx, kWidth);
    EXPECT_EQ(native.cy, kHeight);
    // Nothing has been presented yet, so this green can only come from the surface the default
    // allocator filled, copied during the allocation itself.
    EXPECT_EQ(PixelAt(presenter->VideoSurface(), 100, 100), kGreen);
    const auto events = graph.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, EC_VIDEO_SIZE_CHANGED);
    // The width goes into the low word and the height into the high word: 320 is 0x0140 and 240 is
    // 0x00F0, which makes 0x00F00140.
    EXPECT_EQ(events[0].second, LONG_PTR(MAKELPARAM(kWidth, kHeight)));

    // Freeing gives the default allocator's surfaces back and leaves
    // nothing to paint.
    const int frees = fakeDefault->frees;
    EXPECT_EQ(allocator->FreeSurface(sl::kVmr7UserId), S_OK);
    EXPECT_EQ(fakeDefault->frees, frees + 1);
    EXPECT_EQ(presenter->VideoSurface(), nullptr);
    EXPECT_EQ(presenter->Paint(true), S_FALSE);
}

TEST_F(Vmr7Presenter, PresentedFramesArePaintedWithTheirSubtitles)
{
    Connect();
    HookAndUseBlockProvider();
    // Blue differs from the allocator's green, so a blue pixel later proves that the presented
    // frame was copied again.
    ASSERT_TRUE(sltest::FillSurface7(rendererSurface, kBlue));
    ASSERT_TRUE(PresentUntilSubtitleShows(kSecond));
    EXPECT_EQ(At(100, 100), kBlue);
    // The block's right edge is exclusive at 60: column 59 is still red and column 60 already
    // shows video.
    EXPECT_EQ(At(59, 39), kRed);
    EXPECT_EQ(At(60, 39), kBlue);
    EXPECT_DOUBLE_EQ(presenter->GetFrameRate(), 25.0);

    // Past the subtitle's end it is gone.
    sl::g_lastSampleStart.store(11 * kSecond);
    bool gone = false;
    // The old subtitle may stay until the worker catches up with the new time, so frames are
    // repeated until the block has gone, while each present must succeed.
    for (int attempt = 0; attempt < 200 && !gone; ++attempt) {
        ASSERT_EQ(Present(11 * kSecond, 11 * kSecond + kFrame), S_OK);
        gone = At(30, 30) == kBlue;
        if (!gone)
            Sleep(10);
    }
    EXPECT_TRUE(gone);
}

// A sample without a duration (start = stop) says nothing of the frame
// rate or the time: both stay, but the frame is painted.
TEST_F(Vmr7Presenter, ASampleWithoutDurationIsPaintedButMovesNoTime)
{
    Connect();
    HookAndUseBlockProvider();
    ASSERT_TRUE(PresentUntilSubtitleShows(kSecond));
    // At 20 s the subtitle is long over, so if the sample without duration moved the time, the red
    // block checked below would disappear.
    sl::g_lastSampleStart.store(20 * kSecond);
    ASSERT_TRUE(sltest::FillSurface7(rendererSurface, kBlue));
    ASSERT_EQ(Present(20 * kSecond, 20 * kSecond), S_OK);
    EXPECT_DOUBLE_EQ(presenter->GetFrameRate(), 25.0);
    EXPECT_EQ(At(100, 100), kBlue);
    EXPECT_EQ(At(30, 30), kRed);
}

TEST_F(Vmr7Presenter, APresentedAspectThatChangesTheShownSizeIsAnnounced)
{
    Connect();
    struct Step {
        SIZE aspect;
        RECT video;     // set before presenting
        bool announced; // EC_VIDEO_SIZE_CHANGED sent
        LONG shownWidth;
    };
    // At 240 rows, 4:3 gives 240 * 4 / 3 = 320, the present width, so nothing is announced. 16:9
    // gives 426.67, cut to 426, which is announced once and not again while the ratio stays. The
    // last step keeps 16:9 but has an empty video rectangle, and that brings an announcement
    // although the width is still 426.
    const Step steps[] = {
        {{0, 0}, {0, 0, kWidth, kHeight}, false, kWidth},
        {{4, 3}, {0, 0, kWidth, kHeight}, false, kWidth},
        {{16, 9}, {10, 10, 200, 100}, true, 426},
        {{16, 9}, {10, 10, 200, 100}, false, 426},
        {{16, 9}, {10, 10, 10, 10}, true, 426},
    };
    for (const Step& s : steps) {
        presenter->SetPosition({0, 0, kWidth, kHeight}, s.video);
        // Moving the video may queue events too, so the queue is emptied to leave those caused by
        // Present.
        graph.TakeEvents();
        ASSERT_EQ(Present(0, kFrame, s.aspect), S_OK);
        const auto events = graph.TakeEvents();
        int sizeEvents = 0;
        for (const auto& event : events) {
            if (event.first == EC_VIDEO_SIZE_CHANGED) {
                ++sizeEvents;
                EXPECT_EQ(event.second, LONG_PTR(MAKELPARAM(s.shownWidth, kHeight)));
            }
        }
        EXPECT_EQ(sizeEvents, s.announced ? 1 : 0) << s.aspect.cx << ":" << s.aspect.cy;
        EXPECT_EQ(presenter->GetVideoSize(true).cx, s.shownWidth);
        if (s.announced) {
            // The video now reaches to the window's corner from where it began.
            RECT video = {};
            presenter->GetPosition(nullptr, &video);
            // Left and top stay where the step put them and the other corner becomes the window's,
            // so 10, 10, 200, 100 turns into 10, 10, 320, 240.
            EXPECT_TRUE(EqualRect(&video, std::data({RECT{s.video.left, s.video.top, kWidth, kHeight}})));
        }
    }
}

TEST_F(Vmr7Presenter, TheWindowlessFaceReportsTheShownVideo)
{
    Connect({16, 9});
    auto windowless = Face<IVMRWindowlessControl>(presenter, IID_IVMRWindowlessControl);
    ASSERT_TRUE(windowless);
    LONG width = 0, height = 0, x = 0, y = 0;
    ASSERT_EQ(windowless->GetNativeVideoSize(&width, &height, &x, &y), S_OK);
    // The width is corrected for the 16:9 ratio, 240 * 16 / 9 = 426, although the surface is 320
    // pixels wide.
    EXPECT_EQ(width, 426);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(windowless->GetNativeVideoSize(nullptr, nullptr, nullptr, nullptr), S_OK);
    RECT source = {}, destination = {};
    ASSERT_EQ(windowless->GetVideoPosition(&source, &destination), S_OK);
    EXPECT_TRUE(EqualRect(&source, std::data({RECT{0, 0, 426, kHeight}})));
    EXPECT_TRUE(EqualRect(&destination, std::data({RECT{0, 0, kWidth, kHeight}})));
    // Starting from 7 shows that the call really writes the 0 expected below.
    DWORD mode = 7;
    EXPECT_EQ(windowless->GetAspectRatioMode(&mode), S_OK);
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(windowless->SetVideoClippingWindow(window.Handle()), E_NOTIMPL);
}

TEST_F(Vmr7Presenter, PresentingAndPreparingNeedTheirArguments)
{
    Connect();
    EXPECT_EQ(imagePresenter->StartPresenting(sl::kVmr7UserId), S_OK);
    EXPECT_EQ(imagePresenter->StopPresenting(sl::kVmr7UserId), S_OK);
    EXPECT_EQ(imagePresenter->PresentImage(sl::kVmr7UserId, nullptr), E_POINTER);
    // A zeroed structure has no surface, which is refused just as a missing structure is.
    VMRPRESENTATIONINFO empty = {};
    EXPECT_EQ(imagePresenter->PresentImage(sl::kVmr7UserId, &empty), E_POINTER);
    EXPECT_EQ(allocator->PrepareSurface(sl::kVmr7UserId, nullptr, 0), E_POINTER);
    EXPECT_EQ(allocator->PrepareSurface(sl::kVmr7UserId, rendererSurface, 0), S_OK);
}

TEST_F(Vmr7Presenter, ALostDeviceIsReportedOnceAndNotDrawnInto)
{
    Connect();
    ASSERT_TRUE(sltest::FillSurface7(rendererSurface, kBlue));
    ASSERT_EQ(Present(0, kFrame), S_OK);
    EXPECT_EQ(At(100, 100), kBlue);
    presenter->MarkDeviceLost();
    // The surface changes colour after the loss, so a copy made in spite of it would turn the
    // video green instead of leaving it blue.
    ASSERT_TRUE(sltest::FillSurface7(rendererSurface, kGreen));
    ASSERT_EQ(Present(kFrame, 2 * kFrame), S_OK);
    // The second frame after the loss checks that the event is not repeated; both presents still
    // answer S_OK.
    ASSERT_EQ(Present(2 * kFrame, 3 * kFrame), S_OK);
    EXPECT_EQ(PixelAt(presenter->VideoSurface(), 100, 100), kBlue);
    int lost = 0;
    for (const auto& event : graph.TakeEvents())
        lost += event.first == EC_DEVICE_LOST;
    EXPECT_EQ(lost, 1);
    ASSERT_TRUE(presenter->ResetDevice());
    EXPECT_FALSE(presenter->DeviceLost());
}

TEST_F(Vmr7Presenter, HooksGoWithThePresenterThatInstalledThem)
{
    ASSERT_TRUE(presenter->HookRendererInput(graph.Renderer()));
    EXPECT_TRUE(sl::InputPinHooksInstalled());
    // Each face holds a reference, so all of them have to go before the release below can be the
    // last one and destroy the presenter.
    allocator.Reset();
    imagePresenter.Reset();
    presenter->NonDelegatingRelease();
    // TearDown tests this pointer and would otherwise release the presenter again.
    presenter = nullptr;
    EXPECT_FALSE(sl::InputPinHooksInstalled());
}

// Wine 8's Video Mixing Renderer 7 takes no custom allocator-presenter
// (AdviseSurfaceAllocator is not implemented): there CreateRenderer must
// fail and leave nothing behind; where the renderer takes the presenter,
// it is handed out hooked.
TEST_F(Vmr7Presenter, TheRealRendererIsHandedOutOnlyWhenItTakesThePresenter)
{
    EXPECT_EQ(presenter->CreateRenderer(nullptr), E_POINTER);
    // A non-null marker that is never dereferenced: after a failure it must have been overwritten
    // with null.
    IUnknown* renderer = reinterpret_cast<IUnknown*>(1);
    const HRESULT hr = presenter->CreateRenderer(&renderer);
    if (SUCCEEDED(hr)) {
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(Face<IBaseFilter>(renderer, IID_IBaseFilter));
        EXPECT_TRUE(sl::InputPinHooksInstalled());
        renderer->Release();
    } else {
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(renderer, nullptr);
        EXPECT_FALSE(sl::InputPinHooksInstalled());
    }
}

// Wine has no default allocator-presenter of its own, so there the factory
// reports the failure and hands out nothing.
TEST(Vmr7PresenterFactory, HandsOutAPresenterOrNothing)
{
    sltest::CComScope com;
    presentertest::CTestWindow window(kWidth, kHeight);
    EXPECT_EQ(sl::CreateVmr7VideoPresenter(window.Handle(), nullptr), E_POINTER);
    sl::IOverlayPresenter* none = reinterpret_cast<sl::IOverlayPresenter*>(1);
    EXPECT_EQ(sl::CreateVmr7VideoPresenter(nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    sl::IOverlayPresenter* presenter = reinterpret_cast<sl::IOverlayPresenter*>(1);
    const HRESULT created = sl::CreateVmr7VideoPresenter(window.Handle(), &presenter);
    // Failure and success are both accepted here, but a failure has to clear the output pointer,
    // and a success has to hand out a reference that the caller releases.
    if (FAILED(created)) {
        EXPECT_EQ(presenter, nullptr);
        return;
    }
    ASSERT_NE(presenter, nullptr);
    presenter->Release();
}

} // namespace
