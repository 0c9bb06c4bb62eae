// The EVR presenter driven through its Media Foundation faces with fakes of
// the mixer, the clock and the event sink, on a real Direct3D 9 device and
// Wine's own video samples. Most tests stop the presenter's threads right
// after the services arrive and run the threads' passes themselves, so that
// every step is deterministic; one runs the threads.
#include "presenters/evr/evr_presenter.h"
#include "tests/support/evr_test_fakes.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <evcode.h>
#include <mferror.h>

#include <string>
#include <vector>

namespace {

using evrtest::CFakeClock;
using evrtest::CFakeEventSink;
using evrtest::CFakeLookup;
using evrtest::CFakeMixer;
using evrtest::FakeFrame;
using evrtest::MakeVideoType;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// 40 ms in units of 100 ns, which is 25 frames per second.
constexpr int64_t kFrame = 400000;
constexpr int64_t kSecond = 10000000;

// Packs four characters with the first in the lowest byte: "NV12" gives 0x3231564E. The casts
// through uint8_t keep a negative char from spreading its sign into the higher bytes. The array
// type takes exactly four characters and the terminator.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}
// The Direct3D 9 format number, which Media Foundation uses in place of a character code in the
// first field of an RGB subtype.
constexpr uint32_t kX8R8G8B8 = 22;

// Makes the passes and pool functions reachable, so that a test can call on its own thread what
// the presenter's threads would otherwise do.
class CTestEvrPresenter : public sl::CEvrVideoPresenter {
public:
    CTestEvrPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CEvrVideoPresenter(window, result, error)
    {
    }
    using CEvrVideoPresenter::FlushScheduledSamples;
    using CEvrVideoPresenter::FreeSampleCount;
    using CEvrVideoPresenter::NegotiateMixerOutputType;
    using CEvrVideoPresenter::ReturnSampleToFreeList;
    using CEvrVideoPresenter::RunMixerPass;
    using CEvrVideoPresenter::RunPresentPass;
    using CEvrVideoPresenter::ScheduledSampleCount;
    using CEvrVideoPresenter::StopPresenterThreads;
    using CEvrVideoPresenter::TakeFreeSample;
};

// The usual order in a test is Attach, OfferAndNegotiate, QueueFrames, PumpMixer, then
// RunPresentPass. Negotiation needs the mixer that Attach brings, and the mixer pass needs the
// samples that negotiation makes. The counts checked are exact because no other thread moves
// samples once Attach has stopped the threads.
class EvrPresenter : public testing::Test {
protected:
    // A skip or a fatal failure here keeps the test body from running, but TearDown still runs,
    // with the members that were not reached still null. Tests that loop over cases call TearDown
    // and SetUp themselves to get a fresh presenter for each case.
    void SetUp() override
    {
        window = CreateWindowExW(0, L"STATIC", L"evr presenter test", WS_POPUP, 0, 0, kWidth,
                                 kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        HRESULT hr = E_FAIL;
        presenter = new CTestEvrPresenter(window, &hr, &error);
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            GTEST_SKIP() << "no EVR presenter here: " << std::string(error.begin(), error.end());
        presenter->SetPosition({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight});
        mixer = new CFakeMixer;
        clock = new CFakeClock;
        sink = new CFakeEventSink;
    }
    void TearDown() override
    {
        // The services are let go before the last reference of the fixture. Some tests have
        // already released them, so ReleaseServicePointers has to stand a second call.
        if (presenter) {
            presenter->ReleaseServicePointers();
            presenter->NonDelegatingRelease();
        }
        // Each fake is cast through one named interface to say which IUnknown base is meant. A
        // null pointer stays null through static_cast, so the check in the loop also works after a
        // skipped SetUp.
        for (IUnknown* fake : {static_cast<IUnknown*>(static_cast<IMFTransform*>(mixer)),
                               static_cast<IUnknown*>(static_cast<IMFClock*>(clock)),
                               static_cast<IUnknown*>(static_cast<IMediaEventSink*>(sink))})
            if (fake)
                fake->Release();
        if (window)
            DestroyWindow(window);
    }

    // The services from the fakes, then the threads stopped: the test runs
    // their passes.
    HRESULT Attach(bool withMixer = true, bool withClock = true, bool keepThreads = false)
    {
        // A null clock or mixer stands for a renderer that does not have that service.
        auto* lookup = new CFakeLookup(withClock ? clock : nullptr, withMixer ? mixer : nullptr, sink);
        const HRESULT hr = presenter->InitServicePointers(lookup);
        // The lookup is needed just for the duration of InitServicePointers, so the test gives up
        // its reference at once.
        lookup->Release();
        // The threads are stopped even when InitServicePointers failed; its result is returned
        // unchanged for the test to judge.
        if (!keepThreads)
            presenter->StopPresenterThreads();
        return hr;
    }
    // Offers a single type, so the outcome of the negotiation is fixed. The ASSERT macros return
    // from this helper alone: after a failure here the calling test goes on.
    void OfferAndNegotiate()
    {
        IMFMediaType* type = MakeVideoType(kX8R8G8B8, kWidth, kHeight);
        ASSERT_NE(type, nullptr);
        mixer->Offer(type);
        type->Release();
        ASSERT_EQ(presenter->NegotiateMixerOutputType(), S_OK);
    }
    // Frame times follow each other without gaps: three frames from 0 start at 0, 400000 and
    // 800000. With timed false the times are still filled in, but the frames are marked as having
    // none.
    void QueueFrames(int count, bool timed, int64_t start = 0)
    {
        for (int i = 0; i < count; ++i) {
            FakeFrame frame;
            frame.timed = timed;
            frame.time = start + i * kFrame;
            frame.duration = kFrame;
            mixer->QueueFrame(frame);
        }
    }
    // Mixer passes until the mixer has nothing more or no sample is free
    // (the first pass takes one frame only, while the rate is unknown).
    void PumpMixer()
    {
        // Eight passes are more than a pool of four samples can use: one frame in the first pass
        // and the rest soon after. Further passes find no sample to take and change nothing.
        for (int i = 0; i < 8; ++i)
            presenter->RunMixerPass();
    }
    uint32_t PixelAt(int x, int y)
    {
        uint32_t size = 0;
        // The first call, with no buffer, asks for the size. A size below 40 bytes could not hold
        // a BITMAPINFOHEADER, and the header is read below.
        if (FAILED(presenter->GetCurrentImage(nullptr, &size)) || size < 40)
            return 0xDEADBEEF;
        std::vector<BYTE> dib(size);
        if (FAILED(presenter->GetCurrentImage(dib.data(), &size)))
            return 0xDEADBEEF;
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
        const int width = header->biWidth;
        // The sign of biHeight tells the row order, so the height itself is its absolute value.
        const int height = std::abs(header->biHeight);
        // The pixels are taken to follow the header directly, 32 bits each, with no palette or
        // colour masks between.
        const auto* pixels = reinterpret_cast<const uint32_t*>(dib.data() + header->biSize);
        // A positive height means the bottom row is stored first: with 240 rows, y = 0 is row 239.
        // A negative height means top-down, and y is the row itself.
        const int row = header->biHeight > 0 ? height - 1 - y : y;
        return pixels[size_t(row) * width + x] & 0xFFFFFF;
    }

    // The presenter and the fakes are raw pointers, each holding one reference that TearDown gives
    // back. They start null, which is how TearDown tells what SetUp created.
    HWND window = nullptr;
    std::wstring error;
    CTestEvrPresenter* presenter = nullptr;
    CFakeMixer* mixer = nullptr;
    CFakeClock* clock = nullptr;
    CFakeEventSink* sink = nullptr;
};

TEST_F(EvrPresenter, AnswersItsFacesAndRefusesTheFramePackingHelper)
{
    const IID faces[] = {__uuidof(IMFVideoDeviceID),     __uuidof(IMFVideoPresenter),
                         __uuidof(IMFClockStateSink),    __uuidof(IMFTopologyServiceLookupClient),
                         __uuidof(IMFGetService),        __uuidof(IMFRateSupport),
                         __uuidof(IMFVideoDisplayControl), IID_IQualProp,
                         __uuidof(IDirect3DDeviceManager9), sl::IID_IOverlayPresenter};
    for (const IID& iid : faces) {
        void* face = nullptr;
        EXPECT_EQ(presenter->QueryInterface(iid, &face), S_OK);
        // Each successful query added a reference; without this release the presenter would
        // outlive the fixture.
        if (face)
            static_cast<IUnknown*>(face)->Release();
    }
    // Starts as a non-null value, so the null check below proves that the refused query cleared
    // it.
    void* helper = reinterpret_cast<void*>(1);
    EXPECT_EQ(presenter->QueryInterface(sl::IID_IFramePackingHelperSource, &helper), E_FAIL);
    EXPECT_EQ(helper, nullptr);
    IID device = GUID_NULL;
    EXPECT_EQ(presenter->GetDeviceID(&device), S_OK);
    EXPECT_EQ(device, __uuidof(IDirect3DDevice9));
    EXPECT_EQ(presenter->GetDeviceID(nullptr), E_POINTER);
    void* manager = nullptr;
    EXPECT_EQ(presenter->GetService(MR_VIDEO_ACCELERATION_SERVICE, __uuidof(IDirect3DDeviceManager9),
                                    &manager),
              S_OK);
    if (manager)
        static_cast<IUnknown*>(manager)->Release();
    // The presenter hands out its device manager as a service but not the mixer, although the
    // mixer's interface is a valid one to ask for.
    EXPECT_EQ(presenter->GetService(MR_VIDEO_MIXER_SERVICE, __uuidof(IMFTransform), &manager),
              E_NOINTERFACE);
}

TEST_F(EvrPresenter, WithoutAMixerNoThreadsStart)
{
    // The threads are asked to be kept, so the shut-down state below comes from the presenter's
    // own refusal and not from Attach stopping them.
    EXPECT_TRUE(FAILED(Attach(false, true, true)));
    EXPECT_EQ(presenter->RenderState(), sl::kStateShutDown);
    EXPECT_EQ(presenter->NegotiateMixerOutputType(), MF_E_INVALIDREQUEST);
}

TEST_F(EvrPresenter, NegotiationTakesTheBestRankedTypeTheMixerAccepts)
{
    // The mixer's order does not count, the rank does: NV12 (19) wins over X8R8G8B8 (1) although
    // it is offered last. YUY2 has rank 0 and is refused even when it is the one type offered.
    const struct {
        std::vector<uint32_t> offered;
        HRESULT result;
        uint32_t chosen;
    } cases[] = {
        {{Code("YUY2"), kX8R8G8B8, Code("NV12")}, S_OK, Code("NV12")},
        {{kX8R8G8B8, Code("YUY2")}, S_OK, kX8R8G8B8},
        {{Code("YUY2")}, MF_E_INVALIDMEDIATYPE, 0},
    };
    for (const auto& c : cases) {
        // A new presenter and new fakes for each case, so no type, sample or event of the previous
        // case is counted.
        TearDown();
        SetUp();
        ASSERT_EQ(Attach(), S_OK);
        for (uint32_t code : c.offered) {
            IMFMediaType* type = MakeVideoType(code, kWidth, kHeight);
            ASSERT_NE(type, nullptr);
            mixer->Offer(type);
            type->Release();
        }
        EXPECT_EQ(presenter->NegotiateMixerOutputType(), c.result);
        // In the refused case the expected value is 0: no output type was set on the mixer.
        EXPECT_EQ(mixer->SetSubtype().Data1, c.chosen);
        if (SUCCEEDED(c.result)) {
            // A successful negotiation also fills the pool, with four samples. Many counts in the
            // other tests rest on this number.
            EXPECT_EQ(presenter->FreeSampleCount(), 4);
            EXPECT_EQ(presenter->GetNativeVideoSize().cx, kWidth);
            const std::vector<LONG_PTR> sizes = sink->Events(EC_VIDEO_SIZE_CHANGED);
            ASSERT_EQ(sizes.size(), 1u);
            // Width in the low word, height in the high word: 320 x 240 is 0x00F00140.
            EXPECT_EQ(sizes[0], LONG_PTR(MAKELPARAM(kWidth, kHeight)));
            IMFVideoMediaType* current = nullptr;
            EXPECT_EQ(presenter->GetCurrentMediaType(&current), S_OK);
            if (current)
                current->Release();
        } else {
            EXPECT_EQ(presenter->FreeSampleCount(), 0);
        }
    }
}

TEST(EvrSamplePool, SmallPoolsLetTheMixerHaveEverySample)
{
    // From three samples on, one is held back from the mixer. With two or fewer, holding one back
    // would leave the mixer one sample or none, so nothing is kept.
    const struct {
        int pool;
        int kept;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {60, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(sl::SamplesKeptFree(c.pool), c.kept) << c.pool;
}

TEST_F(EvrPresenter, TheMixerFillsAllButOneSample)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    QueueFrames(10, true);
    PumpMixer();
    // Ten frames wait, but with four samples and one kept free the mixer gets three. Each filled
    // sample reports its latency once.
    EXPECT_EQ(presenter->ScheduledSampleCount(), 3);
    EXPECT_EQ(presenter->FreeSampleCount(), 1);
    EXPECT_EQ(sink->Events(EC_PROCESSING_LATENCY).size(), 3u);
}

TEST_F(EvrPresenter, AFailedMixerOutputIsNotPresented)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    QueueFrames(3, true);
    mixer->FailWith(E_FAIL);
    PumpMixer();
    EXPECT_EQ(presenter->ScheduledSampleCount(), 0);
    // Every sample that the mixer failed to fill is back in the free list; a lost one would shrink
    // the pool with each failure.
    EXPECT_EQ(presenter->FreeSampleCount(), 4);
    // A changed stream asks for a new type, which the present pass makes.
    mixer->FailWith(MF_E_TRANSFORM_STREAM_CHANGE);
    PumpMixer();
    // Counted after the mixer passes, so the comparison below covers the present pass alone. Eight
    // passes that met the changed stream lead to a single new type.
    const int sets = mixer->OutputTypeSets();
    mixer->FailWith(S_OK);
    presenter->RunPresentPass(1);
    EXPECT_EQ(mixer->OutputTypeSets(), sets + 1);
    EXPECT_EQ(presenter->FreeSampleCount(), 4);
}

TEST_F(EvrPresenter, StepPresentsFramesAndCompletesOnTheLast)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    QueueFrames(3, true);
    PumpMixer();
    ASSERT_EQ(presenter->ScheduledSampleCount(), 3);
    presenter->OnClockStop(0); // stepping works while the clock stands
    // The frames are due at 0, 40 and 80 ms, yet each pass shows one: a step goes by the count of
    // frames and not by their times.
    presenter->ProcessMessage(MFVP_MESSAGE_STEP, 3);
    for (int i = 0; i < 2; ++i)
        presenter->RunPresentPass(1);
    EXPECT_TRUE(sink->Events(EC_STEP_COMPLETE).empty());
    presenter->RunPresentPass(1);
    EXPECT_EQ(presenter->PresentedFrames(), 3);
    // The parameter 0 says that the step ran to its end; a cancelled step reports 1.
    EXPECT_EQ(sink->Events(EC_STEP_COMPLETE), std::vector<LONG_PTR>{0});
}

TEST_F(EvrPresenter, CancelStepReportsOnlyAStepInProgress)
{
    ASSERT_EQ(Attach(), S_OK);
    // With no step under way there is nothing to cancel, so no event may be sent.
    presenter->ProcessMessage(MFVP_MESSAGE_CANCELSTEP, 0);
    EXPECT_TRUE(sink->Events(EC_STEP_COMPLETE).empty());
    presenter->ProcessMessage(MFVP_MESSAGE_STEP, 2);
    presenter->ProcessMessage(MFVP_MESSAGE_CANCELSTEP, 0);
    EXPECT_EQ(sink->Events(EC_STEP_COMPLETE), std::vector<LONG_PTR>{1});
}

TEST_F(EvrPresenter, EndOfStreamCompletesWhenTheLastSampleIsBack)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    // Nothing out: complete at once.
    presenter->ProcessMessage(MFVP_MESSAGE_ENDOFSTREAM, 0);
    // All four samples are free here, so there is nothing left to wait for.
    EXPECT_EQ(sink->Events(EC_COMPLETE).size(), 1u);
    QueueFrames(2, false);
    PumpMixer();
    ASSERT_EQ(presenter->ScheduledSampleCount(), 2);
    // The frames carry no time, so the running clock is enough for each pass to show one.
    presenter->OnClockStart(0, 0);
    presenter->ProcessMessage(MFVP_MESSAGE_ENDOFSTREAM, 0);
    presenter->RunPresentPass(1);
    // Still the one event from before: the second sample is out. The event for this end of stream
    // follows when the next pass has shown it.
    EXPECT_EQ(sink->Events(EC_COMPLETE).size(), 1u);
    presenter->RunPresentPass(1);
    EXPECT_EQ(sink->Events(EC_COMPLETE).size(), 2u);
    EXPECT_EQ(presenter->PresentedFrames(), 2);
}

