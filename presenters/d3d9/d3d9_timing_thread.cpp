/*
 * Measures the display's real refresh on a thread of its own, by timing when the scan line reaches
 * chosen positions. StartTimingThread and StopTimingThread bracket RunTimingLoop, which takes one
 * measurement per turn until the stop event is set. Results gather in m_refresh under
 * m_timingLock; the rate and line count are also stored in atomics. ReadDisplayTiming copies them
 * out for other threads.
 */
#include "presenters/d3d9/d3d9_presenter.h"

#include "common/thread_name.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/presenter_clock.h"

#include <mmsystem.h>

#include <algorithm>

namespace sl {

namespace {

constexpr DWORD kStopWaitMs = 10000;
constexpr DWORD kForcedExitCode = 0xDEAD;
// A scan-line wait of the measurement stops within this many lines.
constexpr int kMeasureTolerance = 5;

} // namespace

void CD3D9Presenter::StartTimingThread()
{
    if (!m_timed || m_timingThread)
        return;
    // Manual reset keeps the stop request signalled once set. The event comes before the thread,
    // which waits on it from the start of its loop.
    m_timingStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_timingStop)
        return;
    // The thread works on this object, so the presenter must outlive it.
    m_timingThread = CreateThread(nullptr, 0, &CD3D9Presenter::TimingThreadProc, this, 0, nullptr);
    if (!m_timingThread) {
        CloseHandle(m_timingStop);
        m_timingStop = nullptr;
        return;
    }
    SetThreadPriority(m_timingThread, THREAD_PRIORITY_HIGHEST);
}

void CD3D9Presenter::StopTimingThread()
{
    if (!m_timingThread)
        return;
    SetEvent(m_timingStop);
    if (WaitForSingleObject(m_timingThread, kStopWaitMs) != WAIT_OBJECT_0) {
        // The last resort: a thread stuck in the driver for 10 s.
        TerminateThread(m_timingThread, kForcedExitCode);
    }
    CloseHandle(m_timingThread);
    CloseHandle(m_timingStop);
    m_timingThread = nullptr;
    m_timingStop = nullptr;
}

DWORD WINAPI CD3D9Presenter::TimingThreadProc(void* self)
{
    return GuardValue<DWORD>(1, [&]() -> DWORD {
        SetCurrentThreadName("Sublayer display timing");
        static_cast<CD3D9Presenter*>(self)->RunTimingLoop();
        return 0;
    });
}

void CD3D9Presenter::RunTimingLoop()
{
    TIMECAPS caps = {};
    UINT period = 1;
    if (timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR)
        period = std::min(caps.wPeriodMin, caps.wPeriodMax);
    timeBeginPeriod(period);
    // The wait both paces the loop and notices the stop request; the raised timer resolution keeps
    // its 1 ms timeout from stretching to a coarser system tick.
    while (WaitForSingleObject(m_timingStop, 1) != WAIT_OBJECT_0) {
        if (!m_device || !m_settings.waitForScanLine || m_displaySize.cy <= 0) {
            CLockScope hold(m_timingLock);
            m_refresh.ForgetRate();
            m_measuredRefreshRate.store(0);
            m_linesPerFrame.store(0);
            continue;
        }
        MeasureRefresh();
    }
    timeEndPeriod(period);
}

CD3D9Presenter::DisplayTiming CD3D9Presenter::ReadDisplayTiming()
{
    DisplayTiming timing;
    {
        // One lock for all three, so that they describe the same state of m_refresh.
        CLockScope hold(m_timingLock);
        timing.refreshRate = m_refresh.RefreshRate();
        timing.linesPerFrame = m_refresh.LinesPerFrame();
        timing.measurements = m_refresh.Count();
    }
    timing.timeAfterPresent = m_timeAfterPresent;
    timing.lineAfterPresent = m_lineAfterPresent;
    return timing;
}

void CD3D9Presenter::MeasureRefresh()
{
    const int h = m_displaySize.cy;
    const int target = GetScanLineTarget();
    const int margin = std::max(h / 40, 5);
    const int lead = LinesForSeconds(h, double(m_displayRefreshRate), kMeasurementSeconds);
    // The double modulo brings even a negative sum into 0 to h - 1. With h = 1080, target 1060,
    // margin 27 and a lead of 40, the sum 1127 wraps to 47, so the lines are 48 and, half a frame
    // on, 588.
    const int measureLine = (((target + margin + lead) % h + h) % h + 1) % h;
    const int oppositeLine = (measureLine + h / 2) % h;
    ScanLineMeasurement m;
    int line = measureLine;
    WaitForScanLine(&line, kMeasureTolerance, true, true, false);
    m.t1 = int64_t(GetCurrentTime100ns());
    m.l1 = line;
    // Going by way of the opposite line makes the beam leave measureLine, so the third wait cannot
    // be met by the pass that ended the first.
    line = oppositeLine;
    WaitForScanLine(&line, kMeasureTolerance, true, true, false);
    m.t2 = int64_t(GetCurrentTime100ns());
    m.l2 = line;
    line = measureLine;
    WaitForScanLine(&line, kMeasureTolerance, true, true, false);
    m.t3 = int64_t(GetCurrentTime100ns());
    m.l3 = line;
    // Taken only after the waits, so that ReadDisplayTiming is not held up for a whole refresh.
    CLockScope hold(m_timingLock);
    if (m_refresh.Add(m)) {
        m_measuredRefreshRate.store(m_refresh.RefreshRate());
        m_linesPerFrame.store(m_refresh.LinesPerFrame());
    }
}

} // namespace sl
