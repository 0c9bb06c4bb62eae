// Entry point of every test executable. A crash must fail the test at once
// with the faulting place printed, not hang in Wine's debugger.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    void* address = record->ExceptionAddress;
    HMODULE module = nullptr;
    wchar_t moduleName[MAX_PATH] = L"?";
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module))
        GetModuleFileNameW(module, moduleName, MAX_PATH);
    uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module);
    fprintf(stderr, "\n*** crash: exception 0x%08lx at %ls+0x%lx\n",
            record->ExceptionCode, moduleName, static_cast<unsigned long>(offset));
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(ReportCrash);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleMock(&argc, argv);
    int result = RUN_ALL_TESTS();
    // The verdict is printed; end here rather than through ExitProcess, whose
    // module-detach round under a heavily loaded Wine has been seen to hang a
    // finished test until its time-out.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
