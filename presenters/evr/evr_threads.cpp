// The EVR presenter's two threads. The mixer thread pulls frames from the
// renderer's mixer into free samples and schedules them; the present thread
// takes the next scheduled sample and presents it when the clock (as it
// will be when the scan-out reaches the target line) has reached its time,
// drops it when it is hopelessly late and more wait, or waits. Each present
// sets the subtitle tracks' time before the paint, so the subtitles follow
// the frame that is shown.
#include "presenters/evr/evr_presenter.h"

#include "common/thread_name.h"
#include "platform/dshow/media_type.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "common/media_type_helpers.h"
#include "presenters/input_pin_hooks.h"
#include "presenters/presenter_clock.h"
#include "presenters/presenter_settings.h"

#include <evcode.h>
#include <mferror.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>

namespace sl {

namespace {

constexpr DWORD kStopWaitMs = 10000;
constexpr DWORD kForcedExitCode = 0xDEAD;
constexpr wchar_t kMmcssTask[] = L"Playback";
constexpr double kUnitsPerSecond = 10000000.0;
// With fewer measurements of the display than this, its mode is trusted.
constexpr int kMeasurementsForTiming = 20;
constexpr double kFallbackRefreshRate = 60.0;

// The multimedia timer at its finest for one scope.
class CTimerResolution {
public:
    // If the capabilities cannot be read, m_period keeps its 1 ms. The destructor ends the period
    // with the same value, because timeBeginPeriod and timeEndPeriod must be paired on equal
    // arguments.
    CTimerResolution()
    {
        TIMECAPS caps = {};
        if (timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR)
            m_period = std::min(caps.wPeriodMin, caps.wPeriodMax);
        timeBeginPeriod(m_period);
    }
    ~CTimerResolution() { timeEndPeriod(m_period); }

private:
    UINT m_period = 1;
};

} // namespace

// Runs only from the shut down state, so a second call while the threads live changes nothing.
void CEvrVideoPresenter::StartPresenterThreads()
{
    if (m_renderState.load() != kStateShutDown)
        return;
    // Both events are manual-reset. One SetEvent on the quit event has to release two waiting
    // threads, and an auto-reset event would wake only one of them.
    m_quitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_flushEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_quitEvent || !m_flushEvent) {
        StopPresenterThreads();
        return;
    }
    m_renderState = kStateStarted;
    m_presentThread = CreateThread(nullptr, 0, &PresentThreadProc, this, 0, nullptr);
    m_mixerThread = CreateThread(nullptr, 0, &MixerThreadProc, this, 0, nullptr);
    if (m_presentThread)
        SetThreadPriority(m_presentThread, THREAD_PRIORITY_TIME_CRITICAL);
    if (m_mixerThread)
        SetThreadPriority(m_mixerThread, THREAD_PRIORITY_HIGHEST);
}

// Also cleans up after a start that got only one of its events: null handles are skipped. A
// presenter thread must not call it, as it would wait for itself.
void CEvrVideoPresenter::StopPresenterThreads()
{
    if (m_flushEvent) {
        m_flushing = true;
        SetEvent(m_flushEvent);
    }
    if (m_quitEvent)
        SetEvent(m_quitEvent);
    // The threads go first: they wait on the events, whose handles must stay open until both have
    // ended.
    for (HANDLE* thread : {&m_presentThread, &m_mixerThread}) {
        if (!*thread)
            continue;
        if (WaitForSingleObject(*thread, kStopWaitMs) != WAIT_OBJECT_0) {
            // The last resort: a thread stuck for 10 s (in the mixer or the
            // driver). Locks it held stay held.
            OutputDebugStringW(L"Sublayer: an EVR presenter thread did not end and was terminated.\n");
            TerminateThread(*thread, kForcedExitCode);
        }
        CloseHandle(*thread);
        *thread = nullptr;
    }
    for (HANDLE* event : {&m_quitEvent, &m_flushEvent}) {
        if (*event)
            CloseHandle(*event);
        *event = nullptr;
    }
    m_flushing = false;
    m_invalidateRequested = false;
    m_renderState = kStateShutDown;
}

