// IPictureQueue: what stands between one subtitle track's provider and
// whoever draws the track over video (a presenter, the overlay filter, a
// frame-server or CSRI instance). The drawer tells the queue the frame rate
// and the playback time and asks it for the picture to show at a time.
// CPictureQueue is the base the two kinds share: the render-ahead queue
// (prerender_queue.h), which renders ahead on a worker thread, and the
// on-demand queue (on_demand_queue.h), which renders in the caller's thread.
//
// IPictureQueue is a binary contract: the function-table order below is
// fixed and every implementation keeps it (slots 0-2 are those of IUnknown).
// Times are signed 64-bit counts of 100 ns.
//
// Locks, in the order they are taken on the render path: the provider's
// owner lock, the allocator's lock, then a queue's list (or picture) lock.
// The queue's provider lock is a leaf held only to read or swap the
// provider pointer.
#pragma once

#include "pictures/picture_allocator.h"
#include "pictures/picture_interfaces.h"
#include "platform/com_object.h"
#include "pictures/subtitle_provider.h"

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace sl {

// {2D0EE237-B3D3-4EF6-969D-9A52E8F89BFA}
inline constexpr IID IID_IPictureQueue = {
    0x2d0ee237, 0xb3d3, 0x4ef6, {0x96, 0x9d, 0x9a, 0x52, 0xe8, 0xf8, 0x9b, 0xfa}};

struct IPictureQueue : public IUnknown {
    // Slot 3. Replaces the provider (null: none) and invalidates every
    // picture. The queue holds its own reference. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetProvider(ISubtitleProvider* provider) = 0;

    // Slot 4. *out = the provider with one added reference for the caller,
    // or null. S_OK when there is one, E_FAIL when there is none,
    // E_POINTER for a null out.
    virtual HRESULT STDMETHODCALLTYPE GetProvider(ISubtitleProvider** out) = 0;

    // Slot 5. Frames per second of the video drawn over; a rate that is not
    // a positive finite number stands for kDefaultFrameRate. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetFrameRate(double fps) = 0;

    // Slot 6. The playback time now. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetCurrentTime(int64_t time) = 0;

    // Slot 7. The provider's content changed from time on (-1: all of it):
    // pictures that show anything after it are dropped and rendered again.
    // S_OK.
    virtual HRESULT STDMETHODCALLTYPE Invalidate(int64_t time) = 0;

    // Slot 8. The picture to show at time: *out receives it with one
    // reference for the caller, or null. True when there is one; false (and
    // no drawing) otherwise, or for a null out.
    virtual bool STDMETHODCALLTYPE FindPicture(int64_t time, ISubtitlePicture** out) = 0;

    // Slot 9. Start and stop of the index-th queued picture. Both are set
    // to -1 first; E_INVALIDARG for an index out of range, E_POINTER for a
    // null argument.
    virtual HRESULT STDMETHODCALLTYPE GetQueuedPictureTimes(int index, int64_t* start,
                                                            int64_t* stop) = 0;

    // Slot 10. Number of queued pictures, the current time, and the
    // smallest start and largest stop among the queued pictures (0 when
    // there are none). Null arguments are skipped. S_OK.
    virtual HRESULT STDMETHODCALLTYPE GetQueueInfo(int* count, int64_t* currentTime,
                                                   int64_t* firstStart, int64_t* lastStop) = 0;
};

// The frame rate a queue assumes until it is told one.
constexpr double kDefaultFrameRate = 25.0;

// Releases a COM reference on scope exit.
struct CReleaseInterface {
    void operator()(IUnknown* object) const
    {
        if (object)
            object->Release();
    }
};
template <class Interface>
using InterfaceRef = std::unique_ptr<Interface, CReleaseInterface>;

// What object answers for iid, with the reference that answer took; null
// for a null object or a refusal.
template <class Interface>
InterfaceRef<Interface> QueryInterfaceRef(IUnknown* object, REFIID iid)
{
    void* answer = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, &answer)))
        return nullptr;
    return InterfaceRef<Interface>(static_cast<Interface*>(answer));
}

