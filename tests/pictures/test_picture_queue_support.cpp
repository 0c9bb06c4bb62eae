/*
 * Implements test doubles in processor memory for a picture queue's collaborators, together with
 * the helpers that drive them. A queue walks the provider's segments, takes pictures from the
 * allocator and has DrawFrame fill them with pixels that a test can predict. Calls made without
 * the expected locks are counted rather than refused, so a test runs on and checks the counters
 * afterwards. QueueScene ties one queue to its allocator, provider and owner lock; the thread and
 * polling helpers bound how long a test can wait for them.
 */
#include "test_picture_queue_support.h"

#include "pictures/on_demand_queue.h"
#include "pictures/prerender_queue.h"
#include "platform/lock_scope.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace queuetest {

std::atomic<int> g_livePictures{0};
// Called without any lock, so set or clear it only while no other thread can destroy a picture.
std::function<void()> g_onPictureDestroyed;

using sl::CLockScope;

namespace {

RECT Clip(const RECT& area, LONG width, LONG height)
{
    RECT clipped = {std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0),
                    std::min<LONG>(area.right, width), std::min<LONG>(area.bottom, height)};
    // An area wholly outside, such as left 70 and right 80 in a width of 64, would end up with
    // right before left; it becomes an empty rectangle instead.
    if (clipped.right <= clipped.left || clipped.bottom <= clipped.top)
        return RECT{};
    return clipped;
}

} // namespace

// ---------------------------------------------------------------- picture

CQueueTestPicture::CQueueTestPicture(int maxWidth, int maxHeight)
    : m_pixels(static_cast<size_t>(maxWidth) * maxHeight, sl::kClearPicturePixel),
      m_pitch(maxWidth * 4)
{
    // The buffer is allocated once for the maximum size. Its pitch stays maxWidth * 4, 256 bytes
    // for a width of 64, whatever content size is set later.
    SetMaximumSize({maxWidth, maxHeight});
    ++g_livePictures;
}

CQueueTestPicture::~CQueueTestPicture()
{
    // Counted down before the callback, which therefore sees the number of pictures without this
    // one.
    --g_livePictures;
    if (g_onPictureDestroyed)
        g_onPictureDestroyed();
}