DWORD WINAPI CEvrVideoPresenter::MixerThreadProc(void* self)
{
    return GuardValue<DWORD>(1, [&]() -> DWORD {
        SetCurrentThreadName("Sublayer EVR mixer");
        static_cast<CEvrVideoPresenter*>(self)->RunMixerLoop();
        return 0;
    });
}

DWORD WINAPI CEvrVideoPresenter::PresentThreadProc(void* self)
{
    return GuardValue<DWORD>(1, [&]() -> DWORD {
        SetCurrentThreadName("Sublayer EVR present");
        static_cast<CEvrVideoPresenter*>(self)->RunPresentLoop();
        return 0;
    });
}

// The wait on the quit event is also the loop's pace: a timeout after about 1 ms means another
// pass, while a set event or a failed wait ends the thread.
void CEvrVideoPresenter::RunMixerLoop()
{
    CTimerResolution resolution;
    while (WaitForSingleObject(m_quitEvent, 1) == WAIT_TIMEOUT)
        RunMixerPass();
}

void CEvrVideoPresenter::RunMixerPass()
{
    const bool unknown = m_frameDuration.load() == 0;
    bool produced = false;
    {
        // Let go before ApplyFrameRateToQueues takes the object lock. ReleaseSamplePools takes the
        // object lock first and this one second, so the opposite order here could deadlock.
        CLockScope mixer(m_mixerLock);
        produced = PullFramesFromMixer();
    }
    if (unknown) {
        if (produced)
            LearnFrameDuration();
        if (m_frameDuration.load() == 0)
            m_frameDuration = kDefaultEvrFrameDuration;
        SetFrameDuration(m_frameDuration.load());
        m_frameRateDue = true;
    }
    // Also after a device reset, which makes new queues.
    if (m_frameRateDue.load() && m_hooksInstalled)
        ApplyFrameRateToQueues();
}

// Takes the duration from the media type of the renderer's connected input pin. On any failure
// m_frameDuration stays as it is, and the caller falls back to the default.
void CEvrVideoPresenter::LearnFrameDuration()
{
    if (!m_wrapper)
        return;
    InterfaceRef<IBaseFilter> filter(m_wrapper->RendererInterface<IBaseFilter>(IID_IBaseFilter));
    if (!filter)
        return;
    InterfaceRef<IPin> pin(FindRendererInputPin(filter.get()));
    if (!pin)
        return;
    AM_MEDIA_TYPE type = {};
    if (FAILED(pin->ConnectionMediaType(&type)))
        return;
    int64_t duration = 0;
    if (GetAvgTimePerFrame(&type, &duration) && duration > 0)
        m_frameDuration = duration;
    FreeMediaType(&type);
}

void CEvrVideoPresenter::ApplyFrameRateToQueues()
{
    const int64_t duration = m_frameDuration.load();
    if (duration <= 0)
        return;
    // Cleared before the queues are told, so that a request raised meanwhile is kept for the next
    // mixer pass. With no duration yet the flag stays set.
    m_frameRateDue = false;
    const double fps = double(float(kUnitsPerSecond / double(duration)));
    SetFrameRate(fps);
    CLockScope object(ObjectLock());
    for (int track = 0; track < 2; ++track) {
        if (IPictureQueue* queue = Queue(track))
            queue->SetFrameRate(fps);
    }
}

// The caller holds m_mixerLock. Each sample taken here goes either back to the free list or into
// the scheduled list, and that call ends this method's hold on it. The result is true when at
// least one frame was scheduled.
bool CEvrVideoPresenter::PullFramesFromMixer()
{
    InterfaceRef<IMFTransform> mixer(Mixer());
    if (!mixer)
        return false;
    bool produced = false;
    // A mixer that always answers cannot hold the thread: at most one pass
    // over the pool.
    for (int pulled = 0; pulled <= kMaximumVideoSurfaces; ++pulled) {
        IMFSample* sample = nullptr;
        if (FAILED(TakeFreeSample(&sample)))
            break;
        MFT_OUTPUT_DATA_BUFFER buffer = {};
        buffer.dwStreamID = 0;
        buffer.pSample = sample;
        DWORD status = 0;
        const int64_t before = int64_t(GetCurrentTime100ns());
        const HRESULT hr = mixer->ProcessOutput(0, 1, &buffer, &status);
        const int64_t after = int64_t(GetCurrentTime100ns());
        // The mixer may hand back an event collection even when it fails, and the caller owns it.
        if (buffer.pEvents)
            buffer.pEvents->Release();
        if (FAILED(hr)) {
            // Nothing was mixed into the sample: it goes back unshown. A
            // changed stream wants a new output type.
            ReturnSampleToFreeList(sample, false);
            if (hr == MF_E_TRANSFORM_STREAM_CHANGE)
                m_invalidateRequested = true;
            break;
        }
        m_processingLatency = after - before;
        // The event carries the address of the latency, so the value lives in a member that
        // outlasts this call.
        SendEvent(EC_PROCESSING_LATENCY, reinterpret_cast<LONG_PTR>(&m_processingLatency), 0);
        QueueSampleForPresentation(sample, false);
        produced = true;
        if (m_frameDuration.load() == 0)
            break; // one frame while the stream's rate is unknown
    }
    return produced;
}

