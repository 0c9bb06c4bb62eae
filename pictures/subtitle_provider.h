// The contract of every subtitle source (provider): ISubtitleProvider,
// through which picture queues walk its time segments and have it draw,
// ISubtitleStreamInfo, through which the controller, the overlay filter and
// the file watchers list, select and reload its streams, and
// CSubtitleProvider, the base every provider derives from, which holds the
// owner lock and implements the three lock operations.
//
// Both interfaces are binary contracts: the function-table order below is
// fixed and every implementation keeps it (slots 0-2 are those of IUnknown).
//
// Times are signed 64-bit counts of 100 ns; frame rates are frames per
// second, used by providers of frame-numbered content to turn frames into
// times.
#pragma once

#include "pictures/picture_buffer.h"
#include "platform/com_object.h"

#include <windows.h>
#include <objidl.h>
#include <unknwn.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace sl {

// {1CAB55A3-AB1E-4842-B5A5-78D540C229AE}
inline constexpr IID IID_ISubtitleProvider = {
    0x1cab55a3, 0xab1e, 0x4842, {0xb5, 0xa5, 0x78, 0xd5, 0x40, 0xc2, 0x29, 0xae}};

// {305EDD5E-1C80-461B-AFDC-5DAE57E8EBBA}
inline constexpr IID IID_ISubtitleStreamInfo = {
    0x305edd5e, 0x1c80, 0x461b, {0xaf, 0xdc, 0x5d, 0xae, 0x57, 0xe8, 0xeb, 0xba}};

// A provider's name for one of its time segments; 0 means no segment. Only
// the provider that handed it out understands it, and only while its
// content is unchanged: callers walk positions with the owner lock held.
using SubtitlePosition = uintptr_t;

struct ISubtitleProvider : public IUnknown {
    // Slot 3. Enters the owner lock for the calling thread (re-entrant).
    // S_OK when held; E_FAIL when the provider has no owner lock, or when a
    // DetachLock ended this wait before it got the lock. Every S_OK is
    // matched by one UnlockOwner on the same thread.
    virtual HRESULT STDMETHODCALLTYPE LockOwner() = 0;

    // Slot 4. Leaves one hold that LockOwner gave the calling thread. S_OK;
    // E_FAIL when the calling thread holds none (never locked, or its holds
    // were given back by its own DetachLock), and then no lock is touched.
    virtual HRESULT STDMETHODCALLTYPE UnlockOwner() = 0;

    // Slot 5. The first segment not over at timeRt (100-ns units): the one
    // containing it, else the next one; 0 when there is none.
    virtual SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t timeRt, double fps) = 0;

    // Slot 6. The following segment; 0 after the last.
    virtual SubtitlePosition STDMETHODCALLTYPE NextPosition(SubtitlePosition position) = 0;

    // Slots 7-8. Start and (exclusive) stop of the segment.
    virtual int64_t STDMETHODCALLTYPE SegmentStartTime(SubtitlePosition position, double fps) = 0;
    virtual int64_t STDMETHODCALLTYPE SegmentStopTime(SubtitlePosition position, double fps) = 0;

    // Slot 9. True when the segment's image may change while it lasts: the
    // render-ahead queue then renders it in frame steps and the on-demand
    // queue for the exact time asked.
    virtual bool STDMETHODCALLTYPE IsTimeVarying(SubtitlePosition position) = 0;

    // Slot 10. Draws what is active at timeRt (100-ns units) into target, which the caller
    // locked and cleared to kClearPicturePixel, in the picture convention.
    // *drawnArea receives the bounding rectangle of what was touched. S_OK
    // when something was drawn, S_FALSE (or another success code) when
    // nothing was, a failure code on error.
    virtual HRESULT STDMETHODCALLTYPE DrawFrame(PictureBuffer* target, int64_t timeRt, double fps,
                                                RECT* drawnArea) = 0;

    // Slot 11. For providers whose pictures live in a coordinate frame of
    // their own (bitmap subtitles): the largest texture the segment needs,
    // the size of the frame the picture is placed in and the picture's
    // origin in it. A failure code means the provider has no geometry;
    // callers then keep the allocator's limit and the picture's own canvas.
    virtual HRESULT STDMETHODCALLTYPE GetPictureGeometry(SubtitlePosition position,
                                                         SIZE* maximumSize, SIZE* canvasSize,
                                                         POINT* canvasTopLeft) = 0;

    // Slot 12. Ends the holds in progress: a LockOwner still waiting for the
    // owner lock gives it up and answers E_FAIL, and the calling thread's
    // own holds are left. It never leaves a hold another thread took (that
    // thread's UnlockOwner does), never waits, and does not disable the
    // provider: a later LockOwner, from a new queue handed the same
    // provider, enters the owner lock as before. S_OK.
    virtual HRESULT STDMETHODCALLTYPE DetachLock() = 0;
};

// A provider holds one stream or several (a DVD subtitle file has one per
// language slot). Every getter writes its out values on every path: a
// failure leaves null strings, 0 languages and GUID_NULL, never garbage.
struct ISubtitleStreamInfo : public IPersist {
    // Slot 3 (IPersist::GetClassID): the provider class's own id;
    // E_POINTER for null.

    // Slot 4. Number of streams.
    virtual int STDMETHODCALLTYPE CountStreams() = 0;

