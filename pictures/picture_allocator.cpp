/*
 * Hands out pictures stamped with a content size and a video rectangle, made through the
 * back-end's CreatePicture, and keeps one staging picture for reuse. Two locks split the state:
 * m_lock covers the staging picture and a whole rendering round, m_stateLock the sizes, the
 * rectangle and the limit. Lock records the holding thread, and that record decides whether a
 * caller gets the applied limit or the owner's size. The outermost Unlock ends the limit before it
 * clears the record.
 */
#include "pictures/picture_allocator.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

namespace sl {

CPictureAllocator::CPictureAllocator(bool usesStaging, bool powerOfTwo, int width, int height)
    : CUnknown(nullptr),
      m_usesStaging(usesStaging),
      m_powerOfTwo(powerOfTwo),
      m_initialSize{width, height},
      m_currentSize{width, height},
      m_currentVideoRect{0, 0, width, height}
{
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_stateLock);
}

CPictureAllocator::~CPictureAllocator()
{
    if (m_staging)
        m_staging->Release();
    DeleteCriticalSection(&m_stateLock);
    DeleteCriticalSection(&m_lock);
}

HRESULT STDMETHODCALLTYPE CPictureAllocator::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IPictureAllocator))
        return GetInterface(static_cast<IPictureAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE CPictureAllocator::SetCurrentSize(int width, int height)
{
    CLockScope hold(m_stateLock);
    m_currentSize = {width, height};
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureAllocator::SetCurrentVideoRect(RECT videoRect)
{
    CLockScope hold(m_stateLock);
    m_currentVideoRect = videoRect;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureAllocator::GetStagingPicture(ISubtitlePicture** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return GuardHResult([&]() -> HRESULT {
        // The staging picture belongs to whoever holds the lock; taking it
        // here keeps creation and SetDevice's release apart even for a
        // caller that forgot to.
        CLockScope hold(m_lock);
        if (!m_staging) {
            ISubtitlePicture* created = nullptr;
            // On failure m_staging stays null, so the next request tries again.
            if (!CreatePicture(true, &created) || !created)
                return E_OUTOFMEMORY;
            m_staging = created;
        }
        // The scope above enters m_lock without recording a holder, so a caller that skipped Lock
        // gets the owner's size here.
        const SIZE size = SizeForCaller();
        RECT videoRect;
        {
            CLockScope state(m_stateLock);
            videoRect = m_currentVideoRect;
        }
        HRESULT hr = m_staging->SetContentSize(size.cx, size.cy, videoRect);
        if (FAILED(hr))
            return hr;
        // This reference is the caller's; m_staging keeps its own, so SetDevice can drop the
        // staging picture while a caller still uses it.
        m_staging->AddRef();
        *out = m_staging;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CPictureAllocator::AllocatePicture(ISubtitlePicture** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return GuardHResult([&]() -> HRESULT {
        ISubtitlePicture* created = nullptr;
        if (!CreatePicture(false, &created) || !created)
            return E_OUTOFMEMORY;
        const SIZE size = SizeForCaller();
        RECT videoRect;
        {
            CLockScope state(m_stateLock);
            videoRect = m_currentVideoRect;
        }
        HRESULT hr = created->SetContentSize(size.cx, size.cy, videoRect);
        if (FAILED(hr)) {
            created->Release();
            return hr;
        }
        *out = created;
        return S_OK;
    });
}

bool STDMETHODCALLTYPE CPictureAllocator::UsesStagingPicture() { return m_usesStaging; }

HRESULT STDMETHODCALLTYPE CPictureAllocator::Lock()
{
    EnterCriticalSection(&m_lock);
    // The depth needs no atomic because it changes only inside m_lock. Two nested Lock calls take
    // it 0, 1, 2; the first Unlock leaves 1 and the limit in force, the second reaches 0 and ends
    // it.
    if (m_holdDepth++ == 0)
        m_holderThread.store(GetCurrentThreadId());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureAllocator::Unlock()
{
    // Leaving a critical section the thread does not own corrupts it.
    if (!CallerHoldsLock())
        return E_FAIL;
    if (--m_holdDepth == 0) {
        bool limitEnded = false;
        {
            CLockScope state(m_stateLock);
            limitEnded = m_limitApplied;
            m_limitApplied = false;
        }
        // Runs outside m_stateLock, so the hook may call methods that take that lock or m_lock
        // again.
        if (limitEnded)
            GuardHResult([&] { OnTextureLimitEnded(); });
        // Cleared while m_lock is still owned; after leaving, this store could erase the id of the
        // next holder.
        m_holderThread.store(0);
    }
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureAllocator::SetDevice(IUnknown* device)
{
    ISubtitlePicture* staging = nullptr;
    {
        // The pointer is detached under the lock and released after this scope.
        CLockScope hold(m_lock);
        staging = m_staging;
        m_staging = nullptr;
    }
    if (staging)
        staging->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureAllocator::SetTextureLimit(int width, int height) { return S_OK; }

HRESULT CPictureAllocator::ApplyTextureLimit(int width, int height)
{
    if (!CallerHoldsLock())
        return E_UNEXPECTED;
    CLockScope state(m_stateLock);
    m_appliedLimit = {width, height};
    m_limitApplied = true;
    return S_OK;
}

SIZE CPictureAllocator::TextureLimit()
{
    const bool holder = CallerHoldsLock();
    CLockScope state(m_stateLock);
    return holder && m_limitApplied ? m_appliedLimit : m_initialSize;
}

// Example: built with 1024 x 768 and then set to 1920 x 1080, this gives 1920 x 1080 while
// TextureLimit gives 1024 x 768; after ApplyTextureLimit(720, 576) both give the holder 720 x 576.
SIZE CPictureAllocator::SizeForCaller()
{
    const bool holder = CallerHoldsLock();
    CLockScope state(m_stateLock);
    return holder && m_limitApplied ? m_appliedLimit : m_currentSize;
}

bool CPictureAllocator::CallerHoldsLock() const
{
    // Reliable without a lock: a thread's id is stored and cleared only by that thread, so changes
    // made by others cannot alter the answer.
    return m_holderThread.load() == GetCurrentThreadId();
}

} // namespace sl
