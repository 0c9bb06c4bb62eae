// The fault filter runs on a thread whose heap may be damaged: it formats
// into fixed buffers and writes with the file API only. Everything it needs
// (the finds folder, the current input) was stored before the input ran.
#include "tools/fuzz/fuzz_findings.h"

#include <psapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "tools/fuzz/guard_allocator.h"

namespace slfuzz {

namespace {

// The pause between two passes of WatchThread. An input that starts and finishes within one pause
// is never timed; one that spins up to the 2000 ms default bound is looked at about 40 times.
constexpr DWORD kWatchIntervalMs = 50;

// State shared by the worker, the watchdog and the fault filter. StartFindWatch fills folder,
// limits and worker before the watchdog thread exists and nothing changes them later, so they need
// no lock; the fields that change with each input are atomic.
struct WatchState {
    wchar_t folder[MAX_PATH] = {}; // the target's finds folder, with a trailing '\'
    FindLimits limits;
    HANDLE worker = nullptr; // the thread that runs inputs
    // Null between inputs; RecordAndExit and WatchThread both take non-null to mean that an input
    // is running.
    std::atomic<const void*> input{nullptr};
    // Holds the last size even after the input is done, so it counts only while input is non-null.
    std::atomic<size_t> inputSize{0};
    std::atomic<uint32_t> inputSerial{0}; // bumped at every start and finish
    // Set by the first thread that records a find and not cleared again, because that thread ends
    // the process.
    std::atomic<bool> reporting{false};
};

WatchState g_watch;

// Kernel and user time together, so an input stuck in system calls counts too. FILETIME counts
// units of 100 ns, hence 10000 to the millisecond: 20,000,000 units are 2000 ms. Gives 0 when the
// times can't be read.
uint64_t ThreadCpuMs(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 10000;
}

void WriteAll(HANDLE file, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 1 MiB: 2.5
        // MiB takes two full pieces and a half one.
        const DWORD piece = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
        // Giving up when nothing was written keeps the loop from spinning on a full disk or a
        // closed handle.
        if (!WriteFile(file, bytes, piece, &written, nullptr) || written == 0)
            return;
        bytes += written;
        size -= written;
    }
}

void WriteFileNamed(const wchar_t* path, const void* data, size_t size)
{
    // CREATE_ALWAYS replaces an earlier file: the same input found again with the same kind has
    // the same hash and so the same name.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    WriteAll(file, data, size);
    CloseHandle(file);
}

// Writes the input and its report, prints the report, ends the process.
[[noreturn]] void RecordAndExit(const char* kind, const char* detail)
{
    if (g_watch.reporting.exchange(true)) {
        // Another thread is already reporting: let it finish.
        Sleep(INFINITE);
    }
    // A find may come while no input runs, for example from the memory bound. The size is then
    // taken as 0, the null pointer is not read, and an empty file named with the hash 811c9dc5 is
    // written.
    const void* input = g_watch.input.load();
    const size_t size = input ? g_watch.inputSize.load() : 0;
    const uint32_t hash = HashBytes(input, size);
    wchar_t path[MAX_PATH + 64];
    // _snwprintf and _snprintf write no terminator when the text is cut, so here and below the
    // last element is set by hand after each call.
    _snwprintf(path, MAX_PATH + 63, L"%ls%hs-%08x", g_watch.folder, kind, hash);
    path[MAX_PATH + 63] = 0;
    WriteFileNamed(path, input, size);

    char report[2048];
    _snprintf(report, sizeof(report) - 1, "find: %s (input of %u bytes, hash %08x)\r\n%s\r\n", kind,
              static_cast<unsigned>(size), hash, detail);
    report[sizeof(report) - 1] = 0;
    wchar_t reportPath[MAX_PATH + 72];
    // CollectReplayFiles skips names ending in ".txt", so the report can lie beside its input
    // without being replayed.
    _snwprintf(reportPath, MAX_PATH + 71, L"%ls.txt", path);
    reportPath[MAX_PATH + 71] = 0;
    WriteFileNamed(reportPath, report, std::strlen(report));
    char where[MAX_PATH + 64];
    _snprintf(where, sizeof(where) - 1, "input kept as %ls\r\n", path);
    where[sizeof(where) - 1] = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    WriteAll(err, report, std::strlen(report));
    WriteAll(err, where, std::strlen(where));
    // TerminateProcess runs no exit handlers and no DLL detach code, which could touch a damaged
    // heap. It doesn't flush stdio either, so the driver flushes whatever must be seen before an
    // input runs.
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);
}