// Releases the reference a raw pointer holds, if any, and empties it.
template <class Interface>
void DropReference(Interface*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// The shared half of both queues: the provider, the frame rate, the
// current time, the allocator and the rendering of one picture. Queues are
// CUnknown objects without an outer unknown.
class CPictureQueue : public CUnknown, public IPictureQueue {
public:
    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE SetProvider(ISubtitleProvider* provider) override;
    HRESULT STDMETHODCALLTYPE GetProvider(ISubtitleProvider** out) override;
    HRESULT STDMETHODCALLTYPE SetFrameRate(double fps) override;
    HRESULT STDMETHODCALLTYPE SetCurrentTime(int64_t time) override;
    // The argument checks and the current time; the pictures' part comes
    // from QueuedPictureTimes and Summary.
    HRESULT STDMETHODCALLTYPE GetQueuedPictureTimes(int index, int64_t* start,
                                                    int64_t* stop) final;
    HRESULT STDMETHODCALLTYPE GetQueueInfo(int* count, int64_t* currentTime, int64_t* firstStart,
                                           int64_t* lastStop) final;

protected:
    // Takes a reference on allocator. *result = S_OK, or E_FAIL when
    // allocator is null (the queue is then unusable and the caller releases
    // it). result may be null.
    CPictureQueue(IPictureAllocator* allocator, HRESULT* result);
    ~CPictureQueue() override;

    // The provider with a reference for the caller, or null.
    InterfaceRef<ISubtitleProvider> CurrentProvider();

    // The frame rate to render at: the one set, or kDefaultFrameRate when
    // that is not a positive finite number.
    double FrameRate() const;
    int64_t CurrentTime() const { return m_currentTime.load(); }
    IPictureAllocator* Allocator() const { return m_allocator; }

    // Renders one picture: clears it, has provider draw into it at the
    // drawing time (start when animated, else the middle of start and
    // stop), sets its start and stop and unlocks it with the drawn area.
    // The caller holds provider's owner lock and the allocator's lock.
    // Returns DrawFrame's result (S_OK drawn, another success code for
    // nothing drawn), or the first failure: E_FAIL for a null picture or
    // provider, a failure of ClearDirtyArea, LockBuffer, DrawFrame or
    // UnlockBuffer.
    static HRESULT RenderPicture(ISubtitleProvider* provider, ISubtitlePicture* picture,
                                 int64_t start, int64_t stop, bool animated, double fps);

    // The time a picture spanning start to stop is drawn at.
    static int64_t DrawingTime(int64_t start, int64_t stop, bool animated);

    // The canvas a provider gives the pictures of one segment.
    struct SegmentCanvas {
        bool known = false; // GetPictureGeometry answered
        SIZE size = {};
        POINT topLeft = {};
    };
    // Asks provider for the geometry of the segment at position and, when it
    // answers, limits allocator's textures to the maximum size it gives.
    // The caller holds the allocator's lock.
    static SegmentCanvas PrepareSegmentCanvas(ISubtitleProvider* provider,
                                              SubtitlePosition position,
                                              IPictureAllocator* allocator);
    // Sets picture's virtual canvas to canvas when it is known.
    static void PlaceOnCanvas(ISubtitlePicture* picture, const SegmentCanvas& canvas);

    // allocator's staging picture, or a newly allocated picture; null when
    // the allocator fails. The caller holds the allocator's lock.
    static InterfaceRef<ISubtitlePicture> StagingPicture(IPictureAllocator* allocator);
    static InterfaceRef<ISubtitlePicture> NewPicture(IPictureAllocator* allocator);

    // What GetQueueInfo reports of the queued pictures (0 for the times
    // when there are none).
    struct QueueSummary {
        int count = 0;
        int64_t firstStart = 0;
        int64_t lastStop = 0;
    };
    // Under the queue's own lock. False for an index out of range.
    virtual bool QueuedPictureTimes(int index, int64_t& start, int64_t& stop) = 0;
    virtual QueueSummary Summary() = 0;

private:
    CRITICAL_SECTION m_lock;                         // leaf: guards m_provider only
    ISubtitleProvider* m_provider = nullptr;         // owned reference, or null
    std::atomic<double> m_frameRate{kDefaultFrameRate};
    std::atomic<int64_t> m_currentTime{0};           // set by the drawer, read by renderers
    IPictureAllocator* const m_allocator;            // owned reference; null when unusable
};

} // namespace sl

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(sl::IPictureQueue, 0x2d0ee237, 0xb3d3, 0x4ef6, 0x96, 0x9d, 0x9a, 0x52, 0xe8, 0xf8,
                0x9b, 0xfa)
#endif