TEST_F(EvrPresenter, LateSamplesAreDroppedOnlyWhileOthersWait)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    QueueFrames(3, true);
    PumpMixer();
    presenter->OnClockStart(0, 0);
    clock->time = 10 * kSecond; // every frame is seconds late
    for (int i = 0; i < 3; ++i)
        presenter->RunPresentPass(1);
    // The first two frames have another waiting behind them and are dropped. The third is just as
    // late but is the last one, so it is shown; otherwise a slow machine could end up showing
    // nothing.
    EXPECT_EQ(presenter->DroppedFrames(), 2);
    EXPECT_EQ(presenter->PresentedFrames(), 1);
    EXPECT_EQ(presenter->ScheduledSampleCount(), 0);
}

TEST_F(EvrPresenter, AClockInItsOwnTicksIsScaledBeforeTheDecision)
{
    // The frequencies lie above, below and at 10,000,000 ticks per second. Unscaled ticks at 1 GHz
    // would put the clock far past the frame and show it too early; at 3.58 MHz they would keep it
    // waiting at the second check. The last case needs no scaling.
    const struct {
        uint64_t frequency;
        int64_t ticksPerSecond;
    } cases[] = {{1000000000ULL, 1000000000LL}, {3579545ULL, 3579545LL}, {10000000ULL, 10000000LL}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        ASSERT_EQ(Attach(), S_OK);
        OfferAndNegotiate();
        // Three days into the stream: ticks x 10,000,000 no longer fits 64
        // bits there.
        constexpr int64_t kDays = 3 * 86400;
        // One frame: a late one with none behind it is shown, not dropped.
        QueueFrames(1, true, (kDays + 20) * kSecond);
        PumpMixer();
        presenter->OnClockStart(0, 0);
        clock->frequency = c.frequency;
        clock->time = c.ticksPerSecond * (kDays + 10); // the frame is 10 s ahead
        // A pass that leaves the early frame scheduled returns 1.
        EXPECT_EQ(presenter->RunPresentPass(0), 1) << c.frequency;
        EXPECT_EQ(presenter->PresentedFrames(), 0) << c.frequency;
        // Half a second past the frame: a clock read late on a busy machine
        // (the reading is carried back to the pass's start) is still past it.
        clock->time = c.ticksPerSecond * (kDays + 20) + c.ticksPerSecond / 2;
        presenter->RunPresentPass(0);
        EXPECT_EQ(presenter->PresentedFrames(), 1) << c.frequency;
    }
}

