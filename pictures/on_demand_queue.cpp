#include "pictures/on_demand_queue.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "platform/saturating_math.h"

namespace sl {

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
        picture = NewPicture(allocator);
        if (!picture)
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
        stop = SaturatingAdd(time, 1);
    }
    if (start > time || time >= stop)
        return false;

    const SegmentCanvas canvas = PrepareSegmentCanvas(provider.get(), position, allocator);

    bool rendered = false;
    if (allocator->UsesStagingPicture()) {
        InterfaceRef<ISubtitlePicture> staging = StagingPicture(allocator);
        if (staging &&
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
    PlaceOnCanvas(picture.get(), canvas);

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

bool COnDemandQueue::QueuedPictureTimes(int index, int64_t& start, int64_t& stop)
{
    CLockScope lock(m_pictureLock);
    if (index != 0 || !m_picture)
        return false;
    start = m_picture->GetStart();
    stop = m_picture->GetStop();
    return true;
}

CPictureQueue::QueueSummary COnDemandQueue::Summary()
{
    CLockScope lock(m_pictureLock);
    if (!m_picture)
        return {};
    return {1, m_picture->GetStart(), m_picture->GetStop()};
}

} // namespace sl
