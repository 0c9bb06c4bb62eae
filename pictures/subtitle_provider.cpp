/*
 * Lends the owner's critical section to callers and records, per thread, how many holds it has and
 * how many calls are waiting. LockOwner turns a wait into a hold, UnlockOwner gives back one
 * recorded hold, and DetachLock gives back the calling thread's holds and makes waiting calls
 * fail. The records and the detach count are shared under the own lock, which is held only briefly
 * and never while waiting for the owner lock. Static helpers fill in class ids and stream
 * descriptions.
 */
#include "pictures/subtitle_provider.h"

#include "platform/hresult_error.h"
#include "platform/out_argument.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// Scoped hold of the provider's own (leaf) lock.
class COwnLockScope {
public:
    explicit COwnLockScope(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
    ~COwnLockScope() { LeaveCriticalSection(&m_lock); }
    COwnLockScope(const COwnLockScope&) = delete;
    COwnLockScope& operator=(const COwnLockScope&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

} // namespace

CSubtitleProvider::CSubtitleProvider(CRITICAL_SECTION* ownerLock)
    : CUnknown(nullptr), m_ownerLock(ownerLock)
{
    InitializeCriticalSection(&m_ownLock);
}

// Only the own lock is deleted; the owner lock was passed in and is not touched here.
CSubtitleProvider::~CSubtitleProvider() { DeleteCriticalSection(&m_ownLock); }

HRESULT STDMETHODCALLTYPE CSubtitleProvider::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_ISubtitleProvider))
        return GetInterface(static_cast<ISubtitleProvider*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// The own lock is left before the owner lock is entered: holding it while
// waiting would deadlock against a thread that owns the owner lock and needs
// the own lock to leave it. A detach that happens while this thread waits
// is seen afterwards through the detach count, and the lock it then got is
// given back by this thread, its owner.
HRESULT STDMETHODCALLTYPE CSubtitleProvider::LockOwner()
{
    return GuardHResult([&]() -> HRESULT {
        if (!m_ownerLock)
            return E_FAIL;
        const DWORD threadId = GetCurrentThreadId();
        uint64_t detachCountBefore;
        {
            COwnLockScope own(m_ownLock);
            detachCountBefore = m_detachCount;
            // The record is made before the owner lock is entered, so if growing the list throws,
            // no owner lock is left held.
            ++AddThread(threadId).waiting;
        }

        EnterCriticalSection(m_ownerLock);

        bool detached;
        {
            COwnLockScope own(m_ownLock);
            // Looked up again because other threads may have changed the vector during the wait.
            // The record must still exist: its waiting count is above 0, which keeps
            // ForgetIdleThreads from removing it.
            ThreadHolds* thread = FindThread(threadId);
            --thread->waiting;
            // Any detach during the wait changes the count, say from 4 to 5. Only calls already
            // waiting are affected; a later LockOwner starts from the new count.
            detached = m_detachCount != detachCountBefore;
            if (!detached)
                ++thread->holds;
            ForgetIdleThreads();
        }
        if (detached) {
            LeaveCriticalSection(m_ownerLock);
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CSubtitleProvider::UnlockOwner()
{
    return GuardHResult([&]() -> HRESULT {
        if (!m_ownerLock)
            return E_FAIL;
        {
            COwnLockScope own(m_ownLock);
            ThreadHolds* thread = FindThread(GetCurrentThreadId());
            // Refuses a thread without a recorded hold, including one whose holds DetachLock has
            // already given back. Leaving a critical section the thread does not own would corrupt
            // its state.
            if (!thread || thread->holds == 0)
                return E_FAIL;
            --thread->holds;
            ForgetIdleThreads();
        }
        LeaveCriticalSection(m_ownerLock);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CSubtitleProvider::DetachLock()
{
    return GuardHResult([&]() -> HRESULT {
        if (!m_ownerLock)
            return S_OK;
        int ownHolds = 0;
        {
            COwnLockScope own(m_ownLock);
            ++m_detachCount;
            if (ThreadHolds* thread = FindThread(GetCurrentThreadId())) {
                // Taken over and zeroed under the own lock, then given back after it is released.
                // A thread that locked three times leaves three times. Other threads keep their
                // holds and end them through UnlockOwner.
                ownHolds = thread->holds;
                thread->holds = 0;
            }
            ForgetIdleThreads();
        }
        // Only this thread's own holds: a critical section can be left only
        // by the thread that entered it.
        for (int i = 0; i < ownHolds; ++i)
            LeaveCriticalSection(m_ownerLock);
        return S_OK;
    });
}

int CSubtitleProvider::WaitingLockCount()
{
    // A call counts as waiting from before it enters the owner lock until it has updated its
    // record, even if the lock was free.
    COwnLockScope own(m_ownLock);
    int waiting = 0;
    for (const ThreadHolds& thread : m_threads)
        waiting += thread.waiting;
    return waiting;
}

CSubtitleProvider::ThreadHolds* CSubtitleProvider::FindThread(DWORD threadId)
{
    // Callers hold the own lock. The pointer is good only until the vector grows or is pruned.
    for (ThreadHolds& thread : m_threads) {
        if (thread.threadId == threadId)
            return &thread;
    }
    return nullptr;
}

CSubtitleProvider::ThreadHolds& CSubtitleProvider::AddThread(DWORD threadId)
{
    if (ThreadHolds* thread = FindThread(threadId))
        return *thread;
    m_threads.push_back(ThreadHolds{threadId, 0, 0});
    return m_threads.back();
}

void CSubtitleProvider::ForgetIdleThreads()
{
    // Erasing moves records, so callers do this last, when they no longer use a ThreadHolds
    // pointer.
    m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(),
                                   [](const ThreadHolds& thread) {
                                       return thread.holds == 0 && thread.waiting == 0;
                                   }),
                    m_threads.end());
}

HRESULT CSubtitleProvider::CopyClassId(REFCLSID id, CLSID* out)
{
    return SetOut(out, id);
}

void CSubtitleProvider::ResetStreamDescription(LPWSTR* text, LCID* language)
{
    if (text)
        *text = nullptr;
    if (language)
        *language = 0;
}

HRESULT CSubtitleProvider::CopyStreamText(std::wstring_view text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // Catches a wrapped size. With 32-bit sizes and 2-byte characters, 0x7FFFFFFF characters would
    // need 0x100000000 bytes, which wraps to 0; the copy below would then overrun the block.
    if (bytes / sizeof(wchar_t) <= text.size())
        return E_OUTOFMEMORY;
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    // The view need not end in a terminator, so one is added. Empty text still yields an allocated
    // string, which the caller frees with CoTaskMemFree.
    copy[text.size()] = L'\0';
    *out = copy;
    return S_OK;
}

} // namespace sl
