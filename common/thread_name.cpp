#include "common/thread_name.h"

#include <windows.h>

#include "platform/wide_string.h"

namespace sl {

namespace {

// The exception code and record layout that debuggers (Visual Studio,
// WinDbg) read a thread name from.
constexpr DWORD kThreadNameException = 0x406D1388;
constexpr DWORD kThreadNameInfoType = 0x1000;

struct ThreadNameInfo {
    DWORD type;        // kThreadNameInfoType
    const char* name;
    DWORD threadId;    // -1: the calling thread
    DWORD flags;       // 0
};

// The name being raised on this thread, so that the handler takes only its
// own raise, never another thread's or a foreign one with the same code.
thread_local const char* t_raisingName = nullptr;

LONG CALLBACK AcceptOwnThreadNameRaise(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode == kThreadNameException && t_raisingName &&
        record->NumberParameters >= 2 && record->ExceptionInformation[0] == kThreadNameInfoType &&
        record->ExceptionInformation[1] == reinterpret_cast<ULONG_PTR>(t_raisingName))
        return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFunction FindSetThreadDescription()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    return reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(proc));
}

} // namespace

void RaiseThreadNameException(const char* name)
{
    if (!name)
        return;
    ThreadNameInfo info = {kThreadNameInfoType, name, static_cast<DWORD>(-1), 0};
    // Installed for this raise only: a handler left behind would point into
    // this module after it is unloaded.
    PVOID handler = AddVectoredExceptionHandler(1, AcceptOwnThreadNameRaise);
    if (!handler)
        return;
    t_raisingName = name;
    RaiseException(kThreadNameException, 0, sizeof(info) / sizeof(ULONG_PTR),
                   reinterpret_cast<const ULONG_PTR*>(&info));
    t_raisingName = nullptr;
    RemoveVectoredExceptionHandler(handler);
}

void SetCurrentThreadName(const char* name)
{
    if (!name)
        return;
    try {
        if (SetThreadDescriptionFunction setDescription = FindSetThreadDescription()) {
            std::wstring wide = CodePageToWide(name, CP_ACP);
            setDescription(GetCurrentThread(), wide.c_str());
        }
    } catch (...) {
        // Naming is a courtesy to debuggers; running out of memory for it
        // must not stop the thread.
    }
    if (IsDebuggerPresent())
        RaiseThreadNameException(name);
}

} // namespace sl