TEST_F(EvrPresenter, ServicesReleasedWhileStreamingComeBack)
{
    // Wine's renderer lets the services go and gives them again on every
    // media-type query made to its pin.
    ASSERT_EQ(Attach(true, true, true), S_OK);
    OfferAndNegotiate();
    EXPECT_EQ(presenter->ReleaseServicePointers(), S_OK);
    EXPECT_EQ(presenter->RenderState(), sl::kStateShutDown);
    // Queued while the presenter has no services, so these frames can reach it only through the
    // mixer it is given again.
    QueueFrames(2, false);
    // There is no second OfferAndNegotiate: giving the services back has to be enough for frames
    // to flow again.
    ASSERT_EQ(Attach(), S_OK);
    PumpMixer();
    presenter->OnClockStart(0, 0);
    presenter->RunPresentPass(1);
    presenter->RunPresentPass(1);
    EXPECT_EQ(presenter->PresentedFrames(), 2);
}

TEST_F(EvrPresenter, AnEarlySampleWaitsAndAZeroTimeIsATime)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    // Timed, with time 0. If 0 were taken for "no time", the frame would be shown in the first
    // pass, a second too early.
    QueueFrames(1, true, 0);
    PumpMixer();
    presenter->OnClockStart(0, 0);
    clock->time = -kSecond; // the frame at 0 is a second ahead
    EXPECT_EQ(presenter->RunPresentPass(0), 1);
    EXPECT_EQ(presenter->ScheduledSampleCount(), 1);
    EXPECT_EQ(presenter->PresentedFrames(), 0);
    clock->time = kSecond / 2; // past the frame by more than a busy machine's delays
    presenter->RunPresentPass(1);
    EXPECT_EQ(presenter->PresentedFrames(), 1);
}