// Gives the presentation clock's time at systemTime, both in 100 ns units. Without a clock the
// result is 0; if the clock cannot be read, it is the stored m_frozenClock.
int64_t CEvrVideoPresenter::EstimateClockTime(int64_t systemTime)
{
    InterfaceRef<IMFClock> clock(Clock());
    if (!clock)
        return 0;
    LONGLONG clockTime = 0;
    MFTIME correlated = 0;
    if (FAILED(clock->GetCorrelatedTime(0, &clockTime, &correlated)))
        return m_frozenClock.load();
    DWORD characteristics = 0;
    if (FAILED(clock->GetClockCharacteristics(&characteristics)))
        characteristics = MFCLOCK_CHARACTERISTICS_FLAG_FREQUENCY_10MHZ;
    MFCLOCK_STATE state = MFCLOCK_STATE_INVALID;
    clock->GetState(0, &state);
    if (!(characteristics & MFCLOCK_CHARACTERISTICS_FLAG_FREQUENCY_10MHZ)) {
        MFCLOCK_PROPERTIES properties = {};
        if (SUCCEEDED(clock->GetProperties(&properties)))
            clockTime = ClockTicksTo100ns(clockTime, properties.qwClockFrequency);
    }
    ClockReading reading;
    reading.clockTime = clockTime;
    reading.systemTime = correlated;
    reading.state = int(state);
    CLockScope hold(m_clockLock);
    return int64_t(std::llround(m_clockEstimator.Estimate(systemTime, reading)));
}

bool CEvrVideoPresenter::ClockIsRunning()
{
    if (m_clockStateReported.load())
        return m_renderState.load() == kStateRunning;
    // A renderer that never reports the clock's state leaves it to the
    // clock itself, and without a clock to the stream.
    InterfaceRef<IMFClock> clock(Clock());
    MFCLOCK_STATE state = MFCLOCK_STATE_INVALID;
    if (clock && SUCCEEDED(clock->GetState(0, &state)))
        return state == MFCLOCK_STATE_RUNNING;
    return m_streaming.load();
}

// Measures how far the frame being painted is from the clock. PresentSample sets the current
// sample and m_framesToPaint only around its Paint call, so a repaint outside that span is not
// measured.
void CEvrVideoPresenter::OnPaintTiming(bool timed, int64_t now)
{
    if (!timed || !m_hasCurrentSample.load() || m_framesToPaint.load() == 0)
        return;
    InterfaceRef<IMFClock> clock(Clock());
    if (!clock)
        return;
    int64_t clockTime = m_pausedStart.load() ? m_frozenClock.load() : EstimateClockTime(now);
    m_frozenClock = clockTime;
    if (m_frameDuration.load() <= 0)
        return;
    // Positive means early: a frame for 1000000 painted at clock time 960000 gives 40000, or 4 ms.
    // A frame without a time counts as exactly on time.
    const int64_t offset =
        m_currentSampleTimed.load() ? m_currentSampleTime.load() - clockTime : 0;
    CLockScope hold(m_clockLock);
    m_syncOffsets.Add(offset);
}

