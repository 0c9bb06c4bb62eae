// CPrerenderQueue: the render-ahead picture queue. A worker thread renders
// pictures for the coming segments of the provider into a list, up to a
// maximum count and at most 60 seconds ahead of the current time, so that
// FindPicture never renders: the drawing thread takes only the list lock.
#pragma once

#include "pictures/picture_queue.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace sl {

class CPrerenderQueue final : public CPictureQueue {
public:
    // maximumPictures: how many pictures may be queued at once, at least 1.
    // animationOff: time-varying segments are rendered as one picture, and
    // the worker runs at the lowest priority (else above normal).
    // *result = S_OK; E_FAIL without allocator; E_INVALIDARG for a maximum
    // below 1 (no worker is started); E_OUTOFMEMORY when the worker or its
    // events cannot be made. On failure the caller releases the queue.
    //
    // The last Release joins the worker, which may be waiting for the
    // provider's owner lock: never release a queue's last reference while
    // holding that lock.
    CPrerenderQueue(int maximumPictures, bool animationOff, IPictureAllocator* allocator,
                    HRESULT* result);
    ~CPrerenderQueue() override;

    // These three also wake the worker.
    HRESULT STDMETHODCALLTYPE SetFrameRate(double fps) override;
    HRESULT STDMETHODCALLTYPE SetCurrentTime(int64_t time) override;
    // The worker drops every queued picture whose stop is later than time
    // and renders again at once. An invalidation made while another is
    // pending keeps the earlier of the two times.
    HRESULT STDMETHODCALLTYPE Invalidate(int64_t time) override;

    // Among the queued pictures with start <= time < segment stop, the one
    // with the latest stop (the first in render order on a tie).
    bool STDMETHODCALLTYPE FindPicture(int64_t time, ISubtitlePicture** out) override;

    // The worker's frame step for animated segments at fps (already
    // checked positive and finite), in 100 ns: one video frame, at least
    // kMinimumFrameStep.
    static int64_t FrameStep(double fps);

private:
    // Sentinels of first start and last stop while nothing is queued.
    static constexpr int64_t kNoFirstStart = INT64_MAX;
    static constexpr int64_t kNoLastStop = -1;
    // How far ahead of the current time the worker renders: 60 s.
    static constexpr int64_t kRenderHorizon = 600000000;
    // Pictures per frame step, and the shortest step (1 ms): a frame rate
    // given as thousands of frames per second must not make the worker
    // render an animated segment in steps too small to ever finish.
    static constexpr double kFrameStepScale = 1.0;
    static constexpr int64_t kMinimumFrameStep = 10000;

    bool QueuedPictureTimes(int index, int64_t& start, int64_t& stop) override;
    QueueSummary Summary() override;

    // The constructor's checks, then the events and the worker.
    HRESULT Start();
    static DWORD WINAPI ThreadProc(void* parameter);
    void RunWorker();
    // One round: prunes, then renders ahead from the time pruning returns.
    // Returns whether a picture was queued or an invalidation was handled,
    // either of which starts the next round at once.
    bool RenderRound();
    void RenderAhead(ISubtitleProvider* provider, int64_t fromTime, double fps, bool& produced);
    // Renders the segment at position from fromTime on; false when the
    // walk over positions must stop.
    bool RenderSegment(ISubtitleProvider* provider, SubtitlePosition position, int64_t fromTime,
                       double fps, bool& produced);
    bool StopRendering() const;

    // Under the list lock. Drops what the current time has passed and
    // returns the time from which rendering goes on.
    int64_t Prune();
    // The index in m_pictures of the picture to show at time, or -1. Under
    // the list lock.
    int FindIndex(int64_t time) const;
    void AppendPicture(ISubtitlePicture* picture);
    int QueuedCount();
    // Takes a pending invalidation, if any, and drops the pictures it
    // covers; true when there was one.
    bool ApplyInvalidation();

    const int m_maximumPictures;
    const bool m_animationOff;

    // Lock order: provider owner lock, allocator lock, then this. Guards
    // the list, first start, last stop and the invalidation's time.
    CRITICAL_SECTION m_listLock;
    std::vector<ISubtitlePicture*> m_pictures; // owned references, in render order
    int64_t m_firstStart = kNoFirstStart;
    int64_t m_lastStop = kNoLastStop;
    int64_t m_lastPruneTime = 0; // the worker's

    // Written under the list lock; the worker also reads the flag between
    // segments without it.
    std::atomic<int64_t> m_invalidateTime{-1};
    std::atomic<bool> m_invalidatePending{false};
    std::atomic<bool> m_stopping{false}; // set once, by the destructor

    HANDLE m_stopEvent = nullptr; // auto-reset
    HANDLE m_wakeEvent = nullptr; // auto-reset
    HANDLE m_thread = nullptr;
};

} // namespace sl