TEST_F(EvrPresenter, NothingIsPresentedWhileTheClockStands)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    // Untimed frames are due at once when the clock runs, so the pause is the one thing holding
    // them back here.
    QueueFrames(2, false);
    PumpMixer();
    presenter->OnClockPause(0);
    presenter->RunPresentPass(1);
    EXPECT_EQ(presenter->PresentedFrames(), 0);
    EXPECT_EQ(presenter->ScheduledSampleCount(), 2);
}

TEST_F(EvrPresenter, WithoutClockCallbacksTheClockStateDecides)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    QueueFrames(2, false);
    PumpMixer();
    // No clock callback has come in this test, so the presenter must ask the clock itself, and ask
    // again on the next pass to notice the change to running.
    clock->state = MFCLOCK_STATE_PAUSED;
    presenter->RunPresentPass(1);
    EXPECT_EQ(presenter->PresentedFrames(), 0);
    clock->state = MFCLOCK_STATE_RUNNING;
    presenter->RunPresentPass(1);
    EXPECT_EQ(presenter->PresentedFrames(), 1);
}

TEST_F(EvrPresenter, WithoutAClockStreamingDecides)
{
    ASSERT_EQ(Attach(true, false), S_OK);
    OfferAndNegotiate();
    // The frames have times but there is no clock to compare them with. Before streaming begins
    // they are held; afterwards each pass shows one.
    QueueFrames(2, true);
    PumpMixer();
    presenter->RunPresentPass(1);
    EXPECT_EQ(presenter->PresentedFrames(), 0);
    presenter->ProcessMessage(MFVP_MESSAGE_BEGINSTREAMING, 0);
    presenter->RunPresentPass(1);
    EXPECT_EQ(presenter->PresentedFrames(), 1);
}