// Shows the sample but does not give it up: the caller must still return it. The fields are set
// before Paint because OnPaintTiming reads them.
void CEvrVideoPresenter::PresentSample(IMFSample* sample, int64_t time, bool hasTime)
{
    int index = 0;
    if (!SampleIndex(sample, &index))
        return;
    {
        CLockScope surfaces(SurfaceLock());
        m_currentSurface = index;
    }
    m_currentSampleTime = time;
    m_currentSampleTimed = hasTime;
    m_hasCurrentSample = true;
    ++m_framesToPaint;
    // A mixer that gives no time: the frame the renderer received last.
    const int64_t frameTime = hasTime ? time : g_lastSampleStart.load() - g_segmentStart.load();
    // Sample times count from the segment's start, which is added back here. For a frame without a
    // time the two cancel out, leaving the start of the last received sample.
    SetPresentationTime(g_segmentStart.load() + frameTime);
    Paint(true);
    --m_framesToPaint;
    m_hasCurrentSample = false;
    ++m_presented;
}

void CEvrVideoPresenter::RunPresentLoop()
{
    CTimerResolution resolution;
    HANDLE task = nullptr;
    if (m_procedures.setMmThreadCharacteristics) {
        DWORD taskIndex = 0;
        task = m_procedures.setMmThreadCharacteristics(kMmcssTask, &taskIndex);
        if (task && m_procedures.setMmThreadPriority)
            m_procedures.setMmThreadPriority(task, 1 /* AVRT_PRIORITY_HIGH */);
    }
    // The order matters: when several events are set, the wait reports the lowest index, so a
    // stop, which sets both, ends the loop instead of flushing.
    const HANDLE events[2] = {m_quitEvent, m_flushEvent};
    // 1 sleeps for about 1 ms, 0 polls once, and -1 means the poll has been used up. After a
    // present the pass returns 0 and the next round polls at once; if nothing is scheduled then,
    // -1 comes back and the following wait is 1 ms again.
    int wait = 1;
    for (;;) {
        if (!GetPresenterSettings().device.spinNearTarget && wait == 0)
            wait = 1;
        const DWORD result = WaitForMultipleObjects(2, events, FALSE, DWORD(wait < 0 ? 1 : wait));
        if (wait > 1)
            wait = 0;
        else if (wait == 0)
            wait = -1;
        if (result == WAIT_OBJECT_0)
            break;
        if (result == WAIT_OBJECT_0 + 1) {
            FlushScheduledSamples();
            m_flushing = false;
            // The event is manual-reset: left set, it would end each further wait at once and no
            // pass would run again.
            ResetEvent(m_flushEvent);
            continue;
        }
        if (result != WAIT_TIMEOUT)
            break;
        wait = RunPresentPass(wait);
    }
    if (task && m_procedures.revertMmThreadCharacteristics)
        m_procedures.revertMmThreadCharacteristics(task);
}

