/*
 * Checks that CLockScope holds a critical section until its scope ends, by running off the end or
 * by an exception. A short-lived second thread tries the lock, and its exit code brings the answer
 * back.
 */
#include "platform/lock_scope.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Leaves at once after a successful try, since only the thread that entered a section may leave
// it.
DWORD WINAPI TryEnterOnce(void* parameter)
{
    auto* section = static_cast<CRITICAL_SECTION*>(parameter);
    if (!TryEnterCriticalSection(section))
        return 0;
    LeaveCriticalSection(section);
    return 1;
}

// Whether another thread can enter lock now (critical sections are
// recursive, so the test thread itself always could).
bool FreeForOtherThreads(CRITICAL_SECTION& lock)
{
    HANDLE thread = CreateThread(nullptr, 0, TryEnterOnce, &lock, 0, nullptr);
    if (!thread) {
        // Returning false alone would pass for "held" and satisfy the EXPECT_FALSE below.
        ADD_FAILURE() << "CreateThread failed";
        return false;
    }
    // The exit code is final only once the thread has ended.
    WaitForSingleObject(thread, INFINITE);
    DWORD entered = 0;
    GetExitCodeThread(thread, &entered);
    CloseHandle(thread);
    return entered == 1;
}

TEST(LockScope, HeldForTheScopeAndLeftOnEveryExit)
{
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    {
        sl::CLockScope hold(lock);
        EXPECT_FALSE(FreeForOtherThreads(lock));
    }
    EXPECT_TRUE(FreeForOtherThreads(lock));
    try {
        sl::CLockScope hold(lock);
        throw std::runtime_error("leaving the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(FreeForOtherThreads(lock));
    DeleteCriticalSection(&lock);
}

} // namespace
