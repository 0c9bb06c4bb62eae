#include "pictures/on_demand_queue.h"

#include "platform/hresult_error.h"

namespace sl {

namespace {

class CLockScope {
public:
    explicit CLockScope(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
    ~CLockScope() { LeaveCriticalSection(&m_lock); }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

int64_t SaturatingIncrement(int64_t time) { return time == INT64_MAX ? time : time + 1; }

} // namespace

COnDemandQueue::COnDemandQueue(IPictureAllocator* allocator, HRESULT* result)
    : CPictureQueue(allocator, result)
{
    InitializeCriticalSection(&m_pictureLock);
}

COnDemandQueue::~COnDemandQueue()
{
    if (m_picture)
        m_picture->Release();
    DeleteCriticalSection(&m_pictureLock);
}

HRESULT STDMETHODCALLTYPE COnDemandQueue::Invalidate(int64_t)
{
    ISubtitlePicture* dropped;
    {
        CLockScope lock(m_pictureLock);
        dropped = m_picture;
        m_picture = nullptr;
        ++m_generation;
    }
    if (dropped)
        dropped->Release();
    return S_OK;
}

bool STDMETHODCALLTYPE COnDemandQueue::FindPicture(int64_t time, ISubtitlePicture** out)
{
    if (!out)
        return false;
    *out = nullptr;
    const bool found = GuardValue(false, [&] { return Find(time, out); });
    if (!found && *out) {
        (*out)->Release();
        *out = nullptr;
    }
    return found;
}

bool COnDemandQueue::Find(int64_t time, ISubtitlePicture** out)
{
    InterfaceRef<ISubtitlePicture> picture;
    uint64_t generation;
    {
        CLockScope lock(m_pictureLock);
        if (m_picture) {
            m_picture->AddRef();
            picture.reset(m_picture);
        }
        generation = m_generation;
    }
    if (picture && picture->GetStart() <= time && time < picture->GetStop()) {
        *out = picture.release();
        return true;
    }

    InterfaceRef<ISubtitleProvider> provider = CurrentProvider();
    if (!provider)
        return false;
    const double fps = FrameRate();
    // The provider's content may be fed on another thread and the staging
    // picture is shared by every queue of the allocator: both locks are
    // held from the first position walked until the picture is kept.
    COwnerLockHold owner(provider.get());
    if (!owner.Held())
        return false;
    IPictureAllocator* allocator = Allocator();
    CAllocatorLockHold allocatorLock(allocator);
    if (!allocatorLock.Held())
        return false;

    if (!picture) {
        ISubtitlePicture* allocated = nullptr;
        const HRESULT hr = allocator->AllocatePicture(&allocated);
        picture.reset(allocated);
        if (FAILED(hr) || !picture)
            return false;
        // Kept even when nothing is drawn now, so that asking again between
        // segments allocates nothing.
        Keep(picture.get(), generation);
    }

    const SubtitlePosition position = provider->PositionAtTime(time, fps);
    if (!position)
        return false;
    int64_t start = provider->SegmentStartTime(position, fps);
    int64_t stop = provider->SegmentStopTime(position, fps);
    if (provider->IsTimeVarying(position)) {
        start = time;
        stop = SaturatingIncrement(time);
    }
    if (start > time || time >= stop)
        return false;

    SIZE maximumSize = {};
    SIZE canvasSize = {};
    POINT canvasTopLeft = {};
    const bool hasGeometry = SUCCEEDED(
        provider->GetPictureGeometry(position, &maximumSize, &canvasSize, &canvasTopLeft));
    if (hasGeometry)
        allocator->SetTextureLimit(maximumSize.cx, maximumSize.cy);

    bool rendered = false;
    if (allocator->UsesStagingPicture()) {
        ISubtitlePicture* stagingPointer = nullptr;
        const HRESULT hr = allocator->GetStagingPicture(&stagingPointer);
        InterfaceRef<ISubtitlePicture> staging(stagingPointer);
        if (SUCCEEDED(hr) && staging &&
            SUCCEEDED(RenderPicture(provider.get(), staging.get(), start, stop, false, fps))) {
            // Segment bounds left by another queue of the allocator are
            // not this picture's.
            staging->SetSegmentStart(0);
            staging->SetSegmentStop(0);
            rendered = SUCCEEDED(staging->CopyInto(picture.get()));
        }
    } else {
        rendered = SUCCEEDED(RenderPicture(provider.get(), picture.get(), start, stop, false, fps));
    }
    if (!rendered) {
        // A failed drawing may have set the picture's times already; an
        // empty span keeps it from being handed out as if drawn.
        picture->SetStart(0);
        picture->SetStop(0);
        return false;
    }
    if (hasGeometry)
        picture->SetVirtualCanvas(canvasSize.cx, canvasSize.cy, canvasTopLeft.x, canvasTopLeft.y);

    Keep(picture.get(), generation);
    *out = picture.release();
    return true;
}

void COnDemandQueue::Keep(ISubtitlePicture* picture, uint64_t generation)
{
    ISubtitlePicture* dropped = nullptr;
    {
        CLockScope lock(m_pictureLock);
        if (generation != m_generation || m_picture == picture)
            return;
        picture->AddRef();
        dropped = m_picture;
        m_picture = picture;
    }
    if (dropped)
        dropped->Release();
}

HRESULT STDMETHODCALLTYPE COnDemandQueue::GetQueuedPictureTimes(int index, int64_t* start,
                                                                int64_t* stop)
{
    if (start)
        *start = -1;
    if (stop)
        *stop = -1;
    if (!start || !stop)
        return E_POINTER;
    CLockScope lock(m_pictureLock);
    if (index != 0 || !m_picture)
        return E_INVALIDARG;
    *start = m_picture->GetStart();
    *stop = m_picture->GetStop();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COnDemandQueue::GetQueueInfo(int* count, int64_t* currentTime,
                                                       int64_t* firstStart, int64_t* lastStop)
{
    CLockScope lock(m_pictureLock);
    if (count)
        *count = m_picture ? 1 : 0;
    if (currentTime)
        *currentTime = CurrentTime();
    if (firstStart)
        *firstStart = m_picture ? m_picture->GetStart() : 0;
    if (lastStop)
        *lastStop = m_picture ? m_picture->GetStop() : 0;
    return S_OK;
}

} // namespace sl