TEST_F(EvrPresenter, PrerollHoldsTheStateUntilHalfTheSamplesAreScheduled)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    presenter->OnClockPause(0); // paused before it ever ran
    FILTER_STATE state = State_Stopped;
    HRESULT result = S_OK;
    EXPECT_TRUE(presenter->IsPrerolling(&state, &result));
    // Both outputs are what a filter reports while it is still getting ready: the state asked for,
    // and a result saying the change is not complete.
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(result, VFW_S_STATE_INTERMEDIATE);
    // Two scheduled samples are half of the pool of four, which ends the pre-roll.
    QueueFrames(2, true);
    PumpMixer();
    EXPECT_FALSE(presenter->IsPrerolling(&state, &result));
    // Once the clock ran, a pause is no pre-roll.
    presenter->OnClockStart(0, 0);
    presenter->OnClockPause(0);
    // Empties the schedule, which would count as pre-roll if the clock had never run. The answer
    // below therefore depends on the earlier start.
    presenter->FlushScheduledSamples();
    EXPECT_FALSE(presenter->IsPrerolling(&state, &result));
}

TEST_F(EvrPresenter, FlushAndInvalidateDoNotWaitForStoppedThreads)
{
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate();
    QueueFrames(3, true);
    PumpMixer();
    // Attach has stopped the threads, so no other thread could carry out the flush. The three
    // scheduled samples and the free one add up to four free samples again.
    presenter->ProcessMessage(MFVP_MESSAGE_FLUSH, 0);
    EXPECT_EQ(presenter->ScheduledSampleCount(), 0);
    EXPECT_EQ(presenter->FreeSampleCount(), 4);
    EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), S_OK);
}

