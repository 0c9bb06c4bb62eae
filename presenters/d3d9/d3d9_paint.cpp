/*
 * Draws one frame and times its present against the display's scan-out. Paint holds the surface
 * lock while it draws the video and then the subtitles into the back buffer, flushes, optionally
 * waits for a scan line, presents, and decides whether the device must be made again. The
 * scan-line functions share the learnt size of the vertical blank and the refresh rate, from which
 * the waits take their deadlines. A device that is lost or needs a reset is only marked and
 * notified here; the rebuilding belongs to ResetDevice.
 */
#include "presenters/d3d9/d3d9_presenter.h"

#include "pictures/picture_queue.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/d3d9/d3d9_device_choices.h"
#include "presenters/presenter_clock.h"

#include <cmath>

namespace sl {

namespace {

// A flush query is polled for at most this long when waiting for it.
constexpr int64_t kFlushWaitLimit = 500000; // 50 ms in 100 ns
// The adapter is looked at again this often when following the monitor.
constexpr int64_t kMonitorCheckInterval = 20000000; // 2 s
// A scan-line wait never takes longer than this many refresh periods: a
// raster status that stops moving must not hold the drawing thread.
constexpr double kWaitLimitPeriods = 2.0;
// Used when neither a measurement nor the display mode gives a rate; Direct3D reports 0 for an
// adapter's default rate, and the deadlines divide by it.
constexpr double kFallbackRefreshRate = 60.0;

// Moves a rectangle to the origin and keeps its size: {100, 50, 740, 530} becomes {0, 0, 640,
// 480}.
RECT SizeRect(const RECT& r) { return {0, 0, r.right - r.left, r.bottom - r.top}; }

} // namespace

double CD3D9Presenter::GetRefreshRate() const
{
    const double measured = m_measuredRefreshRate.load();
    if (measured > 0)
        return measured;
    return double(m_displayRefreshRate);
}

int CD3D9Presenter::GetScanLineTarget() const
{
    ScanLineTargetInputs in;
    in.displayHeight = m_displaySize.cy;
    in.compositionEnabled = m_compositionEnabled;
    in.presentImmediately = m_presentImmediately;
    in.configuredTarget = m_settings.scanLineTarget;
    in.refreshRate = GetRefreshRate();
    return ScanLineTarget(in);
}

bool CD3D9Presenter::GetScanLine(int* line, bool* inVblank, bool measure)
{
    *line = 0;
    *inVblank = false;
    if (DeviceLost() || !m_device)
        return false;
    D3DRASTER_STATUS status = {};
    if (FAILED(m_device->GetRasterStatus(0, &status)))
        return false;
    *inVblank = status.InVBlank != FALSE;
    // The raster counter also runs through the blank, so the highest line seen minus the display
    // height gives the blank's size. With a height of 1080 and a highest line of 1124 that is 44
    // lines, and a raw line of 544 outside the blank is then reported as 500.
    if (measure) {
        const int highest = std::max<int>(m_highestScanLine.load(), int(status.ScanLine));
        m_highestScanLine.store(highest);
        m_vblankLines.store(highest - m_displaySize.cy);
    }
    const int vblankLines = m_vblankLines.load();
    if (*inVblank)
        *line = 0;
    else if (vblankLines == kUnknownVblankLines)
        *line = int(status.ScanLine);
    else
        *line = int(status.ScanLine) - vblankLines;
    return true;
}

// Distances are signed: negative before the target, positive past it. If the raster status cannot
// be read at the start, the function returns with *target unchanged.
void CD3D9Presenter::WaitForScanLine(int* target, int tolerance, bool leaveWindowFirst,
                                     bool spin, bool measure)
{
    const int h = std::max<int>(m_displaySize.cy, 1);
    const double rate = GetRefreshRate() > 0 ? GetRefreshRate() : kFallbackRefreshRate;
    // At 60 Hz the limit is 2 * 10000000 / 60 = 333333 units, about 33 ms.
    const int64_t deadline =
        int64_t(GetCurrentTime100ns()) + int64_t(kWaitLimitPeriods * 10000000.0 / rate);
    auto expired = [&] { return int64_t(GetCurrentTime100ns()) > deadline; };
    int line = 0;
    bool inVblank = false;
    if (!GetScanLine(&line, &inVblank, measure))
        return;
    if (leaveWindowFirst) {
        int d = ScanLineDistance(line, *target, h);
        while (d >= 0 && d <= tolerance && !expired()) {
            Sleep(1);
            if (!GetScanLine(&line, &inVblank, measure))
                break;
            d = ScanLineDistance(line, *target, h);
        }
    }
    const int spinMargin = LinesForSeconds(h, rate, kSpinSeconds);
    int spinLine = *target - spinMargin;
    if (spinLine < 0)
        spinLine += h;
    int previous = ScanLineDistance(line, *target, h);
    int previousSpin = ScanLineDistance(line, spinLine, h);
    while (!expired()) {
        const int d = ScanLineDistance(line, *target, h);
        // Sleep(1) can skip many lines, so a change from before the target to past it counts as
        // arrival too. Without that test a narrow window could be missed and the wait would run to
        // its deadline.
        if ((d >= 0 && d <= tolerance) || (previous < 0 && d > 0))
            break;
        const int spinDistance = ScanLineDistance(line, spinLine, h);
        // The same crossing test applies to the start of the polling zone, so a sleep that jumps
        // over that line still switches to polling.
        const bool inSpinZone = (spinDistance >= 0 && spinDistance <= spinMargin) ||
                                (previousSpin < 0 && spinDistance > 0);
        if (!(spin && inSpinZone))
            Sleep(1);
        previous = d;
        previousSpin = spinDistance;
        if (!GetScanLine(&line, &inVblank, measure))
            break;
    }
    *target = line;
}

void CD3D9Presenter::IssueFlush(bool poll, bool sleepBetweenPolls)
{
    IDirect3DQuery9* created = nullptr;
    if (FAILED(m_device->CreateQuery(D3DQUERYTYPE_EVENT, &created)) || !created)
        return;
    InterfaceRef<IDirect3DQuery9> query(created);
    // The event completes once the GPU has processed the commands issued before it. Without poll
    // the query is issued and released with no look at its result.
    query->Issue(D3DISSUE_END);
    if (!poll)
        return;
    const int64_t start = int64_t(GetCurrentTime100ns());
    // S_FALSE means the GPU is still busy; other results, a lost device among them, end the loop.
    // D3DGETDATA_FLUSH pushes the queued commands to the driver, so even a single poll has an
    // effect.
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
        if (!m_settings.waitForFlush)
            break;
        if (int64_t(GetCurrentTime100ns()) - start > kFlushWaitLimit)
            break;
        if (sleepBetweenPolls)
            Sleep(1);
    }
}

