// CEvrVideoPresenter: the custom presenter of the Enhanced Video Renderer.
// It is the Direct3D 9 core (CD3D9Presenter) plus the Media Foundation
// presenter interfaces: it builds the renderer the host gets (the system
// renderer aggregated behind the renderer forwarder), takes the clock, the
// mixer and the event sink from the renderer, negotiates the mixer's output
// type, owns the video samples over its surfaces, and answers the
// renderer's messages, rate queries and display-control calls. Two threads
// of its own move the frames: the mixer thread pulls them from the mixer
// into free samples and schedules them; the present thread presents each
// when the clock reaches it (evr_threads.cpp).
//
// Locks, in order: the object lock, the mixer lock, the surface lock. The
// sample lock is taken alone or inside the mixer lock; the clock lock and
// the service lock are innermost (no other lock is taken and nothing is
// called while they are held).
//
// Render states: 0 started (clock stopped), 1 paused, 2 running, 3 shut
// down (no threads).
#pragma once

#include "presenters/d3d9/d3d9_frame_packing.h"
#include "presenters/d3d9/d3d9_presenter.h"
#include "presenters/evr/evr_timing.h"
#include "presenters/forwarder/alpha_bitmap_record.h"
#include "presenters/forwarder/renderer_wrapper.h"

#include <windows.h>
#include <amvideo.h>
#include <d3d9.h>
#include <dxva2api.h>
#include <evr.h>
#include <mfidl.h>
#include <mftransform.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

namespace sl {

// The Enhanced Video Renderer's class.
// {FA10746C-9B63-4B6C-BC49-FC300EA5F256}
inline constexpr CLSID CLSID_EnhancedVideoRendererFilter = {
    0xfa10746c, 0x9b63, 0x4b6c, {0xbc, 0x49, 0xfc, 0x30, 0x0e, 0xa5, 0xf2, 0x56}};

// The private sample attributes: the index of the surface a sample wraps
// and the generation of the pool it belongs to (UINT32 each).
// {7A2C4E10-5B8D-4F3A-9C61-2E0B7D45A913}
inline constexpr GUID kSampleSurfaceIndex = {
    0x7a2c4e10, 0x5b8d, 0x4f3a, {0x9c, 0x61, 0x2e, 0x0b, 0x7d, 0x45, 0xa9, 0x13}};
// {7A2C4E11-5B8D-4F3A-9C61-2E0B7D45A913}
inline constexpr GUID kSamplePoolGeneration = {
    0x7a2c4e11, 0x5b8d, 0x4f3a, {0x9c, 0x61, 0x2e, 0x0b, 0x7d, 0x45, 0xa9, 0x13}};

// The presenter messages the renderer sends (MFVP_MESSAGE_TYPE).
enum EvrMessage : int {
    kMessageFlush = 0,
    kMessageInvalidateMediaType = 1,
    kMessageProcessInputNotify = 2,
    kMessageBeginStreaming = 3,
    kMessageEndStreaming = 4,
    kMessageEndOfStream = 5,
    kMessageStep = 6,
    kMessageCancelStep = 7,
};

enum EvrRenderState : int { kStateStarted = 0, kStatePaused = 1, kStateRunning = 2, kStateShutDown = 3 };

// A new presenter for window with one reference in *out, or the failure
// (then *out is null and a readable text is appended to *error when given).
HRESULT CreateEvrVideoPresenter(HWND window, IOverlayPresenter** out, std::wstring* error = nullptr);

// How many samples the mixer must leave in the free list: one, so that it
// cannot take the sample still being shown, except in pools too small to
// spare one (a single-surface render mode), where the mixer would never get
// a sample at all.
int SamplesKeptFree(int poolSize);

// The renderer's video input pin with a reference: by its name, else the
// first input pin; null when it has none.
IPin* FindRendererInputPin(IBaseFilter* filter);

// The procedures taken from the system at construction; null when absent.
struct EvrProcedures {
    HMODULE dxva2 = nullptr;
    HMODULE evr = nullptr;
    HMODULE avrt = nullptr;
    HMODULE mfplat = nullptr;
    HRESULT(WINAPI* createDeviceManager)(UINT*, IDirect3DDeviceManager9**) = nullptr;
    HRESULT(WINAPI* createSampleFromSurface)(IUnknown*, IMFSample**) = nullptr;
    HRESULT(WINAPI* createVideoMediaType)(const MFVIDEOFORMAT*, IMFVideoMediaType**) = nullptr;
    // The media platform's, preferred when present (see LoadProcedures).
    HRESULT(WINAPI* createVideoTypeFromSubtype)(const GUID*, IMFVideoMediaType**) = nullptr;
    FARPROC createSurfaceBuffer = nullptr; // required, never called
    HANDLE(WINAPI* setMmThreadCharacteristics)(LPCWSTR, LPDWORD) = nullptr;
    BOOL(WINAPI* setMmThreadPriority)(HANDLE, int) = nullptr;
    BOOL(WINAPI* revertMmThreadCharacteristics)(HANDLE) = nullptr;
};

class CEvrVideoPresenter : public CD3D9Presenter,
                           public IMFVideoDeviceID,
                           public IMFVideoPresenter,
                           public IMFTopologyServiceLookupClient,
                           public IMFGetService,
                           public IMFRateSupport,
                           public IMFVideoDisplayControl,
                           public IQualProp,
                           public IRendererWrapperOwner {
public:
    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IOverlayPresenter slot 3: the forwarder over the system renderer, with
    // this presenter plugged in; one reference in *renderer.
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown** renderer) override;
    // Slot 19: the device made again, with new samples over new surfaces.
    bool STDMETHODCALLTYPE ResetDevice() override;
    using CD3D9Presenter::GetCurrentImage;
    using CD3D9Presenter::GetNativeVideoSize;