TEST_F(EvrPresenter, MessagesDoNotWaitForeverForAPresentThreadHeldByTheMixer)
{
    ASSERT_EQ(Attach(true, true, true), S_OK);
    OfferAndNegotiate();
    // A manual-reset event: once set it stays set, so any number of waits on it pass.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    mixer->HoldOffersUntil(release);
    // The present thread renegotiates and is held inside the mixer; the
    // renderer's messages come back all the same (an unbounded wait would
    // hold this thread until the mixer lets go, and with a real renderer
    // never).
    EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), S_OK);
    // The present thread reaches the mixer in its own time, so the test polls for it, for about 10
    // s at most.
    for (int waited = 0; waited < 10000 && !mixer->OfferHeld(); waited += 10)
        Sleep(10);
    const bool held = mixer->OfferHeld();
    EXPECT_TRUE(held);
    // The flush proves something only while the thread is held; that it is still held afterwards
    // shows that the message did not wait for it.
    if (held) {
        EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_FLUSH, 0), S_OK);
        EXPECT_TRUE(mixer->OfferHeld());
    }
    // The order matters: the event is set before the services are released, so the held thread can
    // leave the mixer, and the handle is closed last, when no wait on it is left.
    SetEvent(release);
    mixer->HoldOffersUntil(nullptr);
    EXPECT_EQ(presenter->ReleaseServicePointers(), S_OK);
    CloseHandle(release);
}