HRESULT CD3D9Presenter::PresentFrame()
{
    const RECT window = WindowRect();
    // The back buffer is drawn from its origin, so the source has the window's size but not its
    // offset. Partial rectangles like these are allowed only with the copy swap effect chosen in
    // CreateDevice.
    const RECT source = SizeRect(window);
    if (m_deviceEx)
        return m_deviceEx->PresentEx(&source, &window, nullptr, nullptr, 0);
    return m_device->Present(&source, &window, nullptr, nullptr);
}

void CD3D9Presenter::ReadLineAfterPresent()
{
    // Until the scan-out has left the vertical blank, bounded by two
    // refresh periods.
    const double rate = GetRefreshRate() > 0 ? GetRefreshRate() : kFallbackRefreshRate;
    const int64_t deadline =
        int64_t(GetCurrentTime100ns()) + int64_t(kWaitLimitPeriods * 10000000.0 / rate);
    int line = 0;
    bool inVblank = false;
    bool read = GetScanLine(&line, &inVblank, false);
    while (read && (line == 0 || inVblank) && int64_t(GetCurrentTime100ns()) < deadline)
        read = GetScanLine(&line, &inVblank, false);
    m_timeAfterPresent = int64_t(GetCurrentTime100ns());
    m_lineAfterPresent = line;
}

