/*
 * Holds what a subtitle queue needs whether it renders ahead or on demand: the current provider,
 * the playback clock, the frame rate and the steps that turn one segment into a picture. The
 * drawer's calls only store values or swap the provider; a derived queue reads them back when it
 * renders. For each picture it prepares the canvas, takes a picture from the allocator, renders
 * into it and places the kept copy on the canvas. The provider pointer is guarded by a lock, while
 * rate and time are atomics that can be read without one.
 */
#include "pictures/picture_queue.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <cmath>

namespace sl {

namespace {

using PictureGetter = HRESULT (STDMETHODCALLTYPE IPictureAllocator::*)(ISubtitlePicture** out);

// What get hands out, or null (its reference released) when it fails.
InterfaceRef<ISubtitlePicture> PictureFrom(IPictureAllocator* allocator, PictureGetter get)
{
    ISubtitlePicture* picture = nullptr;
    const HRESULT hr = (allocator->*get)(&picture);
    // Owned before the result is checked, so a reference written by a failing call is still
    // released.
    InterfaceRef<ISubtitlePicture> held(picture);
    if (FAILED(hr))
        held.reset();
    return held;
}

} // namespace

CPictureQueue::CPictureQueue(IPictureAllocator* allocator, HRESULT* result)
    : CUnknown(nullptr), m_allocator(allocator)
{
    // Comes before the allocator check because the destructor deletes the lock even for an
    // unusable queue.
    InitializeCriticalSection(&m_lock);
    if (m_allocator)
        m_allocator->AddRef();
    if (result)
        *result = m_allocator ? S_OK : E_FAIL;
}

CPictureQueue::~CPictureQueue()
{
    // No lock is taken: a derived destructor has already run, and CPrerenderQueue's joins its
    // worker there.
    if (m_provider)
        m_provider->Release();
    if (m_allocator)
        m_allocator->Release();
    DeleteCriticalSection(&m_lock);
}

HRESULT STDMETHODCALLTYPE CPictureQueue::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IPictureQueue))
        return GetInterface(static_cast<IPictureQueue*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// The old provider is released and the queue invalidated outside the
// provider lock, so that neither a provider's destructor nor the queue's
// own locks ever run inside it.
HRESULT STDMETHODCALLTYPE CPictureQueue::SetProvider(ISubtitleProvider* provider)
{
    return GuardHResult([&]() -> HRESULT {
        ISubtitleProvider* old = nullptr;
        {
            CLockScope lock(m_lock);
            // Setting the same provider again leaves the references alone but still invalidates
            // the pictures below.
            if (provider != m_provider) {
                if (provider)
                    provider->AddRef();
                old = m_provider;
                m_provider = provider;
            }
        }
        if (old)
            old->Release();
        Invalidate(-1);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CPictureQueue::GetProvider(ISubtitleProvider** out)
{
    if (!out)
        return E_POINTER;
    *out = CurrentProvider().release();
    return *out ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CPictureQueue::SetFrameRate(double fps)
{
    m_frameRate.store(fps);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureQueue::SetCurrentTime(int64_t time)
{
    m_currentTime.store(time);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureQueue::GetQueuedPictureTimes(int index, int64_t* start,
                                                               int64_t* stop)
{
    // Set before the null check, so one valid argument still receives -1 when the other is null.
    if (start)
        *start = -1;
    if (stop)
        *stop = -1;
    if (!start || !stop)
        return E_POINTER;
    return QueuedPictureTimes(index, *start, *stop) ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CPictureQueue::GetQueueInfo(int* count, int64_t* currentTime,
                                                      int64_t* firstStart, int64_t* lastStop)
{
    // The summary and the current time are read separately, so they need not belong to the same
    // instant.
    const QueueSummary summary = Summary();
    if (count)
        *count = summary.count;
    if (currentTime)
        *currentTime = CurrentTime();
    if (firstStart)
        *firstStart = summary.firstStart;
    if (lastStop)
        *lastStop = summary.lastStop;
    return S_OK;
}

InterfaceRef<ISubtitleProvider> CPictureQueue::CurrentProvider()
{
    // The reference is added inside the lock; otherwise SetProvider could release the provider
    // between the read and the AddRef.
    CLockScope lock(m_lock);
    if (m_provider)
        m_provider->AddRef();
    return InterfaceRef<ISubtitleProvider>(m_provider);
}

double CPictureQueue::FrameRate() const
{
    const double fps = m_frameRate.load();
    // NaN, infinity, 0 and -5 all give 25, while 23.976 passes unchanged.
    return std::isfinite(fps) && fps > 0 ? fps : kDefaultFrameRate;
}

// A still picture from 10,000,000 to 30,000,000 is drawn as it looks at 20,000,000; an animated
// step is drawn at its own start.
int64_t CPictureQueue::DrawingTime(int64_t start, int64_t stop, bool animated)
{
    if (animated)
        return start;
    int64_t sum;
    if (!__builtin_add_overflow(start, stop, &sum))
        return sum / 2;
    // Only near the ends of the range (an open end of 0x7FFFFFFFFFFFFFFF):
    // the halves cannot overflow.
    return start / 2 + stop / 2;
}

CPictureQueue::SegmentCanvas CPictureQueue::PrepareSegmentCanvas(ISubtitleProvider* provider,
                                                                  SubtitlePosition position,
                                                                  IPictureAllocator* allocator)
{
    SegmentCanvas canvas;
    SIZE maximumSize = {};
    // On failure the allocator keeps its earlier texture limit, and PlaceOnCanvas leaves the
    // picture's canvas as it was.
    canvas.known = SUCCEEDED(
        provider->GetPictureGeometry(position, &maximumSize, &canvas.size, &canvas.topLeft));
    if (canvas.known)
        allocator->SetTextureLimit(maximumSize.cx, maximumSize.cy);
    return canvas;
}

// Must follow CopyInto, which overwrites the target's virtual canvas with the source's.
void CPictureQueue::PlaceOnCanvas(ISubtitlePicture* picture, const SegmentCanvas& canvas)
{
    if (canvas.known)
        picture->SetVirtualCanvas(canvas.size.cx, canvas.size.cy, canvas.topLeft.x,
                                  canvas.topLeft.y);
}

InterfaceRef<ISubtitlePicture> CPictureQueue::StagingPicture(IPictureAllocator* allocator)
{
    return PictureFrom(allocator, &IPictureAllocator::GetStagingPicture);
}

InterfaceRef<ISubtitlePicture> CPictureQueue::NewPicture(IPictureAllocator* allocator)
{
    return PictureFrom(allocator, &IPictureAllocator::AllocatePicture);
}

HRESULT CPictureQueue::RenderPicture(ISubtitleProvider* provider, ISubtitlePicture* picture,
                                     int64_t start, int64_t stop, bool animated, double fps)
{
    if (!picture || !provider)
        return E_FAIL;
    // Has to precede the lock and the new dirty area, since it wipes just the area recorded by the
    // previous drawing. S_FALSE, for an area already empty, counts as success.
    HRESULT hr = picture->ClearDirtyArea(kClearPicturePixel);
    if (FAILED(hr))
        return hr;
    PictureBuffer buffer = {};
    hr = picture->LockBuffer(&buffer);
    if (FAILED(hr))
        return hr;

    // Passed on as an empty rectangle if nothing is drawn; a null pointer would mark the whole
    // picture as drawn.
    RECT drawn = {0, 0, 0, 0};
    const HRESULT drawResult =
        provider->DrawFrame(&buffer, DrawingTime(start, stop, animated), fps, &drawn);
    // Times are set and the buffer unlocked even after a failed draw, so the picture never stays
    // locked.
    picture->SetStart(start);
    picture->SetStop(stop);
    const HRESULT unlockResult = picture->UnlockBuffer(&drawn);
    // A picture that could not be unlocked (its pixels not converted or not
    // handed back to the device) is not a drawn picture.
    if (SUCCEEDED(drawResult) && FAILED(unlockResult))
        return unlockResult;
    // A draw failure wins over an unlock failure. Success codes other than S_OK pass through, and
    // the render-ahead queue skips such a step without queuing a picture.
    return drawResult;
}

} // namespace sl
