// COverlayFileWatcher: the thread that watches the folders of the subtitle
// files the overlay filter loaded and has the filter load them again when
// one of them is written. It idles in a wait on folder change notifications
// (no polling) and runs at the lowest priority.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

// What the watcher asks of the filter that owns it. Called on the watcher's
// thread.
class IWatchedFilesOwner {
public:
    // The full paths to watch, as they stand now.
    virtual std::vector<std::wstring> WatchedFiles() = 0;
    // While true, changes are noticed but nothing is reloaded.
    virtual bool IsWatchPausedNow() = 0;
    // Loads the watched files again (the owner then calls Wake).
    virtual void ReloadWatchedFiles() = 0;

protected:
    ~IWatchedFilesOwner() = default;
};

// A file's last-write time as one 64-bit count of 100 ns, 0 when the file
// cannot be asked (absent, no access).
uint64_t LastWriteTime(const std::wstring& path);

// The folder part of path, up to and including its last separator, with
// every '\\' turned into '/'; empty when there is none.
std::wstring WatchFolderOf(const std::wstring& path);

class COverlayFileWatcher {
public:
    // A wait takes at most MAXIMUM_WAIT_OBJECTS handles, two of which are the
    // stop and wake events: files in further folders are not watched.
    static constexpr size_t kMaxWatchedFolders = MAXIMUM_WAIT_OBJECTS - 2;
    // A changed file is opened this many times, this far apart, before the
    // watcher gives up until the next change.
    static constexpr int kOpenAttempts = 5;
    static constexpr DWORD kOpenRetryMs = 100;
    // Writers often save in several steps: the reload waits this long after
    // the change was seen.
    static constexpr DWORD kSettleMs = 500;
    // After a wait that failed, the watch is set up again this much later.
    static constexpr DWORD kRetryAfterFailureMs = 1000;

    explicit COverlayFileWatcher(IWatchedFilesOwner& owner);
    // Stops the thread.
    ~COverlayFileWatcher();
    COverlayFileWatcher(const COverlayFileWatcher&) = delete;
    COverlayFileWatcher& operator=(const COverlayFileWatcher&) = delete;

    // Makes both events, then starts the thread. S_OK, or the failure (no
    // thread runs then).
    HRESULT Start();
    // Signals the stop event and waits for the thread to end.
    void Stop();
    // The watched files changed: the watch is set up again.
    void Wake();

    // How many times the watch has been set up (for tests and diagnostics).
    long SetupCount() const { return InterlockedCompareExchange(&m_setups, 0, 0); }

private:
    static DWORD WINAPI ThreadProc(void* self);
    void Run();
    void SetUpWatch();
    void CloseNotifications();
    // False when the stop event came during the wait.
    bool WaitOrStop(DWORD ms);
    enum class ChangeOutcome { Reloaded, NothingChanged, Locked, Stopped };
    ChangeOutcome HandleChange();

    IWatchedFilesOwner& m_owner;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_wakeEvent = nullptr;
    HANDLE m_thread = nullptr;
    // Thread-only state.
    std::vector<HANDLE> m_handles; // stop, wake, then one notification per folder
    std::vector<std::wstring> m_files;
    std::vector<uint64_t> m_times;
    mutable volatile LONG m_setups = 0;
};

} // namespace sl
