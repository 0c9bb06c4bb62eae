// Test parts for the picture queues: a picture over processor memory, an
// allocator that hands them out and checks its lock, and a provider that
// draws known pixels for known segments and checks that whoever walks or
// draws it holds its owner lock (and the allocator's lock while drawing).
#pragma once

#include "pictures/picture_allocator.h"
#include "pictures/picture_queue.h"
#include "pictures/subtitle_picture.h"
#include "pictures/subtitle_provider.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace queuetest {

using sl::ISubtitlePicture;

constexpr int64_t kSecond = 10000000;
constexpr int64_t kMs = 10000;

// Where the provider draws: this square at the picture's top left.
constexpr RECT kDrawnRect = {0, 0, 16, 16};
constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 32;

// Pictures alive now, of every test allocator.
extern std::atomic<int> g_livePictures;
// Called on the destroying thread whenever a test picture is destroyed.
extern std::function<void()> g_onPictureDestroyed;

class CQueueTestPicture : public sl::CSubtitlePicture {
public:
    CQueueTestPicture(int maxWidth, int maxHeight);
    ~CQueueTestPicture() override;

    SIZE CanvasSize() const { return VirtualCanvasSize(); }
    POINT CanvasTopLeft() const { return VirtualCanvasTopLeft(); }

    void* STDMETHODCALLTYPE GetNativeObject() override { return &m_native; }
    HRESULT STDMETHODCALLTYPE Describe(sl::PictureBuffer* out) override;
    HRESULT STDMETHODCALLTYPE CopyInto(ISubtitlePicture* target) override;
    HRESULT STDMETHODCALLTYPE ClearDirtyArea(DWORD colour) override;
    HRESULT STDMETHODCALLTYPE LockBuffer(sl::PictureBuffer* out) override;
    HRESULT STDMETHODCALLTYPE UnlockBuffer(const RECT* drawnArea) override;
    HRESULT STDMETHODCALLTYPE BlendTo(const RECT*, const RECT*, sl::PictureBuffer*) override
    {
        return E_NOTIMPL;
    }

private:
    std::vector<uint32_t> m_pixels;
    int m_pitch;
    sl::PictureBuffer m_native = {};
};

class CQueueTestAllocator : public sl::CUnknown, public sl::IPictureAllocator {
public:
    explicit CQueueTestAllocator(bool usesStaging);
    ~CQueueTestAllocator() override;

    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE SetCurrentSize(int width, int height) override;
    HRESULT STDMETHODCALLTYPE SetCurrentVideoRect(RECT videoRect) override;
    HRESULT STDMETHODCALLTYPE GetStagingPicture(ISubtitlePicture** out) override;
    HRESULT STDMETHODCALLTYPE AllocatePicture(ISubtitlePicture** out) override;
    bool STDMETHODCALLTYPE UsesStagingPicture() override { return m_usesStaging; }
    HRESULT STDMETHODCALLTYPE Lock() override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE SetDevice(IUnknown*) override;
    HRESULT STDMETHODCALLTYPE SetTextureLimit(int width, int height) override;

    bool HeldByCaller() const { return m_holder.load() == GetCurrentThreadId(); }

    std::atomic<bool> failAllocations{false};
    std::atomic<int> allocations{0};
    std::atomic<int> unlockedUses{0}; // staging or allocation without the lock held
    std::atomic<int> textureLimits{0};
    SIZE lastTextureLimit = {};
    ISubtitlePicture* staging = nullptr; // owned

private:
    const bool m_usesStaging;
    CRITICAL_SECTION m_lock;
    std::atomic<DWORD> m_holder{0};
    int m_depth = 0;
    SIZE m_size = {kPictureWidth, kPictureHeight};
    RECT m_videoRect = {0, 0, kPictureWidth, kPictureHeight};
};

struct Segment {
    int64_t start;
    int64_t stop;
    uint32_t colour;            // 0x00RRGGBB: opaque in the picture convention
    bool timeVarying = false;   // low 16 bits of the pixels = drawing time in ms
    HRESULT drawResult = S_OK;  // S_FALSE: draws nothing; a failure: fails
    bool hasGeometry = false;
    SIZE maximumSize = {};
    SIZE canvasSize = {};
    POINT canvasTopLeft = {};
};

// The pixel the provider draws for segment at time.
uint32_t ExpectedPixel(const Segment& segment, int64_t time);

struct DrawCall {
    int64_t time;
    double fps;
    DWORD thread;
};

