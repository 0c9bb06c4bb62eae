// CD3D9Presenter: the Direct3D 9 core that the Enhanced Video Renderer and
// Video Mixing Renderer 9 presenters build on. It loads Direct3D 9 (9Ex
// where the system has it), chooses the adapter, creates the device and
// creates it again after a loss, holds the video surfaces, the subtitle
// picture allocator and the two picture queues, and paints: video, both
// subtitle tracks, a present timed against the scan-out, and the detection
// of device loss and of setting changes.
//
// Locks, in order: the object lock (ObjectLock), then the surface lock.
// The device is created multithreaded; nothing here takes a device-wide
// lock of its own (Direct3D 9 offers none to take).
#pragma once

#include "presenters/d3d9/d3d9_frame_composer.h"
#include "presenters/d3d9/scan_line_timing.h"
#include "presenters/presenter_settings.h"

#include <windows.h>
#include <d3d9.h>

#include <atomic>
#include <memory>
#include <string>

namespace sl {

class CD3D9Presenter : public CD3D9FrameComposer {
public:
    // Slot 6: draws and presents the current frame; S_OK when a frame was
    // presented, S_FALSE when there was nothing to draw or the device is
    // lost (then EC_DEVICE_LOST has been sent once).
    HRESULT STDMETHODCALLTYPE Paint(bool timed) override;
    // Slot 19: the device and surfaces made again; true when that worked.
    bool STDMETHODCALLTYPE ResetDevice() override;
    // Slot 16: the current video frame as a packed 32-bit DIB (header, then
    // rows bottom first); with a null buffer *size receives the bytes
    // needed.
    HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE* buffer, uint32_t* size) override;
    // Slots 18 and 27: a pixel-shader pass before (or after) the resize,
    // compiled with the device's profile, then a repaint. Both texts null
    // empties that list; one of them null is E_INVALIDARG; a shader that
    // does not compile gives the compiler's failure and is not added.
    HRESULT STDMETHODCALLTYPE AddPixelShader(const wchar_t* source,
                                             const wchar_t* profile) override;
    HRESULT STDMETHODCALLTYPE AddPixelShaderEx(const wchar_t* source, const wchar_t* profile,
                                               bool afterResize) override;

    // The refresh rate in Hz: as measured, else the display mode's.
    double GetRefreshRate() const;
    // What the timing thread measured; 0 while unknown or without it.
    double MeasuredRefreshRate() const { return m_measuredRefreshRate.load(); }
    int GetScanLineTarget() const;
    const CPresentIntervals& PresentIntervals() const { return m_presentIntervals; }

protected:
    // timed: the Enhanced Video Renderer presenter, which times its own
    // presents (10-bit surfaces are offered only then). *result and *error
    // as for the base; the result is that of device creation.
    CD3D9Presenter(HWND window, HRESULT* result, bool timed, std::wstring* error);
    ~CD3D9Presenter() override;

    // Device, surfaces and queues; each failure appends a text to *error.
    virtual HRESULT CreateDevice(std::wstring* error);
    // The video surfaces by render mode, under the object and surface locks.
    virtual HRESULT AllocSurfaces();
    virtual void DeleteSurfaces();
    // Around each present; no behaviour here.
    virtual void OnPaintTiming(bool timed, int64_t now) {}
    // After a successful ResetDevice.
    virtual void OnDeviceReset() {}

    IDirect3DDevice9* DrawingDevice() const override { return m_device; }
    IDirect3DDevice9* Device() const { return m_device; }
    IDirect3DDevice9Ex* DeviceEx() const { return m_deviceEx; }
    CRITICAL_SECTION& SurfaceLock() { return m_surfaceLock; }
    SIZE DisplaySize() const { return m_displaySize; }
    // Frames per second measured by a timed presenter: the interval of
    // frames (100 ns), 0 while unknown.
    void SetFrameDuration(int64_t duration) { m_frameDuration = duration; }

