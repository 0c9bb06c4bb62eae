// IPictureAllocator: hands out subtitle pictures of one back-end (system
// memory, Direct3D 9 textures, DirectDraw 7 surfaces) at the size the
// current video needs. Whoever draws subtitles owns one allocator and shares
// it between its picture queues. Back-ends whose pictures the processor can
// only write through a lockable copy keep one staging picture: providers
// draw into it and the result is copied into a picture allocated for
// keeping.
//
// This is a binary contract: the function-table order below is fixed and
// every implementation keeps it (slots 0-2 are those of IUnknown).
//
// CPictureAllocator is the base every back-end derives from.
//
// Sizes and the texture limit. The owner sets the content size of new
// pictures with SetCurrentSize (the window or frame size). A provider with a
// coordinate frame of its own (bitmap subtitles) needs pictures of its
// segment's size instead; its queue passes that through SetTextureLimit.
// Several tracks share one allocator, so a limit must not become the size a
// later track (a text track, which has no geometry) renders at: a limit set
// while the calling thread holds the allocator lock is seen only by that
// thread and only until its outermost Unlock, which restores the owner's
// size. Queues therefore call SetTextureLimit, GetStagingPicture and
// AllocatePicture for one rendering inside one Lock/Unlock.
#pragma once

#include "pictures/picture_interfaces.h"
#include "platform/com_object.h"

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace sl {

// {F8FA8A55-A956-4C55-95BF-2CEB03C97B87}
inline constexpr IID IID_IPictureAllocator = {
    0xf8fa8a55, 0xa956, 0x4c55, {0x95, 0xbf, 0x2c, 0xeb, 0x03, 0xc9, 0x7b, 0x87}};

struct IPictureAllocator : public IUnknown {
    // Slot 3. The content size given to every picture handed out from now on
    // (the owner's size; see the note above on texture limits). S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetCurrentSize(int width, int height) = 0;

    // Slot 4. The video rectangle given to every picture handed out. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetCurrentVideoRect(RECT videoRect) = 0;

    // Slot 5. The one staging picture, created on first request, with the
    // current size and video rectangle applied again on every call; *out
    // gets one added reference. Use it only while holding the allocator
    // lock: all queues of the allocator share it. E_POINTER for null,
    // E_OUTOFMEMORY when it cannot be created (then *out is null).
    virtual HRESULT STDMETHODCALLTYPE GetStagingPicture(ISubtitlePicture** out) = 0;

    // Slot 6. A new picture of the current size and video rectangle; the
    // caller owns the one reference. E_POINTER for null, E_OUTOFMEMORY when
    // the back-end cannot make one (then *out is null).
    virtual HRESULT STDMETHODCALLTYPE AllocatePicture(ISubtitlePicture** out) = 0;

    // Slot 7. True when providers must draw into the staging picture and the
    // result be copied into an allocated one; fixed at construction.
    virtual bool STDMETHODCALLTYPE UsesStagingPicture() = 0;

    // Slots 8-9. The allocator lock (re-entrant), held by a renderer for a
    // whole rendering round, after the provider's owner lock and before a
    // queue's list lock, and by whoever changes the device while queues may
    // render. S_OK; Unlock answers E_FAIL, touching nothing, when the
    // calling thread does not hold the lock.
    virtual HRESULT STDMETHODCALLTYPE Lock() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;

    // Slot 10. The back-end's device changed: the back-end takes the new
    // device (the memory back-end has none) and the staging picture is
    // dropped, so the next GetStagingPicture makes a new one. Takes the
    // allocator lock, so it waits for a rendering round in progress.
    virtual HRESULT STDMETHODCALLTYPE SetDevice(IUnknown* device) = 0;

    // Slot 11. The largest picture the provider needs for the segment about
    // to be rendered. Back-ends that size their textures by it (Direct3D 9)
    // apply it for the calling thread's current hold of the allocator lock
    // only; the memory and DirectDraw 7 back-ends ignore it. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetTextureLimit(int width, int height) = 0;
};

// The shared half of every back-end: sizes, the staging picture and the
// lock. Back-ends implement CreatePicture and, where their table says so,
// SetDevice and SetTextureLimit.
class CPictureAllocator : public CUnknown, public IPictureAllocator {
public:
    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE SetCurrentSize(int width, int height) override;
    HRESULT STDMETHODCALLTYPE SetCurrentVideoRect(RECT videoRect) override;
    HRESULT STDMETHODCALLTYPE GetStagingPicture(ISubtitlePicture** out) override;
    HRESULT STDMETHODCALLTYPE AllocatePicture(ISubtitlePicture** out) override;
    bool STDMETHODCALLTYPE UsesStagingPicture() override;
    HRESULT STDMETHODCALLTYPE Lock() override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    // Base behaviour: releases the staging picture (under the allocator
    // lock). Back-ends take their new device first, then call this.
    HRESULT STDMETHODCALLTYPE SetDevice(IUnknown* device) override;
    // Base behaviour: nothing changes. S_OK.
    HRESULT STDMETHODCALLTYPE SetTextureLimit(int width, int height) override;

protected:
    // usesStaging and powerOfTwo are fixed for the allocator's life; width
    // and height seed the current size, the video rectangle (0, 0, width,
    // height) and the texture limit outside any applied limit.
    CPictureAllocator(bool usesStaging, bool powerOfTwo, int width, int height);
    ~CPictureAllocator() override;

    // Makes a new picture of the back-end with one reference for the caller
    // into *out, the staging one when staging is true. Returns false (with
    // *out null) when it cannot. Called with the allocator lock held for the
    // staging picture, and possibly without it for kept pictures.
    virtual bool CreatePicture(bool staging, ISubtitlePicture** out) = 0;

    // Called at the outermost Unlock of a hold during which a texture limit
    // was applied, with the lock still held and the limit already gone:
    // back-ends that keep textures of the limit size drop them here (the
    // staging picture among them: CPictureAllocator::SetDevice releases it).
    virtual void OnTextureLimitEnded() {}

    // For back-ends that size textures by the limit: makes (width, height)
    // the texture limit and the current size seen by the calling thread
    // until its outermost Unlock. E_UNEXPECTED, applying nothing, when the
    // calling thread does not hold the allocator lock.
    HRESULT ApplyTextureLimit(int width, int height);

    // The texture limit for the calling thread: the one it applied in its
    // current hold, else the constructor's width and height.
    SIZE TextureLimit();

    bool UsesPowerOfTwo() const { return m_powerOfTwo; }

private:
    // The content size for pictures handed out to the calling thread.
    SIZE SizeForCaller();
    bool CallerHoldsLock() const;

    const bool m_usesStaging;
    const bool m_powerOfTwo;
    const SIZE m_initialSize;

    // Lock order: provider owner lock, then m_lock, then a queue's list
    // lock. m_stateLock is a leaf: held for a few instructions only, never
    // while waiting for anything, so owners can set sizes while a round
    // renders.
    CRITICAL_SECTION m_lock;
    std::atomic<DWORD> m_holderThread{0}; // thread holding m_lock, 0 when none
    int m_holdDepth = 0;                  // nesting of that thread's Lock calls
    ISubtitlePicture* m_staging = nullptr; // owned; guarded by m_lock

    CRITICAL_SECTION m_stateLock;
    SIZE m_currentSize;         // the owner's size
    RECT m_currentVideoRect;
    bool m_limitApplied = false; // a limit is in force for m_holderThread
    SIZE m_appliedLimit = {};
};

// Holds an allocator's lock for a scope: Lock on construction, Unlock on
// destruction when the lock was taken.
class CAllocatorLockHold {
public:
    explicit CAllocatorLockHold(IPictureAllocator* allocator)
        : m_allocator(allocator), m_held(allocator && SUCCEEDED(allocator->Lock()))
    {
    }
    ~CAllocatorLockHold()
    {
        if (m_held)
            m_allocator->Unlock();
    }
    CAllocatorLockHold(const CAllocatorLockHold&) = delete;
    CAllocatorLockHold& operator=(const CAllocatorLockHold&) = delete;

    bool Held() const { return m_held; }

private:
    IPictureAllocator* m_allocator;
    bool m_held;
};

} // namespace sl

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(sl::IPictureAllocator, 0xf8fa8a55, 0xa956, 0x4c55, 0x95, 0xbf, 0x2c, 0xeb, 0x03,
                0xc9, 0x7b, 0x87)
#endif
