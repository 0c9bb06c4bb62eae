#include "pictures/prerender_queue.h"

#include "common/thread_name.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "platform/saturating_math.h"

#include <algorithm>
#include <cmath>

namespace sl {

CPrerenderQueue::CPrerenderQueue(int maximumPictures, bool animationOff,
                                 IPictureAllocator* allocator, HRESULT* result)
    : CPictureQueue(allocator, result), m_maximumPictures(maximumPictures),
      m_animationOff(animationOff)
{
    InitializeCriticalSection(&m_listLock);
    const HRESULT hr = Start();
    if (result)
        *result = hr;
}

HRESULT CPrerenderQueue::Start()
{
    if (!Allocator())
        return E_FAIL;
    if (m_maximumPictures < 1)
        return E_INVALIDARG;
    m_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_stopEvent || !m_wakeEvent)
        return E_OUTOFMEMORY;
    // Last: the worker reads every field from its first instruction.
    m_thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_thread ? S_OK : E_OUTOFMEMORY;
}

// The worker is stopped and joined before anything it uses goes away. No
// DetachLock on the provider: once the worker has ended it holds nothing,
// and detaching would give up holds of the destroying thread that its
// caller still counts on.
CPrerenderQueue::~CPrerenderQueue()
{
    {
        CLockScope lock(m_listLock);
        m_invalidateTime.store(INT64_MIN);
        m_invalidatePending.store(true);
    }
    m_stopping.store(true); // ends a round in progress early
    if (m_thread) {
        SetEvent(m_stopEvent);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    if (m_wakeEvent)
        CloseHandle(m_wakeEvent);
    for (ISubtitlePicture* picture : m_pictures)
        picture->Release();
    m_pictures.clear();
    DeleteCriticalSection(&m_listLock);
}

HRESULT STDMETHODCALLTYPE CPrerenderQueue::SetFrameRate(double fps)
{
    CPictureQueue::SetFrameRate(fps);
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPrerenderQueue::SetCurrentTime(int64_t time)
{
    CPictureQueue::SetCurrentTime(time);
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
    return S_OK;
}

// The time and the flag change together under the list lock, where the
// worker also takes them: an invalidation made while the worker is
// applying another is applied in the next round, never lost.
HRESULT STDMETHODCALLTYPE CPrerenderQueue::Invalidate(int64_t time)
{
    const int64_t from = time == -1 ? INT64_MIN : time;
    {
        CLockScope lock(m_listLock);
        if (m_invalidatePending.load())
            m_invalidateTime.store(std::min(m_invalidateTime.load(), from));
        else
            m_invalidateTime.store(from);
        m_invalidatePending.store(true);
    }
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
    return S_OK;
}

bool STDMETHODCALLTYPE CPrerenderQueue::FindPicture(int64_t time, ISubtitlePicture** out)
{
    if (!out)
        return false;
    *out = nullptr;
    CLockScope lock(m_listLock);
    const int index = FindIndex(time);
    if (index < 0)
        return false;
    *out = m_pictures[index];
    (*out)->AddRef();
    return true;
}

bool CPrerenderQueue::QueuedPictureTimes(int index, int64_t& start, int64_t& stop)
{
    CLockScope lock(m_listLock);
    if (index < 0 || index >= static_cast<int>(m_pictures.size()))
        return false;
    start = m_pictures[index]->GetStart();
    stop = m_pictures[index]->GetStop();
    return true;
}

CPictureQueue::QueueSummary CPrerenderQueue::Summary()
{
    CLockScope lock(m_listLock);
    return {static_cast<int>(m_pictures.size()), m_firstStart == kNoFirstStart ? 0 : m_firstStart,
            m_lastStop == kNoLastStop ? 0 : m_lastStop};
}

int64_t CPrerenderQueue::FrameStep(double fps)
{
    if (!std::isfinite(fps) || fps <= 0)
        fps = kDefaultFrameRate;
    // Bounded before the conversion: a rate close to 0 gives a step beyond
    // the 64-bit range.
    const double step = std::min(10000000.0 / fps * kFrameStepScale, 9.0e18);
    return std::max(static_cast<int64_t>(step), kMinimumFrameStep);
}

DWORD WINAPI CPrerenderQueue::ThreadProc(void* parameter)
{
    auto* queue = static_cast<CPrerenderQueue*>(parameter);
    GuardHResult([&] { queue->RunWorker(); });
    return 0;
}

// After a round that queued a picture or dropped invalidated ones the
// worker polls again at once; after an idle round it sleeps until the
// drawer gives it a new time or rate, or the content is invalidated.
void CPrerenderQueue::RunWorker()
{
    SetCurrentThreadName("Sublayer render-ahead queue");
    SetThreadPriority(GetCurrentThread(),
                      m_animationOff ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_ABOVE_NORMAL);
    const HANDLE events[] = {m_stopEvent, m_wakeEvent};
    bool produced = true;
    for (;;) {
        const DWORD waited = WaitForMultipleObjects(2, events, FALSE, produced ? 0 : INFINITE);
        if ((waited != WAIT_OBJECT_0 + 1 && waited != WAIT_TIMEOUT) || m_stopping.load())
            return; // the stop event, or a failed wait
        produced = RenderRound();
    }
}

bool CPrerenderQueue::RenderRound()
{
    const double fps = FrameRate();
    const int64_t fromTime = Prune();
    bool produced = false;
    try {
        InterfaceRef<ISubtitleProvider> provider = CurrentProvider();
        if (provider) {
            COwnerLockHold owner(provider.get());
            if (owner.Held()) {
                CAllocatorLockHold allocatorLock(Allocator());
                if (allocatorLock.Held())
                    RenderAhead(provider.get(), fromTime, fps, produced);
            }
        }
    } catch (...) {
        // Out of memory while queuing: this round ends, the locks are
        // given back, and a later round tries again.
    }
    if (ApplyInvalidation())
        produced = true;
    return produced;
}

void CPrerenderQueue::RenderAhead(ISubtitleProvider* provider, int64_t fromTime, double fps,
                                  bool& produced)
{
    for (SubtitlePosition position = provider->PositionAtTime(fromTime, fps); position != 0;
         position = provider->NextPosition(position)) {
        if (!RenderSegment(provider, position, fromTime, fps, produced))
            return;
    }
}

bool CPrerenderQueue::RenderSegment(ISubtitleProvider* provider, SubtitlePosition position,
                                    int64_t fromTime, double fps, bool& produced)
{
    if (StopRendering() || QueuedCount() >= m_maximumPictures)
        return false;
    const int64_t start = provider->SegmentStartTime(position, fps);
    const int64_t stop = provider->SegmentStopTime(position, fps);
    const int64_t now = CurrentTime();
    if (start <= now && stop <= now)
        return true; // over already
    if (start >= SaturatingAdd(now, kRenderHorizon))
        return false;
    if (fromTime >= stop)
        return true; // queued already
    const bool animated = provider->IsTimeVarying(position) && !m_animationOff;
    const int64_t step = FrameStep(fps);
    IPictureAllocator* allocator = Allocator();

    for (int64_t t = std::max(fromTime, start); t < stop;) {
        if (StopRendering())
            return false;
        const SegmentCanvas canvas = PrepareSegmentCanvas(provider, position, allocator);
        InterfaceRef<ISubtitlePicture> staging = StagingPicture(allocator);
        if (!staging)
            return true;

        const int64_t end = animated ? std::min(SaturatingAdd(t, step), stop) : stop;
        const HRESULT hr = RenderPicture(provider, staging.get(), t, end, animated, fps);
        // Every picture carries its own segment's bounds, whole ones too:
        // the staging picture is shared and still holds the bounds of
        // whatever was rendered into it last, which CopyInto would pass on.
        staging->SetSegmentStart(start);
        staging->SetSegmentStop(stop);
        t = end;
        if (FAILED(hr))
            return true; // this segment is given up for the round
        if (hr != S_OK)
            continue; // nothing drawn at this step

        InterfaceRef<ISubtitlePicture> kept = NewPicture(allocator);
        if (!kept || FAILED(staging->CopyInto(kept.get())))
            return true;
        PlaceOnCanvas(kept.get(), canvas);
        AppendPicture(kept.get());
        produced = true;
        if (QueuedCount() >= m_maximumPictures)
            return true; // the next position ends the walk
    }
    return true;
}

bool CPrerenderQueue::StopRendering() const
{
    return m_invalidatePending.load() || m_stopping.load();
}

int64_t CPrerenderQueue::Prune()
{
    CLockScope lock(m_listLock);
    const int64_t now = CurrentTime();
    m_firstStart = kNoFirstStart;
    m_lastStop = kNoLastStop;
    if (now < m_lastPruneTime) {
        // Playback went back: everything queued is for a time to come
        // again later, if at all.
        for (ISubtitlePicture* picture : m_pictures)
            picture->Release();
        m_pictures.clear();
        m_lastPruneTime = now;
        return now;
    }
    m_lastPruneTime = now;

    // The picture on screen now stays, even when its stop has passed: a
    // time-varying segment whose next step is not rendered yet keeps
    // showing its last step.
    const int shown = FindIndex(now);
    int64_t renderFrom = now;
    size_t kept = 0;
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        ISubtitlePicture* picture = m_pictures[i];
        const int64_t stop = picture->GetStop();
        if (stop <= now && static_cast<int>(i) != shown) {
            picture->Release();
            continue;
        }
        m_firstStart = std::min(m_firstStart, picture->GetStart());
        m_lastStop = std::max(m_lastStop, stop);
        renderFrom = std::max(renderFrom, stop);
        m_pictures[kept++] = picture;
    }
    m_pictures.resize(kept);
    return renderFrom;
}

int CPrerenderQueue::FindIndex(int64_t time) const
{
    int best = -1;
    int64_t bestStop = 0;
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        ISubtitlePicture* picture = m_pictures[i];
        if (picture->GetStart() > time || time >= picture->GetSegmentStop())
            continue;
        const int64_t stop = picture->GetStop();
        if (best < 0 || stop > bestStop) {
            best = static_cast<int>(i);
            bestStop = stop;
        }
    }
    return best;
}

void CPrerenderQueue::AppendPicture(ISubtitlePicture* picture)
{
    CLockScope lock(m_listLock);
    m_pictures.push_back(picture);
    picture->AddRef();
}

int CPrerenderQueue::QueuedCount()
{
    CLockScope lock(m_listLock);
    return static_cast<int>(m_pictures.size());
}

bool CPrerenderQueue::ApplyInvalidation()
{
    CLockScope lock(m_listLock);
    if (!m_invalidatePending.exchange(false))
        return false;
    const int64_t from = m_invalidateTime.load();
    size_t kept = 0;
    for (ISubtitlePicture* picture : m_pictures) {
        if (picture->GetStop() > from)
            picture->Release();
        else
            m_pictures[kept++] = picture;
    }
    m_pictures.resize(kept);
    return true;
}

} // namespace sl