TEST_F(EvrPresenter, RateSupport)
{
    float rate = 0;
    // Without services there is neither a media type nor a clock, and the presenter answers as
    // shut down.
    EXPECT_EQ(presenter->GetFastestRate(MFRATE_FORWARD, FALSE, &rate), MF_E_SHUTDOWN);
    ASSERT_EQ(Attach(), S_OK);
    OfferAndNegotiate(); // 25 frames per second
    presenter->OnClockStart(0, 0);
    EXPECT_EQ(presenter->GetFastestRate(MFRATE_FORWARD, FALSE, nullptr), E_POINTER);
    ASSERT_EQ(presenter->GetFastestRate(MFRATE_FORWARD, FALSE, &rate), S_OK);
    // The limit depends on the refresh rate of the display the test runs on, so just its lower
    // bound is fixed. A 60 Hz display would give 60 / 25 = 2.4.
    EXPECT_GE(rate, 1.0f);
    const float fastest = rate;
    ASSERT_EQ(presenter->GetFastestRate(MFRATE_REVERSE, FALSE, &rate), S_OK);
    EXPECT_EQ(rate, -fastest);
    // Thinned playback does not depend on the frame rate of the type, so it gets the built-in
    // limit.
    ASSERT_EQ(presenter->GetFastestRate(MFRATE_FORWARD, TRUE, &rate), S_OK);
    EXPECT_EQ(rate, sl::kBuiltInFastestRate);
    float nearest = 0;
    EXPECT_EQ(presenter->IsRateSupported(FALSE, 1.0f, &nearest), S_OK);
    EXPECT_EQ(nearest, 1.0f);
    // Four times the limit is refused on every display, and the nearest rate comes back as the
    // limit itself. The pointer for the nearest rate may be null, as checked below.
    EXPECT_EQ(presenter->IsRateSupported(FALSE, fastest * 4, &nearest), MF_E_UNSUPPORTED_RATE);
    EXPECT_EQ(nearest, fastest);
    EXPECT_EQ(presenter->IsRateSupported(FALSE, 1.0f, nullptr), S_OK);
    EXPECT_EQ(presenter->GetSlowestRate(MFRATE_FORWARD, FALSE, &rate), S_OK);
    EXPECT_EQ(rate, 0.0f);
}