class CQueueTestProvider : public sl::CSubtitleProvider {
public:
    // owner may be null (a provider without owner lock). allocator, when
    // given, is checked to be held by the drawing thread.
    CQueueTestProvider(CRITICAL_SECTION* owner, CQueueTestAllocator* allocator);
    ~CQueueTestProvider() override;

    // Content changes: call with the owner lock held (see CFeed).
    std::vector<Segment> segments;

    HRESULT STDMETHODCALLTYPE LockOwner() override;

    sl::SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double fps) override;
    sl::SubtitlePosition STDMETHODCALLTYPE NextPosition(sl::SubtitlePosition position) override;
    int64_t STDMETHODCALLTYPE SegmentStartTime(sl::SubtitlePosition position, double fps) override;
    int64_t STDMETHODCALLTYPE SegmentStopTime(sl::SubtitlePosition position, double fps) override;
    bool STDMETHODCALLTYPE IsTimeVarying(sl::SubtitlePosition position) override;
    HRESULT STDMETHODCALLTYPE DrawFrame(sl::PictureBuffer* target, int64_t time, double fps,
                                        RECT* drawnArea) override;
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(sl::SubtitlePosition position, SIZE* maximumSize,
                                                 SIZE* canvasSize, POINT* canvasTopLeft) override;

    // Runs on the drawing thread at the start of every DrawFrame.
    std::function<void(int64_t time)> onDraw;

    std::vector<DrawCall> Draws();
    int DrawCount();
    void ClearDraws();
    int LockCount() const { return m_locks.load(); }
    std::vector<double> PositionFps();
    // Calls into slots 5-11 without the owner lock held (or, for
    // DrawFrame, without the allocator's lock).
    int Violations() const { return m_violations.load(); }

private:
    void Check(bool drawing);
    const Segment* At(sl::SubtitlePosition position) const;

    CRITICAL_SECTION* const m_owner;
    CQueueTestAllocator* const m_allocator;
    CRITICAL_SECTION m_recordLock;
    std::vector<DrawCall> m_draws;
    std::vector<double> m_positionFps;
    std::atomic<int> m_violations{0};
    std::atomic<int> m_locks{0};
};

// Holds the owner lock while feeding the provider.
class CFeed {
public:
    explicit CFeed(CRITICAL_SECTION& owner) : m_owner(owner) { EnterCriticalSection(&m_owner); }
    ~CFeed() { LeaveCriticalSection(&m_owner); }
    CFeed(const CFeed&) = delete;
    CFeed& operator=(const CFeed&) = delete;

private:
    CRITICAL_SECTION& m_owner;
};

// Pixel (x, y) of a picture, through Describe.
uint32_t PixelOf(ISubtitlePicture* picture, int x = 0, int y = 0);

// Polls until condition holds; false after the watchdog's time.
constexpr DWORD kWatchdogMs = 30000;
bool WaitUntil(const std::function<bool()>& condition, DWORD limitMs = kWatchdogMs);

// Waits until the provider has not been locked for quietMs: the worker is
// idle. False when it never settles within the watchdog's time.
bool Settle(CQueueTestProvider* provider, DWORD quietMs = 150);

// Runs body on a thread of its own and waits at most limitMs. On a
// time-out the thread is left blocked and everything it uses leaked, so
// the caller only reports the failure.
bool RunWithWatchdog(std::function<void()> body, DWORD limitMs = kWatchdogMs);

// Starts body on a new thread; the caller waits for and closes the handle.
HANDLE StartThread(std::function<void()> body);

// An owner lock, an allocator, a provider and a queue, released in the
// safe order: the queue first (joining its worker), then the rest.
struct QueueScene {
    enum Kind { Prerender, OnDemand };

    explicit QueueScene(Kind kind, int maximumPictures = 10, bool animationOff = false,
                        bool usesStaging = true, bool withOwnerLock = true);
    ~QueueScene();
    QueueScene(const QueueScene&) = delete;
    QueueScene& operator=(const QueueScene&) = delete;

    // Sets the segments under the owner lock.
    void Feed(std::vector<Segment> content);
    // FindPicture's picture (owned by the caller) or null.
    sl::InterfaceRef<ISubtitlePicture> Find(int64_t time);
    int QueuedCount();
    // Waits until the queue holds count pictures and the worker is idle.
    bool WaitForCount(int count);

    CRITICAL_SECTION owner;
    CQueueTestAllocator* allocator;
    CQueueTestProvider* provider;
    sl::IPictureQueue* queue = nullptr;
    HRESULT created = E_FAIL;
};

} // namespace queuetest
