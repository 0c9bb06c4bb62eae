/*
 * Passes one DWORD request at a time to a worker thread and one DWORD back, using a shared slot
 * and an auto-reset event for each direction. Callers queue on one lock, while starting and
 * closing the thread use another.
 */
#include "platform/dshow/worker_thread.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <new>

namespace sl {

CAMThread::CAMThread()
    : m_requestEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_replyEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    InitializeCriticalSection(&m_callLock);
    InitializeCriticalSection(&m_threadLock);
    // The destructor does not run when a constructor throws, so what was made is undone here.
    if (!m_requestEvent || !m_replyEvent) {
        if (m_requestEvent)
            CloseHandle(m_requestEvent);
        if (m_replyEvent)
            CloseHandle(m_replyEvent);
        DeleteCriticalSection(&m_callLock);
        DeleteCriticalSection(&m_threadLock);
        throw std::bad_alloc();
    }
}

CAMThread::~CAMThread()
{
    // This only waits. The derived part is already destroyed, so the worker must have left
    // ThreadProc before.
    Close();
    CloseHandle(m_requestEvent);
    CloseHandle(m_replyEvent);
    DeleteCriticalSection(&m_callLock);
    DeleteCriticalSection(&m_threadLock);
}

DWORD WINAPI CAMThread::ThreadStart(void* self)
{
    return GuardValue<DWORD>(static_cast<DWORD>(E_FAIL),
                             [&] { return static_cast<CAMThread*>(self)->ThreadProc(); });
}

bool CAMThread::Create()
{
    CLockScope lock(m_threadLock);
    if (m_thread)
        return false;
    DWORD id = 0;
    m_thread = CreateThread(nullptr, 0, ThreadStart, this, 0, &id);
    return m_thread != nullptr;
}

DWORD CAMThread::CallWorker(DWORD request)
{
    CLockScope lock(m_callLock);
    if (!ThreadExists())
        return static_cast<DWORD>(E_FAIL);
    m_request = request;
    SetEvent(m_requestEvent);
    // A worker that ends without replying must not leave the caller waiting.
    HANDLE waits[2] = {m_replyEvent, m_thread};
    // If both handles are signalled the lower index wins, so a reply sent just before the worker
    // exits still counts.
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0) {
        // Withdraws a request nobody took, so a later worker does not find it.
        ResetEvent(m_requestEvent);
        return static_cast<DWORD>(E_FAIL);
    }
    return m_reply;
}

void CAMThread::Close()
{
    CLockScope lock(m_threadLock);
    if (!m_thread)
        return;
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

DWORD CAMThread::GetRequest()
{
    WaitForSingleObject(m_requestEvent, INFINITE);
    return m_request;
}

bool CAMThread::CheckRequest(DWORD* request)
{
    // A successful wait resets the event, so the request is taken even when the pointer is null.
    if (WaitForSingleObject(m_requestEvent, 0) != WAIT_OBJECT_0)
        return false;
    if (request)
        *request = m_request;
    return true;
}

void CAMThread::Reply(DWORD result)
{
    m_reply = result;
    SetEvent(m_replyEvent);
}

} // namespace sl