// Handles at most one scheduled sample and returns the loop's next wait. Once a sample is taken,
// each branch must reach the end of the method, where it goes to the front of the scheduled list
// or to the free list; an early return would lose it.
int CEvrVideoPresenter::RunPresentPass(int wait)
{
    const int range = GetPresenterSettings().device.nominalRange;
    const int inUse = m_nominalRangeInUse.load();
    // A range in use of -1 is not compared. Frames mixed for the old output type are flushed
    // before a new one is negotiated.
    if ((inUse != -1 && inUse != range) || m_invalidateRequested.load()) {
        FlushScheduledSamples();
        NegotiateMixerOutputType();
        m_invalidateRequested = false;
    }
    if (DeviceLost())
        NotifyDeviceLost();
    IMFSample* sample = nullptr;
    int remaining = 0;
    if (FAILED(TakeScheduledSample(&sample, &remaining)))
        return wait;
    LONGLONG time = 0;
    LONGLONG duration = 0;
    // A time of 0 is a time: the first frame of a stream has it.
    const bool hasTime = SUCCEEDED(sample->GetSampleTime(&time));
    if (FAILED(sample->GetSampleDuration(&duration)))
        duration = 0;
    bool keep = false;
    // A negative count drops one sample and ends the step. A count of 3 presents three samples in
    // three passes, whatever the clock says, and reports completion with the last.
    const int step = m_stepCount.load();
    if (step < 0) {
        ++m_dropped;
        m_stepCount = 0;
    } else if (step > 0) {
        PresentSample(sample, time, hasTime);
        if (step == 1) {
            SendEvent(EC_STEP_COMPLETE, 0, 0);
            m_stepCount = 0;
        } else {
            m_stepCount = step - 1;
        }
    } else if (!ClockIsRunning()) {
        keep = true;
    } else {
        InterfaceRef<IMFClock> clock(Clock());
        if (!hasTime || !clock) {
            PresentSample(sample, time, hasTime);
        } else {
            const int64_t now = int64_t(GetCurrentTime100ns());
            const int64_t clockTime =
                m_pausedStart.load() ? m_frozenClock.load() : EstimateClockTime(now);
            bool standard = false;
            double snapped = 0;
            double deviation = 0;
            {
                // The mixer thread changes the timeline under this lock when it queues a sample,
                // so the three values are read together.
                CLockScope samples(m_sampleLock);
                standard = m_timeline.Rate().RateIsStandard();
                snapped = m_timeline.Rate().SnappedDuration();
                deviation = m_timeline.Rate().IntervalDeviation();
            }
            // The frame's length in 100 ns units: a recognised standard rate comes first (25 fps
            // gives 400000), then the sample's own duration, then the stream's.
            double frame = standard ? snapped * kUnitsPerSecond : double(m_frameDuration.load());
            if (duration > 1 && !standard)
                frame = double(duration);
            const PresenterDeviceSettings& settings = GetPresenterSettings().device;
            DisplayTiming timing = ReadDisplayTiming();
            if (timing.measurements < kMeasurementsForTiming || timing.refreshRate <= 0 ||
                timing.linesPerFrame < 1) {
                // Falls back to the display mode: its rate, or 60 Hz if it has none, and the
                // display's height as the line count.
                timing.refreshRate = GetRefreshRate() > 0 ? GetRefreshRate() : kFallbackRefreshRate;
                timing.linesPerFrame = double(std::max<LONG>(DisplaySize().cy, 1));
            }
            // At 60 Hz the period is about 166667, and with 1080 lines one line lasts about 154.
            const double period = kUnitsPerSecond / timing.refreshRate;
            const double lineDuration = period / timing.linesPerFrame;
            double lateness = 0;
            double refresh = 0;
            if (settings.waitForScanLine) {
                const int current = EstimateScanLine(timing.lineAfterPresent,
                                                     now - timing.timeAfterPresent,
                                                     timing.linesPerFrame, lineDuration);
                const int lines = std::max(int(timing.linesPerFrame), 1);
                // The double remainder brings a negative target into range: -10 with 1125 lines
                // becomes 1115.
                const int target = ((GetScanLineTarget() % lines) + lines) % lines;
                const double untilTarget =
                    TimeToScanLine(current, target, timing.linesPerFrame, lineDuration);
                double ratio = 1.0;
                {
                    CLockScope hold(m_clockLock);
                    ratio = m_clockEstimator.RateRatio();
                }
                // Negative means late. untilTarget is in system time, so the ratio turns it into
                // clock time. With a time of 1000000, a clock at 900000, 80000 to the target and a
                // ratio of 1, the frame is 20000 early.
                lateness = double(time) - (double(clockTime) + untilTarget * ratio);
                refresh = period;
            } else {
                lateness = double(time) - double(clockTime);
            }
            const double tolerance = PresentTolerance(deviation, frame);
            if (standard && frame < refresh)
                refresh = frame;
            const double offset = m_offsetMode.Offset(tolerance);
            m_lastLateness = int64_t(lateness);
            switch (DecidePresent(lateness, offset, tolerance, frame, remaining > 0)) {
            case PresentAction::Drop:
                ++m_dropped;
                wait = 0;
                break;
            case PresentAction::Present:
                // Record counts late as positive, hence the changed sign.
                if (settings.waitForScanLine)
                    m_offsetMode.Record(int64_t(-lateness), tolerance, refresh);
                PresentSample(sample, time, hasTime);
                wait = 0;
                break;
            case PresentAction::Wait:
                wait = 1;
                keep = true;
                break;
            }
        }
    }
    // Requeueing at the front keeps the frames in order and leaves the sample counted as
    // outstanding.
    if (keep)
        QueueSampleForPresentation(sample, true);
    else
        ReturnSampleToFreeList(sample, true);
    return wait;
}

} // namespace sl
