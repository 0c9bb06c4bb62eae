#include "common/thread_name.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

GetThreadDescriptionFunction FindGetThreadDescription()
{
    FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
    return reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(proc));
}

TEST(ThreadName, NamesTheCallingThread)
{
    GetThreadDescriptionFunction getDescription = FindGetThreadDescription();
    if (!getDescription)
        GTEST_SKIP() << "this system has no thread descriptions";
    std::wstring seen;
    std::thread worker([&] {
        sl::SetCurrentThreadName("Sublayer render-ahead");
        PWSTR text = nullptr;
        if (SUCCEEDED(getDescription(GetCurrentThread(), &text)) && text) {
            seen = text;
            LocalFree(text);
        }
    });
    worker.join();
    EXPECT_EQ(seen, L"Sublayer render-ahead");
    sl::SetCurrentThreadName(nullptr); // nothing happens
}

std::atomic<int> g_foreignSeen{0};
const char g_foreignName[] = "not ours";

LONG CALLBACK CatchForeignNameRaise(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode == 0x406D1388 && record->NumberParameters >= 2 &&
        record->ExceptionInformation[1] == reinterpret_cast<ULONG_PTR>(g_foreignName)) {
        ++g_foreignSeen;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Without a debugger the naming exception would end the process unless
// handled: the raise swallows its own exception, and only its own, even
// while other threads raise the same code.
TEST(ThreadName, TheNamingRaiseTakesOnlyItsOwnException)
{
    sl::RaiseThreadNameException("Sublayer present");
    sl::RaiseThreadNameException(nullptr);

    // In front of the runtime's own handler (the posix-thread runtime swallows
    // every naming exception); the raise puts its handler in front of this.
    PVOID catcher = AddVectoredExceptionHandler(1, CatchForeignNameRaise);
    ASSERT_NE(catcher, nullptr);
    std::atomic<bool> stop{false};
    std::thread namer([&] {
        while (!stop)
            sl::RaiseThreadNameException("Sublayer mixer");
    });
    constexpr int kForeignRaises = 2000;
    for (int i = 0; i < kForeignRaises; ++i) {
        ULONG_PTR info[4] = {0x1000, reinterpret_cast<ULONG_PTR>(g_foreignName), static_cast<ULONG_PTR>(-1), 0};
        RaiseException(0x406D1388, 0, 4, info);
    }
    stop = true;
    namer.join();
    RemoveVectoredExceptionHandler(catcher);
    EXPECT_EQ(g_foreignSeen.load(), kForeignRaises);
}

} // namespace
