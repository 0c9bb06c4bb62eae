// CAMThread: a worker thread with a one-slot request/reply channel. The
// owner posts a request with CallWorker and waits for the worker's Reply;
// the worker's ThreadProc takes requests with GetRequest or polls with
// CheckRequest (or waits on RequestEvent among its own handles).
#pragma once

#include <windows.h>

namespace sl {

class CAMThread {
public:
    CAMThread();
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the worker; false when it already runs or cannot be started.
    bool Create();
    // Posts request and waits for the worker's reply, which it returns;
    // E_FAIL when no worker runs. One caller at a time.
    DWORD CallWorker(DWORD request);
    // Waits for the worker to end and lets its handle go. The owner first
    // asks it to stop (typically CallWorker with its stop request).
    void Close();
    bool ThreadExists() const { return m_thread != nullptr; }
    HANDLE ThreadHandle() const { return m_thread; }

    // Worker side: waits for the next request.
    DWORD GetRequest();
    // Worker side: takes a pending request without waiting, if any.
    bool CheckRequest(DWORD* request);
    // Worker side: answers the request taken.
    void Reply(DWORD result);
    // Signalled while a request waits (auto-reset: one waiter takes it).
    HANDLE RequestEvent() const { return m_requestEvent; }

protected:
    // The worker's body; its result becomes the thread's exit code.
    // Exceptions are caught around it.
    virtual DWORD ThreadProc() = 0;

private:
    static DWORD WINAPI ThreadStart(void* self);

    HANDLE m_thread = nullptr;
    HANDLE m_requestEvent;
    HANDLE m_replyEvent;
    DWORD m_request = 0;
    DWORD m_reply = 0;
    CRITICAL_SECTION m_callLock;   // one CallWorker at a time
    CRITICAL_SECTION m_threadLock; // guards m_thread in Create and Close
};

} // namespace sl