TEST_F(EvrPresenter, QualityFiguresBeforeAnyFrameAreZero)
{
    int value = -1;
    using Getter = HRESULT (STDMETHODCALLTYPE IQualProp::*)(int*);
    // The six getters share one signature, so a table of member pointers covers them all. The
    // calls go through the IQualProp face, to which these pointers belong.
    const Getter getters[] = {&IQualProp::get_FramesDroppedInRenderer, &IQualProp::get_FramesDrawn,
                              &IQualProp::get_AvgFrameRate, &IQualProp::get_Jitter,
                              &IQualProp::get_AvgSyncOffset, &IQualProp::get_DevSyncOffset};
    IQualProp* quality = static_cast<IQualProp*>(presenter);
    for (Getter getter : getters) {
        // Set before each call, so a getter that succeeds without writing its result is caught.
        value = -1;
        EXPECT_EQ((quality->*getter)(&value), S_OK);
        EXPECT_EQ(value, 0);
        EXPECT_EQ((quality->*getter)(nullptr), E_POINTER);
    }
}

TEST_F(EvrPresenter, DeviceResetMakesNewSamplesAndDropsStaleOnes)
{
    ASSERT_EQ(Attach(), S_OK);
    // Without a media type there are no surfaces, so no samples.
    presenter->ResetDevice();
    EXPECT_EQ(presenter->FreeSampleCount(), 0);
    OfferAndNegotiate();
    IMFSample* taken = nullptr;
    // Takes one sample out of the pool, so that it is still in use when the device is reset.
    ASSERT_EQ(presenter->TakeFreeSample(&taken), S_OK);
    ASSERT_TRUE(presenter->ResetDevice());
    // Four new samples, although one old sample has not come back: the new pool does not wait for
    // it.
    EXPECT_EQ(presenter->FreeSampleCount(), 4);
    EXPECT_FALSE(sink->Events(EC_DISPLAY_CHANGED).empty());
    // The sample of the old pool wraps a surface of the old device.
    presenter->ReturnSampleToFreeList(taken, true);
    // Still four and not five: the presenter recognises the old sample and does not add it to the
    // new pool.
    EXPECT_EQ(presenter->FreeSampleCount(), 4);
}

TEST_F(EvrPresenter, TheThreadsPresentMixedFrames)
{
    ASSERT_EQ(Attach(true, true, true), S_OK);
    EXPECT_EQ(presenter->RenderState(), sl::kStateStarted);
    // The running present thread may try to negotiate with nothing on offer; that must not keep
    // the later negotiation from working.
    presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0); // before a type is offered
    OfferAndNegotiate();
    presenter->ProcessMessage(MFVP_MESSAGE_BEGINSTREAMING, 0);
    presenter->OnClockStart(0, 0);
    FakeFrame frame;
    frame.colour = 0xFF0000FF;
    for (int i = 0; i < 4; ++i)
        mixer->QueueFrame(frame);
    // Waits for the presenter's own threads, for about 5 s at most, and ends as soon as all four
    // frames are shown.
    for (int waited = 0; waited < 5000 && presenter->PresentedFrames() < 4; waited += 10)
        Sleep(10);
    EXPECT_EQ(presenter->PresentedFrames(), 4);
    // The frames are opaque blue, 0xFF0000FF, and PixelAt masks off the top byte.
    EXPECT_EQ(PixelAt(kWidth / 2, kHeight / 2), 0x0000FFu);
    presenter->ProcessMessage(MFVP_MESSAGE_FLUSH, 0);
    EXPECT_EQ(presenter->ReleaseServicePointers(), S_OK);
    EXPECT_EQ(presenter->RenderState(), sl::kStateShutDown);
}

} // namespace