    // Reads the raster line: 0 in the vertical blank; false when the device
    // is lost or the status cannot be read. With measure the blank's size is
    // learnt from the highest line seen.
    bool GetScanLine(int* line, bool* inVblank, bool measure);
    // Waits until the scan-out reaches target (within tolerance), sleeping
    // far from it and polling near it when spin is set; never longer than
    // two refresh periods. *target receives the last line read.
    void WaitForScanLine(int* target, int tolerance, bool leaveWindowFirst, bool spin,
                         bool measure);
    // Compares the settings with the copy, applies the composition setting
    // and takes a new copy; true when something that needs a new device
    // changed.
    bool HasSettingsChanged();

    // The thread that measures the display's refresh while a timed
    // presenter lives (highest priority). Stop waits up to 10 s for it and
    // ends it by force only after that.
    void StartTimingThread();
    void StopTimingThread();

    // What the timing thread measured and where the scan-out was after the
    // last present, for a presenter that times its own presents.
    struct DisplayTiming {
        double refreshRate = 0;   // Hz, 0 while unknown
        double linesPerFrame = 0; // 0 while unknown
        int measurements = 0;
        int64_t timeAfterPresent = 0; // 100 ns
        int lineAfterPresent = 0;
    };
    DisplayTiming ReadDisplayTiming();

private:
    static DWORD WINAPI TimingThreadProc(void* self);
    void RunTimingLoop();
    void MeasureRefresh();
    void LoadModules(std::wstring* error);
    void CreateDirect3D();
    HRESULT CreateDeviceObject(UINT adapter, D3DPRESENT_PARAMETERS& parameters);
    HRESULT WaitUntilUsable(D3DPRESENT_PARAMETERS& parameters, HRESULT created);
    HRESULT CreateSubtitleQueues(std::wstring* error);
    void ReleaseDevice();
    bool CompositionEnabled() const;
    void EnableComposition(bool enable);
    HRESULT PresentFrame();
    bool NeedsReset(HRESULT presented);
    void ReadLineAfterPresent();
    // Issues an event query after the commands so far and, when poll is
    // set, polls it: once, or (with the wait-for-flush setting) until it is
    // done, for 50 ms at most.
    void IssueFlush(bool poll, bool sleepBetweenPolls);
    HRESULT CopyCurrentImage(BYTE* pixels, int width, int height);

    const bool m_timed;
    bool m_presentImmediately = false;
    bool m_compositionEnabled = false;
    bool m_compositionDisabledByUs = false;
    PresenterDeviceSettings m_settings;

    IDirect3D9* m_d3d = nullptr;            // owned
    IDirect3D9Ex* m_d3dEx = nullptr;        // owned
    IDirect3DDevice9* m_device = nullptr;   // owned
    IDirect3DDevice9Ex* m_deviceEx = nullptr; // owned
    UINT m_adapter = 0;
    DWORD m_vendorId = 0;
    D3DCAPS9 m_caps = {};
    SIZE m_displaySize = {};
    UINT m_displayRefreshRate = 0;
    D3DFORMAT m_displayFormat = D3DFMT_UNKNOWN;
    D3DPRESENT_PARAMETERS m_presentParameters = {};

    HMODULE m_dwmModule = nullptr;
    HRESULT(WINAPI* m_dwmIsCompositionEnabled)(BOOL*) = nullptr;
    HRESULT(WINAPI* m_dwmEnableComposition)(UINT) = nullptr;
    HMODULE m_d3d9Module = nullptr;
    HRESULT(WINAPI* m_direct3DCreate9Ex)(UINT, IDirect3D9Ex**) = nullptr;

    CRITICAL_SECTION m_surfaceLock; // after the object lock

    // Scan-line bookkeeping, read by the timing thread too.
    std::atomic<int> m_highestScanLine{0};
    std::atomic<int> m_vblankLines{kUnknownVblankLines};
    int64_t m_timeAfterPresent = 0;
    int m_lineAfterPresent = 0;
    std::atomic<double> m_measuredRefreshRate{0}; // Hz from the timing thread, 0 unknown
    std::atomic<double> m_linesPerFrame{0};
    HANDLE m_timingThread = nullptr;
    HANDLE m_timingStop = nullptr;
    CRITICAL_SECTION m_timingLock; // alone: guards m_refresh
    CRefreshTracker m_refresh;
    int64_t m_frameDuration = 0;
    CPresentIntervals m_presentIntervals;
    int64_t m_lastMonitorCheck = 0;
};

} // namespace sl
