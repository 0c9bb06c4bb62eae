// CVideoPresenterBase: what every allocator-presenter of the system shares
// (the Direct3D 9 presenters for the Enhanced Video Renderer and the Video
// Mixing Renderer 9, the DirectDraw 7 presenter for the Video Mixing
// Renderer 7): the target window, the window and video rectangles, the
// native video size, both subtitle tracks with their provider, allocator,
// queue, delay and position, the layout of the two tracks, the placement
// matrix of the video quad and the presentation time. DrawSubtitles puts
// both tracks' current pictures over the video.
//
// The base's operations take no lock. The derived presenters take the
// object lock (Lock()) around the calls that must not overlap a paint; the
// times and delays that the drawing thread reads while the application's
// threads set them are atomic.
#pragma once

#include "pictures/picture_allocator.h"
#include "pictures/picture_queue.h"
#include "pictures/subtitle_provider.h"
#include "platform/com_object.h"
#include "presenters/overlay_presenter.h"
#include "presenters/placement_matrix.h"
#include "presenters/presentation_time.h"

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace sl {

class CVideoPresenterBase : public CUnknown, public IOverlayPresenter {
public:
    SL_DECLARE_IUNKNOWN
    // Answers IOverlayPresenter under both of its identifiers.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    SIZE STDMETHODCALLTYPE GetVideoSize(bool correctAspect) override;
    HRESULT STDMETHODCALLTYPE SetPosition(RECT window, RECT video) override;
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSubtitleDelay(int delayMs) override;
    int STDMETHODCALLTYPE GetSubtitleDelay() override;
    HRESULT STDMETHODCALLTYPE SetSecondarySubtitleDelay(int delayMs) override;
    int STDMETHODCALLTYPE GetSecondarySubtitleDelay() override;
    double STDMETHODCALLTYPE GetFrameRate() override { return m_frameRate.load(); }
    HRESULT STDMETHODCALLTYPE SetSubtitleProvider(ISubtitleProvider* provider) override;
    HRESULT STDMETHODCALLTYPE SetSecondarySubtitleProvider(ISubtitleProvider* provider) override;
    HRESULT STDMETHODCALLTYPE InvalidateSubtitles(int64_t time) override;
    HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRotation(float angleX, float angleY, float angleZ,
                                          bool repaint) override;
    HRESULT STDMETHODCALLTYPE AddPixelShader(const wchar_t*, const wchar_t*) override
    {
        return E_NOTIMPL;
    }
    bool STDMETHODCALLTYPE ResetDevice() override { return true; }
    HRESULT STDMETHODCALLTYPE SetTrackPosition(int track, RECT position) override;
    HRESULT STDMETHODCALLTYPE GetTrackPosition(bool secondTrack, RECT* position) override;
    HRESULT STDMETHODCALLTYPE SetLayoutMode(unsigned mode) override;
    int STDMETHODCALLTYPE GetLayoutMode() override { return m_layoutMode; }
    HRESULT STDMETHODCALLTYPE GetPosition(RECT* window, RECT* video) override;
    HRESULT STDMETHODCALLTYPE DetachProviderLocks() override;
    HRESULT STDMETHODCALLTYPE RequestRepaint() override;
    HRESULT STDMETHODCALLTYPE AddPixelShaderEx(const wchar_t* source, const wchar_t* profile,
                                               bool afterResize) override;
    SIZE STDMETHODCALLTYPE GetNativeVideoSize() override { return m_nativeSize; }

    // The time of the frame being presented (100 ns); see CPresentationTime.
    // Each track's queue gets that time less the track's delay.
    void SetPresentationTime(int64_t time);
    // Starts the presentation time over at start (a new segment).
    void ResetPresentationTime(int64_t start) { m_presentTime.Reset(start); }
    // The renderer input pin whose hooked NewSegment calls start the
    // presentation time over (null: none); see input_pin_hooks.h.
    void FollowSegmentsOf(const IPin* pin);

    // Blends both tracks' current pictures onto the presenter's render
    // target of size target (the window rectangle's size). Called inside
    // the presenter's scene.
    void DrawSubtitles(SIZE target);

    // The corners of rectangle after the placement matrix (top-left,
    // top-right, bottom-left, bottom-right).
    void ComputeQuadVertices(Vec3 out[4], RECT rectangle) const;

    // Sends EC_DEVICE_LOST once per loss: again only after ClearDeviceLost.
    void NotifyDeviceLost();
    // Sends a graph event through the renderer's graph when both can be
    // reached. Always E_FAIL; failures are silent.
    HRESULT NotifyGraphEvent(long code, LONG_PTR param);

protected:
    // window: the target window. *result = S_OK, or E_INVALIDARG when window
    // is not a window (then a readable text is appended to *error when
    // error is given, and the object is unusable).
    CVideoPresenterBase(HWND window, HRESULT* result, std::wstring* error);
    ~CVideoPresenterBase() override;

    // The object lock; the derived presenters take it first (before the
    // mixer and surface locks).
    CRITICAL_SECTION& ObjectLock() { return m_lock; }
    HWND Window() const { return m_window; }
    RECT WindowRect() const { return m_windowRect; }
    RECT VideoRect() const { return m_videoRect; }
    const PlacementMatrix& Placement() const { return m_placement; }

    void SetNativeVideoSize(int width, int height) { m_nativeSize = {width, height}; }
    void SetAspectRatio(int x, int y) { m_aspect = {x, y}; }
    void SetFrameRate(double fps) { m_frameRate.store(fps); }

    // The renderer filter the presenter serves, used to reach the graph. Not
    // owned: the renderer holds the presenter, and the presenter forgets it
    // before the renderer goes.
    void SetRenderer(IBaseFilter* renderer) { m_renderer = renderer; }
    IBaseFilter* Renderer() const { return m_renderer; }

    // Takes references on the two allocators and queues (any may be null),
    // releasing those held before, and hands each new queue its track's
    // provider.
    void AttachTrackQueues(IPictureAllocator* allocator1, IPictureQueue* queue1,
                           IPictureAllocator* allocator2, IPictureQueue* queue2);
    IPictureQueue* Queue(int track) const { return track == 0 ? m_queue1.get() : m_queue2.get(); }

    // Set by Paint when presenting found the device lost or needing a reset;
    // while set, painting only repeats the loss report.
    bool DeviceLost() const { return m_deviceLost; }
    void MarkDeviceLost() { m_deviceLost = true; }
    // After a failed device reset: the loss is reported again, so the host
    // tries again.
    void ClearDeviceLostReport() { m_deviceLostReported = false; }
    // After a successful device reset: the next loss is reported again.
    void ClearDeviceLost()
    {
        m_deviceLost = false;
        m_deviceLostReported = false;
    }

private:
    HRESULT StoreProvider(InterfaceRef<ISubtitleProvider>& slot, IPictureQueue* queue,
                          ISubtitleProvider* provider);

    CRITICAL_SECTION m_lock; // object lock: before the mixer and surface locks
    HWND m_window;
    std::atomic<int64_t> m_delay1{0}; // 100 ns
    std::atomic<int64_t> m_delay2{0};
    SIZE m_nativeSize = {};
    SIZE m_aspect = {}; // picture aspect x:y; 0 = no correction
    RECT m_videoRect = {};
    RECT m_windowRect = {};
    std::atomic<int64_t> m_trackTime1{0}; // last time given to each queue
    std::atomic<int64_t> m_trackTime2{0};
    std::atomic<double> m_frameRate{kDefaultFrameRate};
    CPresentationTime m_presentTime;
    std::atomic<const IPin*> m_segmentPin{nullptr}; // not owned; only compared
    std::atomic<uint32_t> m_segmentsSeen{0};
    // Released in the reverse of this order: provider 2 first, provider 1 last.
    InterfaceRef<ISubtitleProvider> m_provider1;
    InterfaceRef<IPictureAllocator> m_allocator1;
    InterfaceRef<IPictureQueue> m_queue1;
    InterfaceRef<IPictureQueue> m_queue2;
    InterfaceRef<IPictureAllocator> m_allocator2;
    InterfaceRef<ISubtitleProvider> m_provider2;
    bool m_deviceLostReported = false;
    bool m_deviceLost = false;
    PlacementMatrix m_placement;
    RECT m_trackPosition1; // only top counts: native lines, 20 = no shift
    RECT m_trackPosition2;
    int m_layoutMode = 0;
    IBaseFilter* m_renderer = nullptr; // not owned
};

} // namespace sl