bool CD3D9Presenter::NeedsReset(HRESULT presented)
{
    bool reset = false;
    // D3DERR_DEVICENOTRESET means the cause of the loss is over and a reset can work. While the
    // device is still simply lost, the present result alone asks for no reset.
    if (presented == D3DERR_DEVICELOST && m_device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)
        reset = true;
    // A 9Ex device that was removed or hung never recovers by itself.
    if (presented == D3DERR_DEVICEREMOVED || presented == D3DERR_DEVICEHUNG)
        reset = true;
    // This call also takes over the new settings, so it must run on each present and not be
    // skipped when a reset is already due.
    if (HasSettingsChanged())
        reset = true;
    // The presentation interval was fixed at creation from the composition state, so a change of
    // state needs new present parameters.
    if (m_dwmIsCompositionEnabled && CompositionEnabled() != m_compositionEnabled)
        reset = true;
    if (GetPresenterSettings().followMonitor) {
        const int64_t now = int64_t(GetCurrentTime100ns());
        if (now - m_lastMonitorCheck > kMonitorCheckInterval) {
            m_lastMonitorCheck = now;
            DWORD vendor = 0;
            if (SelectAdapter(m_d3d, Window(), GetPresenterSettings().adapter, &vendor) != m_adapter)
                reset = true;
        }
    }
    return reset;
}

HRESULT STDMETHODCALLTYPE CD3D9Presenter::Paint(bool timed)
{
    return GuardHResult([&]() -> HRESULT {
        if (DeviceLost() || !m_device) {
            NotifyDeviceLost();
            return S_FALSE;
        }
        // Held until the lambda returns, so AllocSurfaces and DeleteSurfaces cannot replace the
        // surfaces in the middle of a frame.
        CLockScope surfaces(m_surfaceLock);
        const RECT window = WindowRect();
        const SIZE native = GetNativeVideoSize();
        if (IsRectEmpty(&window) || native.cx <= 0 || native.cy <= 0)
            return S_FALSE;
        IDirect3DSurface9* back = nullptr;
        if (FAILED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
            return S_FALSE;
        InterfaceRef<IDirect3DSurface9> backBuffer(back);
        m_device->SetRenderTarget(0, back);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);

        const RECT source = {0, 0, native.cx, native.cy};
        RECT destination = VideoRect();
        // With no video rectangle set, the picture fills the whole window, starting at the origin.
        if (IsRectEmpty(&destination)) {
            destination.right = window.right - window.left;
            destination.bottom = window.bottom - window.top;
        }
        const SIZE target = {window.right - window.left, window.bottom - window.top};

        m_device->BeginScene();
        if (!IsRectEmpty(&destination)) {
            if (m_path == TexturePath) {
                RenderVideoPasses(back, source, destination);
            } else if (FAILED(StretchVideo(source, back, destination))) {
                // The scene has to be closed on this early exit too, or the next BeginScene would
                // fail.
                m_device->EndScene();
                return S_FALSE;
            }
        }
        // Drawn after the video so that the text lies on top, and sized to the window, not the
        // video, so it can also use the borders.
        DrawSubtitles(target);
        m_device->EndScene();

        const bool waitForScanLine = m_settings.waitForScanLine;
        // When the present does not itself wait for the vertical blank and the scan-line wait is
        // on, the moment just before it is the one to record. Otherwise the present may block, and
        // the time after it is taken.
        const bool presentBefore = (m_compositionEnabled || m_presentImmediately) && waitForScanLine;
        IssueFlush(m_settings.flushBeforePresent != 0, true);
        if (timed && waitForScanLine) {
            int line = GetScanLineTarget();
            const bool spin = (!m_compositionEnabled && m_presentImmediately) ||
                              m_settings.spinNearTarget;
            // Tolerance 0 means the wait ends on the exact line or on the first reading past it.
            WaitForScanLine(&line, 0, false, spin, true);
        }
        if (presentBefore) {
            const int64_t now = int64_t(GetCurrentTime100ns());
            OnPaintTiming(timed, now);
            m_presentIntervals.Record(now, m_frameDuration);
        }
        const HRESULT presented = PresentFrame();
        IssueFlush(m_settings.flushAfterPresent != 0, false);
        ReadLineAfterPresent();
        if (!presentBefore) {
            const int64_t now = int64_t(GetCurrentTime100ns());
            m_presentIntervals.Record(now, m_frameDuration);
            OnPaintTiming(timed, now);
        }
        if (NeedsReset(presented)) {
            MarkDeviceLost();
            NotifyDeviceLost();
        }
        // A frame that did not reach the screen is not reported as painted.
        return SUCCEEDED(presented) ? S_OK : S_FALSE;
    });
}

} // namespace sl
