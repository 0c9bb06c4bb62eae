// CLockScope: a critical section held for one C++ scope, so that every path
// out of the scope, an exception included, leaves it.
#pragma once

#include <windows.h>

namespace sl {

class CLockScope {
public:
    // Enters lock (initialised by the caller, who keeps it alive for the
    // scope); the destructor leaves it.
    explicit CLockScope(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
    ~CLockScope() { LeaveCriticalSection(&m_lock); }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

} // namespace sl