    // IMFVideoDeviceID: IDirect3DDevice9.
    HRESULT STDMETHODCALLTYPE GetDeviceID(IID* id) override;

    // IMFClockStateSink.
    HRESULT STDMETHODCALLTYPE OnClockStart(MFTIME systemTime, LONGLONG startOffset) override;
    HRESULT STDMETHODCALLTYPE OnClockStop(MFTIME systemTime) override;
    HRESULT STDMETHODCALLTYPE OnClockPause(MFTIME systemTime) override;
    HRESULT STDMETHODCALLTYPE OnClockRestart(MFTIME systemTime) override;
    HRESULT STDMETHODCALLTYPE OnClockSetRate(MFTIME systemTime, float rate) override;

    // IMFVideoPresenter.
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFVP_MESSAGE_TYPE message, ULONG_PTR param) override;
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(IMFVideoMediaType** type) override;

    // IMFTopologyServiceLookupClient.
    HRESULT STDMETHODCALLTYPE InitServicePointers(IMFTopologyServiceLookup* lookup) override;
    HRESULT STDMETHODCALLTYPE ReleaseServicePointers() override;

    // IMFGetService.
    HRESULT STDMETHODCALLTYPE GetService(REFGUID service, REFIID iid, void** object) override;

    // IMFRateSupport.
    HRESULT STDMETHODCALLTYPE GetSlowestRate(MFRATE_DIRECTION direction, BOOL thin,
                                             float* rate) override;
    HRESULT STDMETHODCALLTYPE GetFastestRate(MFRATE_DIRECTION direction, BOOL thin,
                                             float* rate) override;
    HRESULT STDMETHODCALLTYPE IsRateSupported(BOOL thin, float rate, float* nearest) override;

    // IMFVideoDisplayControl.
    HRESULT STDMETHODCALLTYPE GetNativeVideoSize(SIZE* video, SIZE* aspect) override;
    HRESULT STDMETHODCALLTYPE GetIdealVideoSize(SIZE* minimum, SIZE* maximum) override;
    HRESULT STDMETHODCALLTYPE SetVideoPosition(const MFVideoNormalizedRect*, const LPRECT) override;
    HRESULT STDMETHODCALLTYPE GetVideoPosition(MFVideoNormalizedRect* source, LPRECT destination) override;
    HRESULT STDMETHODCALLTYPE SetAspectRatioMode(DWORD mode) override;
    HRESULT STDMETHODCALLTYPE GetAspectRatioMode(DWORD* mode) override;
    HRESULT STDMETHODCALLTYPE SetVideoWindow(HWND) override;
    HRESULT STDMETHODCALLTYPE GetVideoWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE RepaintVideo() override;
    HRESULT STDMETHODCALLTYPE GetCurrentImage(BITMAPINFOHEADER*, BYTE**, DWORD*, LONGLONG*) override;
    HRESULT STDMETHODCALLTYPE SetBorderColor(COLORREF colour) override;
    HRESULT STDMETHODCALLTYPE GetBorderColor(COLORREF* colour) override;
    HRESULT STDMETHODCALLTYPE SetRenderingPrefs(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetRenderingPrefs(DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE SetFullscreen(BOOL) override;
    HRESULT STDMETHODCALLTYPE GetFullscreen(BOOL* fullscreen) override;

    // IQualProp.
    HRESULT STDMETHODCALLTYPE get_FramesDroppedInRenderer(int* frames) override;
    HRESULT STDMETHODCALLTYPE get_FramesDrawn(int* frames) override;
    HRESULT STDMETHODCALLTYPE get_AvgFrameRate(int* rate) override;
    HRESULT STDMETHODCALLTYPE get_Jitter(int* jitter) override;
    HRESULT STDMETHODCALLTYPE get_AvgSyncOffset(int* offset) override;
    HRESULT STDMETHODCALLTYPE get_DevSyncOffset(int* deviation) override;

    // IRendererWrapperOwner: while the renderer pre-rolls, the filter state
    // query answers paused and intermediate.
    bool IsPrerolling(FILTER_STATE* state, HRESULT* result) override;
    CAlphaBitmapStore& AlphaBitmap() override { return m_alphaBitmap; }

    // What the presenter counted since the last begin-streaming message.
    int DroppedFrames() const { return m_dropped.load(); }
    int PresentedFrames() const { return m_presented.load(); }
    int RenderState() const { return m_renderState.load(); }
    // The description of the negotiated format ("" before one).
    std::wstring FormatDescription();

protected:
    friend HRESULT CreateEvrVideoPresenter(HWND, IOverlayPresenter**, std::wstring*);
    // *result and *error as for the Direct3D 9 core; procedures: what the
    // system offers (tests give their own), or null to load it.
    CEvrVideoPresenter(HWND window, HRESULT* result, std::wstring* error,
                       const EvrProcedures* procedures = nullptr);
    ~CEvrVideoPresenter() override;

    // The samples (evr_sample_pool.cpp).
    HRESULT TakeFreeSample(IMFSample** out);
    HRESULT TakeScheduledSample(IMFSample** out, int* remaining);
    void ReturnSampleToFreeList(IMFSample* sample, bool toTail);
    void QueueSampleForPresentation(IMFSample* sample, bool requeue);
    void FlushScheduledSamples();
    void ReleaseSamplePools();
    // New samples over the current surfaces, one per buffer, in the free
    // list; nothing when the surfaces are missing.
    HRESULT CreateSamples();
    int FreeSampleCount();
    int ScheduledSampleCount();

    // The media type (evr_media_negotiation.cpp).
    HRESULT NegotiateMixerOutputType();
    HRESULT SetMediaType(IMFMediaType* type);
    HRESULT BuildOutputType(IMFMediaType* proposal, IMFMediaType** out);
    // No media type: no samples, no surfaces.
    void ClearMediaType();

    // The threads (evr_threads.cpp).
    void StartPresenterThreads();
    void StopPresenterThreads();
    bool PullFramesFromMixer();
    int64_t EstimateClockTime(int64_t systemTime);
    void OnPaintTiming(bool timed, int64_t now) override;
    void OnDeviceReset() override;
    // One pass of each thread's loop, for the loops and for tests that
    // drive the presenter without its threads. The present pass returns the
    // next wait time in ms (see the loop).
    void RunMixerPass();
    int RunPresentPass(int waitMs);

    // The service objects with a reference, or null.
    IMFTransform* Mixer();
    IMFClock* Clock();
    // Sends an event through the renderer's event sink, when there is one.
    void SendEvent(long code, LONG_PTR param1, LONG_PTR param2);

    int64_t FrameDuration() const { return m_frameDuration.load(); }
    const EvrProcedures& Procedures() const { return m_procedures; }

private:
    static DWORD WINAPI MixerThreadProc(void* self);
    static DWORD WINAPI PresentThreadProc(void* self);
    void RunMixerLoop();
    void RunPresentLoop();
    void LoadProcedures(std::wstring* error);
    // Waits up to a bounded time for done; false when it timed out. Skips
    // the wait (true) when the present thread is not running.
    template <class Done>
    bool WaitForPresentThread(Done&& done);
    void LearnFrameDuration();
    void ApplyFrameRateToQueues();
    // A sample's index and generation; false when it has none.
    bool SampleIndex(IMFSample* sample, int* index);
    bool SampleIsCurrent(IMFSample* sample);
    void PresentSample(IMFSample* sample, int64_t time, bool hasTime);
    bool ClockIsRunning();
    void ReleaseServices();

    EvrProcedures m_procedures;
    IDirect3DDeviceManager9* m_deviceManager = nullptr; // owned
    UINT m_resetToken = 0;
    CAlphaBitmapStore m_alphaBitmap;
    CRendererWrapper* m_wrapper = nullptr; // lives inside the forwarder the host holds

    CRITICAL_SECTION m_serviceLock; // innermost: guards the three service pointers
    IMFClock* m_clock = nullptr;          // owned
    IMFTransform* m_mixer = nullptr;      // owned
    IMediaEventSink* m_eventSink = nullptr; // owned
    IMFMediaType* m_outputType = nullptr; // owned; under the object lock
    std::wstring m_formatDescription;     // under the object lock

    HANDLE m_quitEvent = nullptr;
    HANDLE m_flushEvent = nullptr;
    HANDLE m_presentThread = nullptr;
    HANDLE m_mixerThread = nullptr;
    std::atomic<bool> m_flushing{false};
    std::atomic<bool> m_invalidateRequested{false};
    std::atomic<bool> m_endOfStreamPending{false};
    std::atomic<int> m_nominalRangeInUse{-1};
    std::atomic<int> m_renderState{kStateShutDown};
    // True once a clock-state callback came since the services were set: a
    // renderer that never calls them leaves the state to the clock itself.
    std::atomic<bool> m_clockStateReported{false};
    std::atomic<bool> m_clockHasRun{false};
    std::atomic<bool> m_streaming{false};
    std::atomic<int> m_stepCount{0};
    std::atomic<bool> m_pausedStart{false};
    bool m_hooksInstalled = false;
    uint32_t m_hooksInstallation = 0;
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_presented{0};
    std::atomic<DWORD> m_aspectRatioMode{MFVideoARMode_PreservePicture};
    std::atomic<DWORD> m_borderColour{0};
    std::atomic<DWORD> m_renderingPrefs{0};

    CRITICAL_SECTION m_mixerLock;  // after the object lock, before the surface lock
    CRITICAL_SECTION m_sampleLock; // alone or inside the mixer lock
    std::deque<IMFSample*> m_freeSamples;      // owned references
    std::deque<IMFSample*> m_scheduledSamples; // owned references
    std::atomic<LONG> m_outstanding{0};
    std::atomic<uint32_t> m_poolGeneration{1};
    int m_poolSize = 0; // samples made for the current surfaces
    CSampleTimeline m_timeline; // under the sample lock

    std::atomic<int64_t> m_frameDuration{0};
    std::atomic<bool> m_frameRateDue{false};
    int64_t m_processingLatency = 0; // EC_PROCESSING_LATENCY points here
    std::atomic<int> m_framesToPaint{0};
    std::atomic<int64_t> m_currentSampleTime{0};
    std::atomic<bool> m_currentSampleTimed{false};
    std::atomic<bool> m_hasCurrentSample{false};

    CRITICAL_SECTION m_clockLock; // innermost: the estimator and the sync offsets
    CClockEstimator m_clockEstimator;
    CSyncOffsets m_syncOffsets;
    std::atomic<int64_t> m_frozenClock{0};
    std::atomic<int64_t> m_lastLateness{0};
    COffsetMode m_offsetMode; // present thread only
};

} // namespace sl