// "module.exe+0x1234" for a code address.
void DescribeCodeAddress(const void* address, char* out, size_t capacity)
{
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    // The lookup takes no reference on the module, so there is none to release. An offset stays
    // comparable between runs that load the module elsewhere: 0x401234 in a module at 0x400000
    // gives +0x1234.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module) &&
        GetModuleFileNameA(module, name, MAX_PATH) != 0) {
        const char* slash = std::strrchr(name, '\\');
        _snprintf(out, capacity - 1, "%s+0x%lx", slash ? slash + 1 : name,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address) -
                                             reinterpret_cast<uintptr_t>(module)));
    } else {
        _snprintf(out, capacity - 1, "unknown module at 0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    }
    out[capacity - 1] = 0;
}

// Runs on the faulting thread, whichever it is, and blames the input that is current at that
// moment. It doesn't return to the system: RecordAndExit ends the process.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    char where[MAX_PATH + 64];
    DescribeCodeAddress(record.ExceptionAddress, where, sizeof(where));
    char detail[1024];
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        // The data address the instruction touched, as opposed to ExceptionAddress, which is the
        // instruction itself. ClassifyAddress turns it into the guard region named in the report.
        const uintptr_t data = record.ExceptionInformation[1];
        const char* access = record.ExceptionInformation[0] == 0 ? "read" : "write";
        _snprintf(detail, sizeof(detail) - 1, "access violation (%s of 0x%lx: %s) at %s (address 0x%lx)", access,
                  static_cast<unsigned long>(data), GuardRegionName(ClassifyAddress(data)), where,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.ExceptionAddress)));
    } else if (record.ExceptionCode == kBadFreeException && record.NumberParameters >= 1) {
        _snprintf(detail, sizeof(detail) - 1, "free of 0x%lx, which is no live block (a double or stray free)",
                  static_cast<unsigned long>(record.ExceptionInformation[0]));
    } else {
        _snprintf(detail, sizeof(detail) - 1, "exception 0x%08lx at %s (address 0x%lx)",
                  static_cast<unsigned long>(record.ExceptionCode), where,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.ExceptionAddress)));
    }
    detail[sizeof(detail) - 1] = 0;
    RecordAndExit("crash", detail);
}

DWORD WINAPI WatchThread(void*)
{
    uint32_t watchedSerial = 0;
    uint64_t startCpuMs = 0;
    ULONGLONG startTick = 0;
    for (;;) {
        Sleep(kWatchIntervalMs);
        PROCESS_MEMORY_COUNTERS_EX memory = {};
        memory.cb = sizeof(memory);
        // Checked before the test for a running input, so memory that grows between inputs or
        // while seeds load is caught as well.
        if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                 sizeof(memory)) &&
            memory.PrivateUsage > g_watch.limits.processBytes) {
            char detail[128];
            _snprintf(detail, sizeof(detail) - 1, "process memory %lu MiB passed the bound",
                      static_cast<unsigned long>(memory.PrivateUsage >> 20));
            detail[sizeof(detail) - 1] = 0;
            RecordAndExit("memory", detail);
        }
        const uint32_t serial = g_watch.inputSerial.load();
        // Remembering the serial while idle makes the next start stand out: idle at serial 2, the
        // next input raises it to 3 and the branch below restarts the clocks.
        if (!g_watch.input.load()) {
            watchedSerial = serial;
            continue;
        }
        // The serial, not the pointer, tells inputs apart, since the driver reuses one buffer and
        // two inputs may share an address.
        if (serial != watchedSerial) {
            watchedSerial = serial;
            startCpuMs = ThreadCpuMs(g_watch.worker);
            startTick = GetTickCount64();
            continue;
        }
        // Both times count from the pass that first saw this input, not from InputStarted, so an
        // input gets roughly one interval more than its bound.
        const uint64_t cpuMs = ThreadCpuMs(g_watch.worker) - startCpuMs;
        const uint64_t wallMs = GetTickCount64() - startTick;
        if (cpuMs > g_watch.limits.inputCpuMs || wallMs > g_watch.limits.inputWallMs) {
            char detail[160];
            _snprintf(detail, sizeof(detail) - 1, "input still running after %lu ms of processor time, %lu ms "
                      "of wall time", static_cast<unsigned long>(cpuMs), static_cast<unsigned long>(wallMs));
            detail[sizeof(detail) - 1] = 0;
            RecordAndExit("hang", detail);
        }
    }
}

} // namespace

// Each step is reduced modulo 2^32 by the unsigned type. For size 0 data is not read and may be
// null; the result is then the start value, 0x811c9dc5.
uint32_t HashBytes(const void* data, size_t size)
{
    uint32_t hash = 2166136261u;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Call it once, on the thread that will run the inputs, before the first InputStarted: the
// processor time is measured on the calling thread.
void StartFindWatch(const std::string& target, const std::wstring& findsFolder, const FindLimits& limits)
{
    std::wstring folder = findsFolder;
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    folder += std::wstring(target.begin(), target.end());
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    folder += L'\\';
    // At most MAX_PATH - 1 characters are copied, so the last element keeps the zero of its
    // initialiser and the text stays terminated.
    wcsncpy(g_watch.folder, folder.c_str(), MAX_PATH - 1);
    g_watch.limits = limits;
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it. Without a real
    // handle the watchdog would measure its own processor time.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_watch.worker, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetUnhandledExceptionFilter(OnUnhandledException);
    // Started last, because the thread reads the folder, limits and worker handle set above.
    // Closing its handle doesn't stop it; it runs until the process ends.
    HANDLE watch = CreateThread(nullptr, 0, WatchThread, nullptr, 0, nullptr);
    if (watch)
        CloseHandle(watch);
}

void InputStarted(const void* data, size_t size)
{
    // The size goes in before the pointer, so a thread that sees the new pointer also finds its
    // size. Null data is replaced by an empty string, because a null pointer here means that no
    // input runs.
    g_watch.inputSize.store(size);
    g_watch.input.store(data ? data : "");
    g_watch.inputSerial.fetch_add(1);
}

void InputFinished()
{
    g_watch.input.store(nullptr);
    g_watch.inputSerial.fetch_add(1);
}

// The text of detail stays valid while it is used, as RecordAndExit doesn't return to the caller
// that owns it.
void ReportFind(const char* kind, const std::string& detail) { RecordAndExit(kind, detail.c_str()); }

} // namespace slfuzz