// Width and height are those of the current content, while the pitch belongs to the full buffer,
// so rows must be stepped by pitch and not by width * 4.
HRESULT STDMETHODCALLTYPE CQueueTestPicture::Describe(sl::PictureBuffer* out)
{
    if (!out)
        return E_POINTER;
    *out = {};
    out->type = sl::PictureBufferArgb32;
    out->width = ContentSize().cx;
    out->height = ContentSize().cy;
    out->bitsPerPixel = 32;
    out->pitch = m_pitch;
    out->bits = reinterpret_cast<uint8_t*>(m_pixels.data());
    out->videoRect = VideoRect();
    // GetNativeObject returns a pointer to this copy, which is filled in only by Describe.
    m_native = *out;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQueueTestPicture::CopyInto(ISubtitlePicture* target)
{
    // The base class's part has to succeed before any pixel is copied.
    HRESULT hr = CSubtitlePicture::CopyInto(target);
    if (FAILED(hr))
        return hr;
    sl::PictureBuffer to = {};
    SIZE toSize = {};
    if (FAILED(target->Describe(&to)) || FAILED(target->GetMaximumSize(&toSize)))
        return E_FAIL;
    return CopyDirtyPixels(reinterpret_cast<const uint8_t*>(m_pixels.data()), m_pitch, to.bits,
                           to.pitch, toSize);
}

HRESULT STDMETHODCALLTYPE CQueueTestPicture::ClearDirtyArea(DWORD colour)
{
    return ClearDirtyPixels(reinterpret_cast<uint8_t*>(m_pixels.data()), m_pitch, colour);
}

HRESULT STDMETHODCALLTYPE CQueueTestPicture::LockBuffer(sl::PictureBuffer* out)
{
    // The pixels are ordinary memory and always reachable, so there is nothing to lock or to undo
    // in UnlockBuffer.
    return Describe(out);
}

HRESULT STDMETHODCALLTYPE CQueueTestPicture::UnlockBuffer(const RECT* drawnArea)
{
    const SIZE content = ContentSize();
    // Null marks the whole content as dirty; a given area is first cut to the content.
    StoreDirtyArea(drawnArea ? Clip(*drawnArea, content.cx, content.cy)
                             : RECT{0, 0, content.cx, content.cy});
    return S_OK;
}

// -------------------------------------------------------------- allocator

CQueueTestAllocator::CQueueTestAllocator(bool usesStaging)
    : CUnknown(nullptr), m_usesStaging(usesStaging)
{
    InitializeCriticalSection(&m_lock);
}

CQueueTestAllocator::~CQueueTestAllocator()
{
    // Drops only the allocator's own reference; a caller that still holds the staging picture
    // keeps it alive.
    if (staging)
        staging->Release();
    DeleteCriticalSection(&m_lock);
}

HRESULT STDMETHODCALLTYPE CQueueTestAllocator::NonDelegatingQueryInterface(REFIID iid,
                                                                           void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, sl::IID_IPictureAllocator))
        return GetInterface(static_cast<sl::IPictureAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE CQueueTestAllocator::SetCurrentSize(int width, int height)
{
    // Takes effect on pictures handed out from now on; those already allocated keep their content
    // size.
    m_size = {width, height};
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQueueTestAllocator::SetCurrentVideoRect(RECT videoRect)
{
    m_videoRect = videoRect;
    return S_OK;
}

// Each call hands out the same picture, resized to the current content size, until SetDevice drops
// it.
HRESULT STDMETHODCALLTYPE CQueueTestAllocator::GetStagingPicture(ISubtitlePicture** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!HeldByCaller())
        ++unlockedUses;
    if (!staging) {
        staging = new CQueueTestPicture(kPictureWidth, kPictureHeight);
        // This reference belongs to the member; the one added further down belongs to the caller.
        staging->AddRef();
    }
    staging->SetContentSize(m_size.cx, m_size.cy, m_videoRect);
    staging->AddRef();
    *out = staging;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQueueTestAllocator::AllocatePicture(ISubtitlePicture** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!HeldByCaller())
        ++unlockedUses;
    // Fails before anything is created, so allocations counts successes only.
    if (failAllocations.load())
        return E_OUTOFMEMORY;
    auto* picture = new CQueueTestPicture(kPictureWidth, kPictureHeight);
    picture->AddRef();
    picture->SetContentSize(m_size.cx, m_size.cy, m_videoRect);
    ++allocations;
    *out = picture;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQueueTestAllocator::Lock()
{
    EnterCriticalSection(&m_lock);
    // The critical section can be entered again by its owner. The holder is stored on the
    // outermost entry and cleared on the outermost exit; m_depth changes only while the lock is
    // held.
    if (m_depth++ == 0)
        m_holder.store(GetCurrentThreadId());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQueueTestAllocator::Unlock()
{
    if (!HeldByCaller())
        return E_FAIL;
    // The holder is cleared before leaving: afterwards another thread may already have stored its
    // id, and a late 0 would erase it.
    if (--m_depth == 0)
        m_holder.store(0);
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQueueTestAllocator::SetDevice(IUnknown*)
{
    Lock();
    if (staging)
        staging->Release();
    // The next GetStagingPicture creates a new picture; the device itself is not used.
    staging = nullptr;
    Unlock();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQueueTestAllocator::SetTextureLimit(int width, int height)
{
    if (!HeldByCaller())
        ++unlockedUses;
    lastTextureLimit = {width, height};
    ++textureLimits;
    return S_OK;
}

// --------------------------------------------------------------- provider

uint32_t ExpectedPixel(const Segment& segment, int64_t time)
{
    if (!segment.timeVarying)
        return segment.colour & 0x00FFFFFFu;
    // The red byte stays and the low 16 bits carry the time in milliseconds: colour 0x330000 at
    // 140 ms gives 0x33008C. The time wraps after 65535 ms.
    return (segment.colour & 0x00FF0000u) | static_cast<uint32_t>((time / kMs) & 0xFFFF);
}

CQueueTestProvider::CQueueTestProvider(CRITICAL_SECTION* owner, CQueueTestAllocator* allocator)
    : CSubtitleProvider(owner), m_owner(owner), m_allocator(allocator)
{
    // Guards the recorded calls, which a test may read while another thread is drawing.
    InitializeCriticalSection(&m_recordLock);
}

CQueueTestProvider::~CQueueTestProvider() { DeleteCriticalSection(&m_recordLock); }

HRESULT STDMETHODCALLTYPE CQueueTestProvider::LockOwner()
{
    const HRESULT hr = CSubtitleProvider::LockOwner();
    // Settle watches this count as its sign that a queue is still working.
    if (SUCCEEDED(hr))
        ++m_locks;
    return hr;
}

void CQueueTestProvider::Check(bool drawing)
{
    // With a null owner this is false, so each checked call counts as a violation and a scene
    // without an owner lock cannot expect zero.
    const bool ownerHeld =
        m_owner && HandleToULong(m_owner->OwningThread) == GetCurrentThreadId();
    // The allocator's lock matters only for drawing; walking the segments needs just the owner
    // lock.
    const bool allocatorHeld = !drawing || !m_allocator || m_allocator->HeldByCaller();
    if (!ownerHeld || !allocatorHeld)
        ++m_violations;
}

// Positions are indices plus one, with 0 for none. The pointer stays valid only until segments
// changes, so use it under the owner lock.
const Segment* CQueueTestProvider::At(sl::SubtitlePosition position) const
{
    if (position == 0 || position > segments.size())
        return nullptr;
    return &segments[position - 1];
}

sl::SubtitlePosition STDMETHODCALLTYPE CQueueTestProvider::PositionAtTime(int64_t time, double fps)
{
    Check(false);
    {
        CLockScope lock(m_recordLock);
        m_positionFps.push_back(fps);
    }
    // Takes the first segment that has not ended, started or not, so segments must be fed in time
    // order. With spans of 1-2 s and 3-4 s, 2500 ms gives position 2, and so does exactly 2 s.
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].stop > time)
            return i + 1;
    }
    return 0;
}

sl::SubtitlePosition STDMETHODCALLTYPE CQueueTestProvider::NextPosition(
    sl::SubtitlePosition position)
{
    Check(false);
    return position != 0 && position < segments.size() ? position + 1 : 0;
}

int64_t STDMETHODCALLTYPE CQueueTestProvider::SegmentStartTime(sl::SubtitlePosition position,
                                                               double)
{
    Check(false);
    const Segment* segment = At(position);
    return segment ? segment->start : 0;
}

int64_t STDMETHODCALLTYPE CQueueTestProvider::SegmentStopTime(sl::SubtitlePosition position,
                                                              double)
{
    Check(false);
    const Segment* segment = At(position);
    return segment ? segment->stop : 0;
}

bool STDMETHODCALLTYPE CQueueTestProvider::IsTimeVarying(sl::SubtitlePosition position)
{
    Check(false);
    const Segment* segment = At(position);
    return segment && segment->timeVarying;
}

HRESULT STDMETHODCALLTYPE CQueueTestProvider::DrawFrame(sl::PictureBuffer* target, int64_t time,
                                                        double fps, RECT* drawnArea)
{
    Check(true);
    // Runs before the draw is recorded and outside m_recordLock, so the callback may call
    // DrawCount, which does not yet include this draw.
    if (onDraw)
        onDraw(time);
    {
        CLockScope lock(m_recordLock);
        m_draws.push_back({time, fps, GetCurrentThreadId()});
    }
    // Set first, so that each early return below reports an empty area.
    if (drawnArea)
        *drawnArea = RECT{};
    const Segment* segment = nullptr;
    for (const Segment& candidate : segments) {
        // The stop time is excluded, and unlike in PositionAtTime the start counts too: a gap
        // between segments draws nothing.
        if (candidate.start <= time && time < candidate.stop) {
            segment = &candidate;
            break;
        }
    }
    if (!segment)
        return S_FALSE;
    // Compared with S_OK rather than tested for failure, so that S_FALSE also leaves without
    // drawing.
    if (segment->drawResult != S_OK)
        return segment->drawResult;
    if (!target || !target->bits)
        return E_POINTER;
    const RECT area = Clip(kDrawnRect, target->width, target->height);
    const uint32_t pixel = ExpectedPixel(*segment, time);
    for (LONG y = area.top; y < area.bottom; ++y) {
        // The pitch is in bytes, so the row is found on the byte pointer before the cast to
        // pixels.
        auto* row = reinterpret_cast<uint32_t*>(target->bits + y * target->pitch);
        std::fill(row + area.left, row + area.right, pixel);
    }
    if (drawnArea)
        *drawnArea = area;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQueueTestProvider::GetPictureGeometry(sl::SubtitlePosition position,
                                                                 SIZE* maximumSize,
                                                                 SIZE* canvasSize,
                                                                 POINT* canvasTopLeft)
{
    Check(false);
    const Segment* segment = At(position);
    // The three outputs are left untouched in this case.
    if (!segment || !segment->hasGeometry)
        return E_NOTIMPL;
    *maximumSize = segment->maximumSize;
    *canvasSize = segment->canvasSize;
    *canvasTopLeft = segment->canvasTopLeft;
    return S_OK;
}

std::vector<DrawCall> CQueueTestProvider::Draws()
{
    // Returns a copy, so the caller can go through it without the lock while drawing continues.
    CLockScope lock(m_recordLock);
    return m_draws;
}

int CQueueTestProvider::DrawCount()
{
    CLockScope lock(m_recordLock);
    return static_cast<int>(m_draws.size());
}

void CQueueTestProvider::ClearDraws()
{
    CLockScope lock(m_recordLock);
    m_draws.clear();
}

std::vector<double> CQueueTestProvider::PositionFps()
{
    CLockScope lock(m_recordLock);
    return m_positionFps;
}

// ---------------------------------------------------------------- helpers

uint32_t PixelOf(ISubtitlePicture* picture, int x, int y)
{
    sl::PictureBuffer buffer = {};
    // The value for failure has a non-zero top byte, which ExpectedPixel never produces. The
    // coordinates are not checked and must lie inside the buffer.
    if (!picture || FAILED(picture->Describe(&buffer)) || !buffer.bits)
        return 0xDEADDEADu;
    return reinterpret_cast<const uint32_t*>(buffer.bits + y * buffer.pitch)[x];
}

bool WaitUntil(const std::function<bool()>& condition, DWORD limitMs)
{
    // The unsigned difference stays correct when the tick count wraps around.
    for (DWORD start = GetTickCount(); GetTickCount() - start < limitMs; Sleep(1)) {
        if (condition())
            return true;
    }
    // One last look, for a condition that came true during the final sleep or for a limit of 0.
    return condition();
}

bool Settle(CQueueTestProvider* provider, DWORD quietMs)
{
    int locks = provider->LockCount();
    DWORD quietSince = GetTickCount();
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWatchdogMs; Sleep(5)) {
        const int now = provider->LockCount();
        // Any new lock restarts the quiet period, so quietMs must pass without a single change.
        if (now != locks) {
            locks = now;
            quietSince = GetTickCount();
        } else if (GetTickCount() - quietSince >= quietMs) {
            return true;
        }
    }
    return false;
}

namespace {

DWORD WINAPI RunBody(void* parameter)
{
    try {
        (*static_cast<std::function<void()>*>(parameter))();
    } catch (...) {
        // An exception leaving a thread function would end the whole process, so it becomes a test
        // failure.
        ADD_FAILURE() << "exception on a test thread";
    }
    return 0;
}

} // namespace

bool RunWithWatchdog(std::function<void()> body, DWORD limitMs)
{
    // Kept on the heap because after a time-out the thread goes on using it when this function has
    // returned.
    auto* shared = new std::function<void()>(std::move(body));
    HANDLE thread = CreateThread(nullptr, 0, RunBody, shared, 0, nullptr);
    if (!thread) {
        delete shared;
        ADD_FAILURE() << "CreateThread failed";
        return false;
    }
    if (WaitForSingleObject(thread, limitMs) != WAIT_OBJECT_0)
        return false; // the blocked thread still uses *shared: leave it
    CloseHandle(thread);
    delete shared;
    return true;
}

namespace {

DWORD WINAPI RunOwnedBody(void* parameter)
{
    auto* body = static_cast<std::function<void()>*>(parameter);
    try {
        (*body)();
    } catch (...) {
        ADD_FAILURE() << "exception on a test thread";
    }
    // Nobody waits here on the starter's side, so the thread frees its own body, after an
    // exception too.
    delete body;
    return 0;
}

} // namespace

HANDLE StartThread(std::function<void()> body)
{
    auto* owned = new std::function<void()>(std::move(body));
    HANDLE thread = CreateThread(nullptr, 0, RunOwnedBody, owned, 0, nullptr);
    if (!thread) {
        // No thread exists to free the body, and the caller gets a null handle.
        delete owned;
        ADD_FAILURE() << "CreateThread failed";
    }
    return thread;
}

// ------------------------------------------------------------------ scene

QueueScene::QueueScene(Kind kind, int maximumPictures, bool animationOff, bool usesStaging,
                       bool withOwnerLock)
{
    InitializeCriticalSection(&owner);
    allocator = new CQueueTestAllocator(usesStaging);
    // The scene holds one reference of its own to each part, given back in the destructor.
    allocator->NonDelegatingAddRef();
    provider = new CQueueTestProvider(withOwnerLock ? &owner : nullptr, allocator);
    provider->NonDelegatingAddRef();
    sl::CPictureQueue* made;
    if (kind == Prerender)
        made = new sl::CPrerenderQueue(maximumPictures, animationOff, allocator, &created);
    else
        made = new sl::COnDemandQueue(allocator, &created);
    made->NonDelegatingAddRef();
    // Kept even if construction reported a failure in created, so tests check created before using
    // the queue.
    queue = made;
}

QueueScene::~QueueScene()
{
    if (queue)
        queue->Release();
    provider->NonDelegatingRelease();
    allocator->NonDelegatingRelease();
    // Goes last because the provider keeps a pointer to this lock.
    DeleteCriticalSection(&owner);
}

void QueueScene::Feed(std::vector<Segment> content)
{
    CFeed feed(owner);
    provider->segments = std::move(content);
}

sl::InterfaceRef<ISubtitlePicture> QueueScene::Find(int64_t time)
{
    // A deliberately bad non-null value: if FindPicture returned false without writing null, the
    // check below would fail. It is never passed on as a picture.
    ISubtitlePicture* picture = reinterpret_cast<ISubtitlePicture*>(1);
    const bool found = queue->FindPicture(time, &picture);
    EXPECT_EQ(found, picture != nullptr) << "FindPicture's answer and out value disagree";
    return sl::InterfaceRef<ISubtitlePicture>(found ? picture : nullptr);
}

int QueueScene::QueuedCount()
{
    int count = -1;
    queue->GetQueueInfo(&count, nullptr, nullptr, nullptr);
    return count;
}

bool QueueScene::WaitForCount(int count)
{
    // Counted again after settling, because a worker that is still filling the queue can pass
    // through this count on its way to a higher one.
    return WaitUntil([&] { return QueuedCount() == count; }) && Settle(provider) &&
           QueuedCount() == count;
}

} // namespace queuetest