    // Slot 5. Where a stream comes from, as a file path or name, in
    // CoTaskMemAlloc memory that the caller frees; *language (when given)
    // receives its language id. E_INVALIDARG for a bad index, E_FAIL when
    // the provider has no source text, E_OUTOFMEMORY.
    virtual HRESULT STDMETHODCALLTYPE DescribeStreamSource(int index, LPWSTR* text,
                                                           LCID* language) = 0;

    // Slots 6-7. The selected stream.
    virtual int STDMETHODCALLTYPE GetActiveStream() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActiveStream(int index) = 0;

    // Slot 8. Reads the provider's file again; E_FAIL when there is no file
    // or it cannot be read.
    virtual HRESULT STDMETHODCALLTYPE ReloadFromFile() = 0;

    // Slot 9. Display name of a stream in CoTaskMemAlloc memory, and its
    // language id when language is given. E_INVALIDARG for a bad index,
    // E_OUTOFMEMORY.
    virtual HRESULT STDMETHODCALLTYPE DescribeStream(int index, LPWSTR* name, LCID* language) = 0;

    // Slots 10-11. A per-provider flag; the controller reads true as "the
    // stream's name and count come from the graph's stream table".
    virtual bool STDMETHODCALLTYPE GetFlagOption() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFlagOption(bool value) = 0;
};

// Base of every provider: a CUnknown without an outer unknown that answers
// ISubtitleProvider and implements its lock operations over the owner lock,
// the critical section of whoever created the provider (a filter, the
// controller, a frame-server or CSRI instance). Derived providers implement
// slots 5-11 and ISubtitleStreamInfo, answering their own interfaces in
// NonDelegatingQueryInterface before handing the rest to this base.
//
// Locks: the owner lock comes before the allocator's lock and a queue's
// list lock. The provider's own lock is a leaf: it is held only for a few
// instructions inside the lock operations and never while waiting for the
// owner lock, so two renderers, a feeder and a DetachLock cannot deadlock
// through it.
class CSubtitleProvider : public CUnknown, public ISubtitleProvider {
public:
    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE LockOwner() override;
    HRESULT STDMETHODCALLTYPE UnlockOwner() override;
    HRESULT STDMETHODCALLTYPE DetachLock() override;

protected:
    // ownerLock: the creator's critical section, not owned; it must outlive
    // every use of the provider's lock operations. Null gives a provider
    // without owner lock, whose LockOwner and UnlockOwner answer E_FAIL.
    explicit CSubtitleProvider(CRITICAL_SECTION* ownerLock);
    ~CSubtitleProvider() override;

    bool HasOwnerLock() const { return m_ownerLock != nullptr; }

    // Number of LockOwner calls waiting for the owner lock now (for
    // diagnostics and tests; the answer may be stale at once).
    int WaitingLockCount();

    // Helpers for the ISubtitleStreamInfo getters of derived providers, so
    // that every path writes its out values.

    // *out = id; E_POINTER for null.
    static HRESULT CopyClassId(REFCLSID id, CLSID* out);
    // Sets each non-null out value to null and 0; call first thing in
    // DescribeStream and DescribeStreamSource.
    static void ResetStreamDescription(LPWSTR* text, LCID* language);
    // *out = a CoTaskMemAlloc copy of text (null-terminated); on failure
    // *out = null and E_OUTOFMEMORY. E_POINTER for a null out.
    static HRESULT CopyStreamText(std::wstring_view text, LPWSTR* out);

private:
    // What one thread has of the owner lock.
    struct ThreadHolds {
        DWORD threadId;
        int holds;   // LockOwner successes not yet matched by UnlockOwner
        int waiting; // LockOwner calls between reading the state and entering
    };

    ThreadHolds* FindThread(DWORD threadId);
    ThreadHolds& AddThread(DWORD threadId);
    void ForgetIdleThreads();

    CRITICAL_SECTION* const m_ownerLock; // the creator's; never changes
    CRITICAL_SECTION m_ownLock;          // leaf lock over the fields below
    uint64_t m_detachCount = 0;          // DetachLock calls so far
    std::vector<ThreadHolds> m_threads;  // threads that hold or wait
};

// Holds a provider's owner lock for a scope: LockOwner on construction,
// UnlockOwner on destruction when the lock was taken.
class COwnerLockHold {
public:
    explicit COwnerLockHold(ISubtitleProvider* provider)
        : m_provider(provider), m_held(provider && SUCCEEDED(provider->LockOwner()))
    {
    }
    ~COwnerLockHold()
    {
        if (m_held)
            m_provider->UnlockOwner();
    }
    COwnerLockHold(const COwnerLockHold&) = delete;
    COwnerLockHold& operator=(const COwnerLockHold&) = delete;

    bool Held() const { return m_held; }

private:
    ISubtitleProvider* m_provider;
    bool m_held;
};

} // namespace sl

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(sl::ISubtitleProvider, 0x1cab55a3, 0xab1e, 0x4842, 0xb5, 0xa5, 0x78, 0xd5, 0x40,
                0xc2, 0x29, 0xae)
__CRT_UUID_DECL(sl::ISubtitleStreamInfo, 0x305edd5e, 0x1c80, 0x461b, 0xaf, 0xdc, 0x5d, 0xae, 0x57,
                0xe8, 0xeb, 0xba)
#endif
