#include "hosts/watched_subtitle_file.h"

#include <cstdlib>

#include "common/module_file_info.h"
#include "pictures/memory_picture.h"
#include "pictures/on_demand_queue.h"
#include "pictures/subtitle_provider.h"
#include "platform/lock_scope.h"

namespace sl {

namespace {

// How often the worker looks for a new path to watch.
constexpr DWORD kPathCheckMs = 1000;
// Editors often empty a file and then write it in several pieces: the file
// is read again once its folder has been quiet this long, or at the latest
// after kPathCheckMs of steady writing.
constexpr DWORD kSettleMs = 250;
// Renaming a finished temporary file over the watched one is how many
// editors save; that is a name change in the folder, not a write.
constexpr DWORD kWatchedChanges =
    FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_FILE_NAME;

// Last-write time at full resolution and size: a rewrite within the same
// second, or one that keeps the time but not the length, still counts.
struct FileStamp {
    uint64_t writeTime = 0;
    uint64_t size = 0;
    bool exists = false;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::wstring& path)
{
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return stamp;
    stamp.writeTime = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    stamp.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.exists = true;
    return stamp;
}

// One folder change notification, closed when replaced or dropped.
class CFolderWatch {
public:
    CFolderWatch() = default;
    ~CFolderWatch() { Drop(); }
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // Watches the folder of file; false (keeping the old watch) when the
    // folder cannot be watched.
    bool WatchFolderOf(const std::wstring& file)
    {
        std::wstring folder = file;
        StripFileNameFromPath(folder);
        if (folder.empty())
            folder = L".";
        HANDLE handle = FindFirstChangeNotificationW(folder.c_str(), FALSE, kWatchedChanges);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        Drop();
        m_handle = handle;
        return true;
    }
    void Drop()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    // Waits for the next change; false when the notification is broken (it
    // is dropped then: a signalled handle left in the wait list would wake
    // the worker at once, forever).
    bool Rearm()
    {
        if (FindNextChangeNotification(m_handle))
            return true;
        Drop();
        return false;
    }
    bool Active() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return m_handle; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

bool IsBottomUpHostLayout(int32_t type) { return type >= PictureBufferArgb32 && type <= PictureBufferRgb555; }

} // namespace

CWatchedSubtitleFile::CWatchedSubtitleFile()
{
    InitializeCriticalSection(&m_pathLock);
    InitializeCriticalSection(&m_contentLock);
    Create();
}

CWatchedSubtitleFile::~CWatchedSubtitleFile()
{
    CallWorker(0);
    Close();
    ReplaceContent(nullptr);
    ReleaseQueue();
    DeleteCriticalSection(&m_contentLock);
    DeleteCriticalSection(&m_pathLock);
}

std::wstring CWatchedSubtitleFile::GetWatchedPath()
{
    CLockScope lock(m_pathLock);
    return m_watchedPath;
}

void CWatchedSubtitleFile::SetWatchedPath(const std::wstring& path)
{
    CLockScope lock(m_pathLock);
    m_watchedPath = path;
}

void CWatchedSubtitleFile::ReplaceContent(ISubtitleProvider* provider)
{
    if (provider)
        provider->AddRef();
    ISubtitleProvider* old = nullptr;
    {
        CLockScope lock(m_contentLock);
        old = m_content;
        m_content = provider;
    }
    if (old)
        old->Release();
}

bool CWatchedSubtitleFile::HasContent()
{
    CLockScope lock(m_contentLock);
    return m_content != nullptr;
}

void CWatchedSubtitleFile::ReleaseQueue()
{
    CLockScope lock(m_contentLock);
    if (m_queue)
        m_queue->Release();
    m_queue = nullptr;
    m_queuedContent = nullptr;
    m_queueType = -1;
}

bool CWatchedSubtitleFile::EnsureQueue(const PictureBuffer& frame)
{
    int32_t height = std::abs(frame.height);
    if (m_queue && m_queueType == frame.type && m_queueWidth == frame.width && m_queueHeight == height)
        return true;
    // Pictures of another layout or size cannot be blended into this frame.
    ReleaseQueue();
    auto* allocator = new CMemoryPictureAllocator(static_cast<PictureBufferType>(frame.type), frame.width, height);
    allocator->AddRef();
    allocator->SetCurrentVideoRect(RECT{0, 0, frame.width, height});
    HRESULT made = S_OK;
    IPictureQueue* queue = new COnDemandQueue(allocator, &made);
    queue->AddRef();
    allocator->Release();
    if (FAILED(made)) {
        queue->Release();
        return false;
    }
    m_queue = queue;
    m_queueType = frame.type;
    m_queueWidth = frame.width;
    m_queueHeight = height;
    m_reloadsShown = m_reloads.load();
    return true;
}

bool CWatchedSubtitleFile::RenderToFrame(PictureBuffer* frame, int64_t timeRt)
{
    if (!frame || !frame->bits || frame->type < PictureBufferArgb32 || frame->type > PictureBufferStraightArgb ||
        frame->width <= 0 || frame->height == 0)
        return false;
    CLockScope lock(m_contentLock);
    return RenderLocked(*frame, timeRt);
}

bool CWatchedSubtitleFile::RenderLocked(PictureBuffer& frame, int64_t timeRt)
{
    if (!m_content || !EnsureQueue(frame))
        return false;
    if (m_content != m_queuedContent) {
        m_queue->SetProvider(m_content);
        m_queuedContent = m_content;
    }
    uint32_t reloads = m_reloads.load();
    if (reloads != m_reloadsShown) {
        // The provider object stays the same across a reload, so the queue
        // would keep showing the old picture while the time stays inside it.
        m_queue->Invalidate(-1);
        m_reloadsShown = reloads;
    }
    ISubtitlePicture* picture = nullptr;
    if (!m_queue->FindPicture(timeRt, &picture)) {
        if (picture)
            picture->Release();
        return false;
    }
    RECT area = {};
    picture->GetDirtyArea(&area);
    if (IsBottomUpHostLayout(frame.type))
        frame.height = -std::abs(frame.height);
    picture->BlendTo(&area, &area, &frame);
    picture->Release();
    return true;
}

void CWatchedSubtitleFile::ReloadContent()
{
    CLockScope lock(m_contentLock);
    if (!m_content)
        return;
    ISubtitleStreamInfo* info = nullptr;
    if (FAILED(m_content->QueryInterface(IID_ISubtitleStreamInfo, reinterpret_cast<void**>(&info))) || !info)
        return;
    if (SUCCEEDED(info->ReloadFromFile()))
        ++m_reloads;
    info->Release();
}

DWORD CWatchedSubtitleFile::ThreadProc()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    CFolderWatch watch;
    std::wstring watched;
    FileStamp baseline;
    bool changePending = false;
    DWORD pendingSince = 0;
    DWORD lastPathCheck = GetTickCount() - kPathCheckMs;
    for (;;) {
        HANDLE waits[2] = {RequestEvent(), watch.Handle()};
        DWORD count = watch.Active() ? 2 : 1;
        DWORD woke = WaitForMultipleObjects(count, waits, FALSE, changePending ? kSettleMs : kPathCheckMs);
        if (woke == WAIT_OBJECT_0) {
            Reply(0);
            break;
        }
        // A failed wait ends the worker; the owner's stop request then
        // returns on the thread's end instead of a reply.
        if (woke != WAIT_TIMEOUT && !(count == 2 && woke == WAIT_OBJECT_0 + 1))
            break;
        DWORD now = GetTickCount();
        if (woke == WAIT_OBJECT_0 + 1) {
            if (!watch.Rearm())
                watched.clear(); // watched again from the path at the next check
            else if (!changePending) {
                changePending = true;
                pendingSince = now;
            }
        }
        if (changePending && (woke == WAIT_TIMEOUT || now - pendingSince >= kPathCheckMs)) {
            changePending = false;
            FileStamp stamp = StampOf(watched);
            if (stamp.exists && stamp != baseline) {
                baseline = stamp;
                ReloadContent();
            }
        }
        if (woke != WAIT_TIMEOUT && now - lastPathCheck < kPathCheckMs)
            continue;
        lastPathCheck = now;
        std::wstring current = GetWatchedPath();
        if (current == watched)
            continue;
        if (current.empty()) {
            watch.Drop();
            watched.clear();
        } else if (watch.WatchFolderOf(current)) {
            // Only writes after the watch begins count for the new file.
            watched = current;
            baseline = StampOf(watched);
            changePending = false;
        }
    }
    return 0;
}

} // namespace sl
