/*
 * Holds what the presenters share: the window and video rectangles, the rotation, and a provider,
 * allocator, queue, delay and position for each of two subtitle tracks. SetPresentationTime turns
 * a frame's time into one time per track and passes it to the queues; DrawSubtitles later looks up
 * pictures at those stored times, has PlaceSubtitleTracks arrange them and blends them. Setters
 * store their value, and where cached pictures or the screen are affected they also invalidate the
 * queues or ask for a repaint. Providers may be set before the queues exist, since
 * AttachTrackQueues passes them on.
 */
#include "presenters/video_presenter_base.h"

#include "platform/hresult_error.h"
#include "platform/out_argument.h"
#include "presenters/input_pin_hooks.h"
#include "presenters/subtitle_placement.h"

#include <d3d9.h>
#include <evcode.h>
#include <evr.h>
#include <vmr9.h>

namespace sl {

namespace {

constexpr int64_t kUnitsPerMs = 10000;
constexpr RECT kNeutralPosition = {kNeutralTrackPosition, kNeutralTrackPosition,
                                   kNeutralTrackPosition, kNeutralTrackPosition};

template <class Interface>
void Assign(InterfaceRef<Interface>& slot, Interface* object)
{
    // Adding the reference first keeps the object alive when the slot already holds it and owns
    // its last reference.
    if (object)
        object->AddRef();
    slot.reset(object);
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

} // namespace

CVideoPresenterBase::CVideoPresenterBase(HWND window, HRESULT* result, std::wstring* error)
    : CUnknown(nullptr), m_window(window), m_trackPosition1(kNeutralPosition),
      m_trackPosition2(kNeutralPosition)
{
    InitializeCriticalSection(&m_lock);
    m_placement = RotationPlacement(0, 0, 0);
    HRESULT hr = S_OK;
    // A bad handle does not stop construction; the caller learns of it only through result, so it
    // has to pass one and check it.
    if (!IsWindow(window)) {
        hr = E_INVALIDARG;
        if (error)
            error->append(L"The video window handle is not a window.\n");
    } else {
        RECT client = {};
        // Only the size is taken, with the origin at 0,0; if the call fails the rectangle keeps
        // its initial value.
        if (GetClientRect(window, &client))
            m_windowRect = {0, 0, Width(client), Height(client)};
    }
    if (result)
        *result = hr;
}

CVideoPresenterBase::~CVideoPresenterBase()
{
    // Second track first; the queues go before the first allocator they
    // render from.
    m_provider2.reset();
    m_allocator2.reset();
    m_queue2.reset();
    m_queue1.reset();
    m_allocator1.reset();
    m_provider1.reset();
    // The slots are reset by hand above because member destructors would run only after this line,
    // when the lock is already gone.
    DeleteCriticalSection(&m_lock);
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::NonDelegatingQueryInterface(REFIID iid,
                                                                          void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IOverlayPresenter || iid == IID_IOverlayPresenterAlias)
        return GetInterface(static_cast<IOverlayPresenter*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

SIZE STDMETHODCALLTYPE CVideoPresenterBase::GetVideoSize(bool correctAspect)
{
    SIZE size = m_nativeSize;
    // The height is kept and the width derived from it: 720 x 576 with an aspect of 16:9 gives 576
    // x 16 / 9 = 1024. Without a valid aspect the native size is returned.
    if (correctAspect && m_aspect.cx > 0 && m_aspect.cy > 0)
        size.cx = static_cast<LONG>(int64_t(size.cy) * m_aspect.cx / m_aspect.cy);
    return size;
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::SetPosition(RECT window, RECT video)
{
    return GuardHResult([&]() -> HRESULT {
        // Each comparison must come before its member is overwritten. A window that only moves
        // needs a repaint, but its subtitle pictures still fit, so the allocators and queues are
        // left alone.
        const bool windowChanged = !EqualRect(&window, &m_windowRect);
        const bool sizeChanged = Width(window) != Width(m_windowRect) ||
                                 Height(window) != Height(m_windowRect);
        m_windowRect = window;
        const bool videoChanged = !EqualRect(&video, &m_videoRect);
        m_videoRect = video;
        if (sizeChanged || videoChanged) {
            for (IPictureAllocator* allocator : {m_allocator1.get(), m_allocator2.get()}) {
                if (!allocator)
                    continue;
                // The allocators learn the new size before the queues are invalidated below, so
                // that pictures rendered afterwards do not use the old one.
                allocator->SetCurrentSize(Width(window), Height(window));
                allocator->SetCurrentVideoRect(video);
            }
            for (IPictureQueue* queue : {m_queue1.get(), m_queue2.get()}) {
                if (queue)
                    queue->Invalidate(-1);
            }
        }
        if (windowChanged || videoChanged)
            RequestRepaint();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::SetSubtitleDelay(int delayMs)
{
    // Widened before multiplying, since 32 bits would overflow beyond about 214 seconds. The new
    // delay takes effect at the next SetPresentationTime.
    m_delay1.store(int64_t(delayMs) * kUnitsPerMs);
    return S_OK;
}

int STDMETHODCALLTYPE CVideoPresenterBase::GetSubtitleDelay()
{
    return static_cast<int>(m_delay1.load() / kUnitsPerMs);
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::SetSecondarySubtitleDelay(int delayMs)
{
    m_delay2.store(int64_t(delayMs) * kUnitsPerMs);
    return S_OK;
}

int STDMETHODCALLTYPE CVideoPresenterBase::GetSecondarySubtitleDelay()
{
    return static_cast<int>(m_delay2.load() / kUnitsPerMs);
}

HRESULT CVideoPresenterBase::StoreProvider(InterfaceRef<ISubtitleProvider>& slot,
                                           IPictureQueue* queue, ISubtitleProvider* provider)
{
    if (slot.get() != provider)
        Assign(slot, provider);
    // The queue is told even when the provider is the one already stored; without a queue the slot
    // keeps it for AttachTrackQueues.
    if (queue)
        queue->SetProvider(provider);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::SetSubtitleProvider(ISubtitleProvider* provider)
{
    return GuardHResult([&] { return StoreProvider(m_provider1, m_queue1.get(), provider); });
}

HRESULT STDMETHODCALLTYPE
CVideoPresenterBase::SetSecondarySubtitleProvider(ISubtitleProvider* provider)
{
    return GuardHResult([&] { return StoreProvider(m_provider2, m_queue2.get(), provider); });
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::InvalidateSubtitles(int64_t time)
{
    return GuardHResult([&]() -> HRESULT {
        for (IPictureQueue* queue : {m_queue1.get(), m_queue2.get()}) {
            if (queue)
                queue->Invalidate(time);
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::SetRotation(float angleX, float angleY,
                                                          float angleZ, bool repaint)
{
    return GuardHResult([&]() -> HRESULT {
        m_placement = RotationPlacement(angleX, angleY, angleZ);
        // Without repaint the new matrix is only stored, and shows when something else causes a
        // paint.
        if (repaint)
            Paint(true);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::SetTrackPosition(int track, RECT position)
{
    const LONG nativeHeight = m_nativeSize.cy;
    // Out-of-range positions collapse to a rectangle of no height at the nearest limit; a position
    // within 0 to the native height is stored unchanged, bottom included.
    if (position.top < 0)
        position.top = position.bottom = 0;
    else if (position.top > nativeHeight)
        position.top = position.bottom = nativeHeight;
    // Stacked tracks share one position. Apart, each track keeps its own,
    // so the call moves only the track it names.
    if (m_layoutMode == 0) {
        m_trackPosition1 = position;
        m_trackPosition2 = position;
    } else if (track == 0) {
        m_trackPosition1 = position;
    } else {
        m_trackPosition2 = position;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::GetTrackPosition(bool secondTrack, RECT* position)
{
    return SetOut(position, secondTrack ? m_trackPosition2 : m_trackPosition1);
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::SetLayoutMode(unsigned mode)
{
    if (mode > 1)
        return E_INVALIDARG;
    // Setting the current mode again must not reset positions that were changed since.
    if (static_cast<int>(mode) == m_layoutMode)
        return S_OK;
    m_layoutMode = static_cast<int>(mode);
    if (mode == 1) {
        // First track at the video's lower edge, second at its upper edge
        // (after the clamp to the video rectangle).
        m_trackPosition1.top = m_trackPosition1.bottom = 0;
        // Position 0 lowers a picture and the full native height raises it. With 1080 native lines
        // shown 540 pixels high, the shifts are 540 x (0 - 20) / 1080 = 10 pixels down and 540 x
        // (1080 - 20) / 1080 = 530 pixels up.
        m_trackPosition2.top = m_trackPosition2.bottom = m_nativeSize.cy;
    } else {
        // Stacked tracks share one position, so the second track's own is dropped for the first's.
        m_trackPosition2 = m_trackPosition1;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::GetPosition(RECT* window, RECT* video)
{
    // Either pointer may be null when the caller wants just one rectangle.
    if (window)
        *window = m_windowRect;
    if (video)
        *video = m_videoRect;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::DetachProviderLocks()
{
    return GuardHResult([&]() -> HRESULT {
        for (ISubtitleProvider* provider : {m_provider1.get(), m_provider2.get()}) {
            if (provider)
                provider->DetachLock();
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::RequestRepaint()
{
    return GuardHResult([&]() -> HRESULT {
        // The first interface the renderer offers decides the route: VMR-9, then VMR-7, then EVR.
        // These repaint through the renderer; only when none is found does the presenter paint by
        // itself.
        if (auto notify = QueryInterfaceRef<IVMRSurfaceAllocatorNotify9>(
                m_renderer, IID_IVMRSurfaceAllocatorNotify9))
            return notify->NotifyEvent(EC_REPAINT, 0, 0);
        if (auto notify = QueryInterfaceRef<IVMRSurfaceAllocatorNotify>(m_renderer,
                                                               IID_IVMRSurfaceAllocatorNotify))
            return notify->NotifyEvent(EC_REPAINT, 0, 0);
        if (auto control = QueryInterfaceRef<IMFVideoDisplayControl>(
                m_renderer, __uuidof(IMFVideoDisplayControl)))
            return control->RepaintVideo();
        Paint(true);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CVideoPresenterBase::AddPixelShaderEx(const wchar_t* source,
                                                               const wchar_t* profile,
                                                               bool afterResize)
{
    // Refused outright rather than added as an ordinary shader, which would run at the wrong
    // stage.
    if (afterResize)
        return E_NOTIMPL;
    return AddPixelShader(source, profile);
}

void CVideoPresenterBase::FollowSegmentsOf(const IPin* pin)
{
    // The count is stored before the pin is published. The other way round, a frame timed between
    // the two stores could take the new pin for a new segment and reset the time.
    m_segmentsSeen.store(SegmentOfPin(pin).count);
    m_segmentPin.store(pin);
}

void CVideoPresenterBase::SetPresentationTime(int64_t time)
{
    if (const IPin* pin = m_segmentPin.load()) {
        const PinSegment segment = SegmentOfPin(pin);
        // The exchange records the new count, so each segment resets the time once. This has to
        // precede Advance: after a seek from 9 s back to 1 s, the frame would otherwise count as
        // late and be given 9 s.
        if (segment.count != m_segmentsSeen.exchange(segment.count))
            m_presentTime.Reset(segment.start);
    }
    const int64_t used = m_presentTime.Advance(time);
    // A positive delay looks up an earlier time and so shows subtitles later: at 10 s with a delay
    // of 500 ms, the track time is 9.5 s.
    m_trackTime1.store(used - m_delay1.load());
    m_trackTime2.store(used - m_delay2.load());
    if (m_queue1)
        m_queue1->SetCurrentTime(m_trackTime1.load());
    if (m_queue2)
        m_queue2->SetCurrentTime(m_trackTime2.load());
}

void CVideoPresenterBase::DrawSubtitles(SIZE target)
{
    // Both pictures are fetched and held before either is blended, because the place of one track
    // can depend on the rectangle of the other.
    struct Fetched {
        InterfaceRef<ISubtitlePicture> picture;
        RECT source = {};
    } fetched[2];
    PlacedTrack tracks[2];
    const int64_t times[2] = {m_trackTime1.load(), m_trackTime2.load()};
    const RECT* positions[2] = {&m_trackPosition1, &m_trackPosition2};
    for (int i = 0; i < 2; ++i) {
        IPictureQueue* queue = Queue(i);
        tracks[i].positionTop = positions[i]->top;
        // A track without a queue stays marked as not present and so never enters the blending
        // order.
        if (!queue)
            continue;
        ISubtitlePicture* picture = nullptr;
        const bool found = queue->FindPicture(times[i], &picture);
        // Takes over the reference from FindPicture, so the picture is released on every path,
        // including when it turns out not to be usable.
        fetched[i].picture.reset(picture);
        tracks[i].present = found && picture &&
            SUCCEEDED(picture->GetBlendRects(&target, &fetched[i].source,
                                             &tracks[i].destination));
    }
    PlacementFrame frame;
    frame.video = m_videoRect;
    frame.nativeHeight = m_nativeSize.cy;
    frame.layoutMode = m_layoutMode;
    const BlendOrder order = PlaceSubtitleTracks(frame, tracks);
    for (int k = 0; k < order.count; ++k) {
        const int i = order.track[k];
        // The order holds only present tracks, so picture is not null here. The destination has
        // been moved vertically but keeps its size, so the scaling from source is unchanged.
        fetched[i].picture->BlendTo(&fetched[i].source, &tracks[i].destination, nullptr);
    }
}

void CVideoPresenterBase::ComputeQuadVertices(Vec3 out[4], RECT rectangle) const
{
    // The namespace is spelled out because the member of the same name hides the free function.
    sl::ComputeQuadVertices(m_placement, rectangle, out);
}

void CVideoPresenterBase::NotifyDeviceLost()
{
    if (m_deviceLostReported)
        return;
    // Set before the event is sent and whatever its result, so repeated calls while the device
    // stays lost do not flood the graph.
    m_deviceLostReported = true;
    NotifyGraphEvent(EC_DEVICE_LOST, 0);
}

HRESULT CVideoPresenterBase::NotifyGraphEvent(long code, LONG_PTR param)
{
    if (!m_renderer)
        return E_FAIL;
    FILTER_INFO info = {};
    if (FAILED(m_renderer->QueryFilterInfo(&info)))
        return E_FAIL;
    // QueryFilterInfo returns the graph with a reference added; adopting it here releases it on
    // return.
    InterfaceRef<IFilterGraph> graph(info.pGraph);
    if (auto sink = QueryInterfaceRef<IMediaEventSink>(graph.get(), IID_IMediaEventSink))
        sink->Notify(code, param, 0);
    return E_FAIL;
}

void CVideoPresenterBase::AttachTrackQueues(IPictureAllocator* allocator1, IPictureQueue* queue1,
                                            IPictureAllocator* allocator2, IPictureQueue* queue2)
{
    Assign(m_allocator1, allocator1);
    Assign(m_queue1, queue1);
    Assign(m_allocator2, allocator2);
    Assign(m_queue2, queue2);
    // Hands over providers that were set before these queues existed. A null provider is passed on
    // too, so a queue does not keep one from earlier use.
    if (m_queue1)
        m_queue1->SetProvider(m_provider1.get());
    if (m_queue2)
        m_queue2->SetProvider(m_provider2.get());
}

} // namespace sl
