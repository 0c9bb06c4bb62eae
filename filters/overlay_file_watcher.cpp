/*
 * Runs a background thread that sleeps until a watched folder reports a write, then checks by
 * last-write time whether one of the listed files really changed. A change is reloaded through the
 * owner once the file can be opened and a settling pause has passed. The owner supplies the file
 * list, can pause reloading, and calls Wake when the list changes. Handles, files and recorded
 * times belong to the thread; other threads reach it through the stop and wake events.
 */
#include "filters/overlay_file_watcher.h"

#include "platform/hresult_error.h"
#include "subtitles/subtitle_file_search.h"

#include <algorithm>

namespace sl {

uint64_t LastWriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    // All 64 bits: two writes within one second must still differ.
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

std::wstring WatchFolderOf(const std::wstring& path)
{
    std::wstring folder = path;
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    size_t slash = folder.rfind(L'/');
    if (slash == std::wstring::npos)
        return {};
    // The separator is kept, so a file in a drive's root gives "C:/" and not "C:", which would
    // mean the current folder on that drive. "C:\Subs\a.srt" gives "C:/Subs/".
    folder.resize(slash + 1);
    return folder;
}

namespace {

bool CanOpenForReading(const std::wstring& path)
{
    // Sharing is limited to reading, so the open fails while another program still has the file
    // open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

COverlayFileWatcher::COverlayFileWatcher(IWatchedFilesOwner& owner) : m_owner(owner) {}

COverlayFileWatcher::~COverlayFileWatcher()
{
    // The thread waits on both events, so it has to end before they are closed.
    Stop();
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    if (m_wakeEvent)
        CloseHandle(m_wakeEvent);
}

HRESULT COverlayFileWatcher::Start()
{
    if (m_thread)
        return S_FALSE;
    // Both events exist before the thread that waits on them runs.
    if (!m_stopEvent)
        m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The wake event resets itself when a wait consumes it. The stop event is manual-reset and
    // stays signaled, so whichever wait the thread reaches next will see it.
    if (!m_wakeEvent)
        m_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_stopEvent || !m_wakeEvent)
        return HRESULT_FROM_WIN32(GetLastError());
    // After an earlier Stop the event is still signaled, and a new thread would end at its first
    // wait.
    ResetEvent(m_stopEvent);
    m_thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_thread ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

void COverlayFileWatcher::Stop()
{
    if (!m_thread)
        return;
    SetEvent(m_stopEvent);
    // The wait has no time limit, so Stop must not be called on the watcher's own thread, which
    // includes the owner's callbacks, nor while holding a lock those callbacks need.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

void COverlayFileWatcher::Wake()
{
    if (m_wakeEvent)
        SetEvent(m_wakeEvent);
}

DWORD WINAPI COverlayFileWatcher::ThreadProc(void* self)
{
    auto* watcher = static_cast<COverlayFileWatcher*>(self);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    for (;;) {
        try {
            watcher->Run();
            break;
        } catch (...) {
            // A failure while setting up or reloading (out of memory) must not
            // end the watch for good: start over after a pause.
            if (!watcher->WaitOrStop(kRetryAfterFailureMs))
                break;
        }
    }
    watcher->CloseNotifications();
    return 0;
}

void COverlayFileWatcher::CloseNotifications()
{
    // The first two handles are the stop and wake events, which the destructor closes, so the loop
    // starts at 2.
    for (size_t i = 2; i < m_handles.size(); ++i)
        FindCloseChangeNotification(m_handles[i]);
    m_handles.clear();
}

bool COverlayFileWatcher::WaitOrStop(DWORD ms) { return WaitForSingleObject(m_stopEvent, ms) == WAIT_TIMEOUT; }

void COverlayFileWatcher::SetUpWatch()
{
    CloseNotifications();
    // When several handles are signaled, the wait reports the lowest index, so a stop wins over a
    // wake, and both win over folder changes.
    m_handles = {m_stopEvent, m_wakeEvent};
    m_files = m_owner.WatchedFiles();
    m_times.clear();
    std::vector<std::wstring> folders;
    for (const std::wstring& file : m_files) {
        // Recorded before the folder checks can skip the file, so m_times and m_files keep
        // matching indexes. A file whose folder is not watched is still compared when another
        // folder reports a change.
        m_times.push_back(LastWriteTime(file));
        std::wstring folder = WatchFolderOf(file);
        if (folder.empty() || folders.size() >= kMaxWatchedFolders)
            continue;
        bool known = std::any_of(folders.begin(), folders.end(), [&](const std::wstring& f) {
            return CompareFileNamesNoCase(f, folder) == 0;
        });
        if (known)
            continue;
        // The folder is listed before it is opened, so one that cannot be watched is not tried
        // again for each of its files.
        folders.push_back(folder);
        HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
        if (change != INVALID_HANDLE_VALUE && change != nullptr)
            m_handles.push_back(change);
    }
    InterlockedIncrement(&m_setups);
}

COverlayFileWatcher::ChangeOutcome COverlayFileWatcher::HandleChange()
{
    // The first pass waits until changed files can be opened: up to five tries with 100 ms after
    // each failure, about half a second per file. A deleted file has time 0, so it counts as
    // changed and ends as Locked.
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (LastWriteTime(m_files[i]) == m_times[i])
            continue;
        bool opened = false;
        for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt) {
            opened = CanOpenForReading(m_files[i]);
            if (!opened && !WaitOrStop(kOpenRetryMs))
                return ChangeOutcome::Stopped;
        }
        if (!opened)
            return ChangeOutcome::Locked;
    }
    if (!WaitOrStop(kSettleMs))
        return ChangeOutcome::Stopped;
    // Times are read again after the pause, and the first difference reloads the whole set once,
    // however many files changed.
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (LastWriteTime(m_files[i]) != m_times[i]) {
            m_owner.ReloadWatchedFiles();
            return ChangeOutcome::Reloaded;
        }
    }
    return ChangeOutcome::NothingChanged;
}

void COverlayFileWatcher::Run()
{
    bool setUp = true;
    for (;;) {
        if (setUp)
            SetUpWatch();
        setUp = false;
        DWORD count = static_cast<DWORD>(m_handles.size());
        DWORD wait = WaitForMultipleObjects(count, m_handles.data(), FALSE, INFINITE);
        if (wait == WAIT_OBJECT_0)
            return;
        if (wait == WAIT_OBJECT_0 + 1) {
            setUp = true;
            continue;
        }
        // Only indexes from 2 up to count are folder notifications: with one folder count is 3 and
        // just index 2 passes. WAIT_FAILED lies above the range and lands here.
        if (wait < WAIT_OBJECT_0 + 2 || wait >= WAIT_OBJECT_0 + count) {
            // A wait that failed (a handle gone bad) is not a reason to stop
            // watching for good, nor to spin: set up again a little later.
            if (!WaitOrStop(kRetryAfterFailureMs))
                return;
            setUp = true;
            continue;
        }
        size_t index = wait - WAIT_OBJECT_0;
        // Re-armed before the change is handled, so a write during the checks or the reload
        // signals again.
        if (!FindNextChangeNotification(m_handles[index])) {
            // A notification that cannot be re-armed would signal forever:
            // drop it instead of waiting on it again.
            FindCloseChangeNotification(m_handles[index]);
            m_handles.erase(m_handles.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        // The recorded times stay as they are during a pause, so the change is still found at the
        // first notification after it.
        if (m_owner.IsWatchPausedNow())
            continue;
        switch (HandleChange()) {
        case ChangeOutcome::Stopped: return;
        // Setting up again records the new times; with the old ones, the next notification would
        // reload the same change once more.
        case ChangeOutcome::Reloaded: setUp = true; break;
        // A file still held by its writer keeps its old recorded time, so
        // the next change notification tries it again.
        case ChangeOutcome::Locked:
        case ChangeOutcome::NothingChanged: break;
        }
    }
}

} // namespace sl
