// COnDemandQueue: the picture queue that keeps one picture and renders it
// in the caller's thread when asked for a time it does not span. Made for
// one drawing thread (a frame server, the overlay filter's streaming
// thread): the picture handed out is drawn again by the next FindPicture
// for a time outside it.
#pragma once

#include "pictures/picture_queue.h"

#include <windows.h>

#include <cstdint>

namespace sl {

class COnDemandQueue final : public CPictureQueue {
public:
    // *result = S_OK, or E_FAIL without allocator (the caller then
    // releases the queue).
    COnDemandQueue(IPictureAllocator* allocator, HRESULT* result);
    ~COnDemandQueue() override;

    // Drops the kept picture (the time is not used). S_OK.
    HRESULT STDMETHODCALLTYPE Invalidate(int64_t time) override;

    // The kept picture when it spans time; else the provider's segment at
    // time is rendered into it, under the provider's owner lock and the
    // allocator's lock (a time-varying segment for exactly this time). A
    // segment that draws nothing still gives a (transparent) picture.
    // False when no segment covers time, the provider has no owner lock, or
    // rendering fails.
    bool STDMETHODCALLTYPE FindPicture(int64_t time, ISubtitlePicture** out) override;

private:
    // Index 0 is the kept picture while there is one.
    bool QueuedPictureTimes(int index, int64_t& start, int64_t& stop) override;
    // Count 1 with the kept picture's start and stop, or 0 with zeros.
    QueueSummary Summary() override;

    bool Find(int64_t time, ISubtitlePicture** out);
    // Makes picture the kept one unless an invalidation came after
    // generation was read.
    void Keep(ISubtitlePicture* picture, uint64_t generation);

    // Lock order: provider owner lock, allocator lock, then this (a leaf).
    // Guards the kept picture and the invalidation count.
    CRITICAL_SECTION m_pictureLock;
    ISubtitlePicture* m_picture = nullptr; // owned reference, or null
    uint64_t m_generation = 0;             // Invalidate calls so far
};

} // namespace sl
