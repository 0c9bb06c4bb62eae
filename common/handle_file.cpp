/*
 * Translates FileOpenFlags into CreateFileW arguments and runs reads, writes, seeks, locks and
 * status queries on the resulting handle. The handle, its close-on-destroy flag and the name are
 * the shared state: Open resets all three before it tries the new path, and Close clears them
 * again. Most operations pass the handle straight to Win32, so on a closed file the call fails and
 * its failure value is returned. Status comes by two routes, from the open handle or from a path
 * alone, and both convert their times through FillTimes.
 */
#include "common/handle_file.h"

#include "platform/hresult_error.h"

#include <shlwapi.h>

#include <cwchar>
#include <new>

namespace sl {

namespace {

// The access bits are a number from 0 to 3, not independent flags: FileOpenRead is 0, so it is
// also what a caller gets by naming no access. The value 3 reaches the default and asks for no
// access rights.
DWORD AccessFor(uint32_t flags)
{
    switch (flags & FileOpenAccessMask) {
    case FileOpenRead:
        return GENERIC_READ;
    case FileOpenWrite:
        return GENERIC_WRITE;
    case FileOpenReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return 0;
    }
}

DWORD ShareModeFor(uint32_t flags)
{
    switch (flags & FileOpenShareMask) {
    case FileOpenShareRead:
        return FILE_SHARE_READ;
    case FileOpenShareWrite:
        return FILE_SHARE_WRITE;
    case FileOpenShareAll:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
        return 0;
    }
}

// FileOpenKeepExisting counts only together with FileOpenCreate; alone it still gives
// OPEN_EXISTING, which fails when the file is missing.
DWORD DispositionFor(uint32_t flags)
{
    if (!(flags & FileOpenCreate))
        return OPEN_EXISTING;
    return (flags & FileOpenKeepExisting) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

DWORD AttributesFor(uint32_t flags)
{
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (flags & FileOpenNoBuffering)
        attributes |= FILE_FLAG_NO_BUFFERING;
    if (flags & FileOpenWriteThrough)
        attributes |= FILE_FLAG_WRITE_THROUGH;
    if (flags & FileOpenRandomAccess)
        attributes |= FILE_FLAG_RANDOM_ACCESS;
    if (flags & FileOpenSequentialScan)
        attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    return attributes;
}

// Seconds since 1970 of a file time taken as local time; 0 for times
// before 1900 (and for times that do not convert).
int64_t LocalSecondsFromFileTime(const FILETIME& time)
{
    FILETIME local;
    SYSTEMTIME parts;
    // The conversion to SYSTEMTIME serves only the year test below; the seconds are computed from
    // the local FILETIME itself.
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &parts))
        return 0;
    if (parts.wYear < 1900)
        return 0;
    // 100-ns intervals between 1601-01-01 and 1970-01-01.
    constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
    ULARGE_INTEGER ticks;
    ticks.LowPart = local.dwLowDateTime;
    ticks.HighPart = local.dwHighDateTime;
    // One second is 10,000,000 ticks, so 116444736010000000 gives 1. Times from 1900 up to 1970
    // come out negative, which is why callers must not treat a negative value as a failure.
    return (static_cast<int64_t>(ticks.QuadPart) - kUnixEpochTicks) / 10000000;
}

void FillTimes(FileStatusInfo& out, const FILETIME& creation, const FILETIME& access,
               const FILETIME& write)
{
    out.lastWriteTime = LocalSecondsFromFileTime(write);
    out.creationTime = LocalSecondsFromFileTime(creation);
    out.lastAccessTime = LocalSecondsFromFileTime(access);
    // The write time has to be stored before these fallbacks, which borrow it when a creation or
    // access time is missing. If the write time is 0 as well, the field stays 0.
    if (out.creationTime == 0)
        out.creationTime = out.lastWriteTime;
    if (out.lastAccessTime == 0)
        out.lastAccessTime = out.lastWriteTime;
}

// Copies text into a MAX_PATH buffer, cut to MAX_PATH - 1 characters.
void CopyPath(wchar_t (&target)[MAX_PATH], const wchar_t* text)
{
    size_t n = wcsnlen(text, MAX_PATH - 1);
    wmemcpy(target, text, n);
    target[n] = L'\0';
}

} // namespace

CHandleFile::~CHandleFile()
{
    if (m_closeOnDestroy && m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
}

bool CHandleFile::Open(const wchar_t* path, uint32_t flags)
{
    // A handle this object does not own is only forgotten, not closed. The members are reset
    // before anything can fail, so after a failed Open the object is closed and the destructor has
    // nothing to close again.
    if (m_handle != INVALID_HANDLE_VALUE && m_closeOnDestroy)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_closeOnDestroy = false;
    m_name.clear();
    if (!path)
        return false;
    try {
        m_name = path;
    } catch (...) {
        return false;
    }
    // Never inherited: a subtitle library inside a player must not hand its
    // open files to whatever child process the player starts.
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
    HANDLE handle = CreateFileW(path, AccessFor(flags), ShareModeFor(flags), &security,
                                DispositionFor(flags), AttributesFor(flags), nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    m_handle = handle;
    m_closeOnDestroy = true;
    return true;
}

uint32_t CHandleFile::Read(void* buffer, uint32_t n)
{
    if (n == 0 || !buffer)
        return 0;
    DWORD got = 0;
    // Reading at the end of a file succeeds with a count of 0, so a caller cannot tell the end
    // from a failure by the result alone.
    if (!ReadFile(m_handle, buffer, n, &got, nullptr))
        return 0;
    return got;
}

uint32_t CHandleFile::Write(const void* buffer, uint32_t n)
{
    if (n == 0 || !buffer)
        return 0;
    DWORD written = 0;
    if (!WriteFile(m_handle, buffer, n, &written, nullptr))
        return 0;
    return written;
}

int64_t CHandleFile::Seek(int64_t offset, int origin)
{
    DWORD method;
    switch (origin) {
    case kSeekBegin:
        method = FILE_BEGIN;
        break;
    case kSeekCurrent:
        method = FILE_CURRENT;
        break;
    case kSeekEnd:
        method = FILE_END;
        break;
    default:
        return -1;
    }
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    // Moving beyond the end is allowed and does not change the length by itself; a target before
    // the start of the file makes the call fail and gives -1.
    if (!SetFilePointerEx(m_handle, distance, &position, method))
        return -1;
    return position.QuadPart;
}

int64_t CHandleFile::GetPosition()
{
    LARGE_INTEGER zero, position;
    zero.QuadPart = 0;
    // Moving by zero from the current position reports the file pointer without changing it.
    if (!SetFilePointerEx(m_handle, zero, &position, FILE_CURRENT))
        return -1;
    return position.QuadPart;
}

int64_t CHandleFile::GetLength()
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle, &size))
        return -1;
    return size.QuadPart;
}

bool CHandleFile::SetLength(int64_t length)
{
    // SetEndOfFile cuts or extends the file at the current pointer, so the seek must come first.
    // The position is left at the new end, and a negative length is refused by the seek.
    if (Seek(length, kSeekBegin) < 0)
        return false;
    return SetEndOfFile(m_handle) != FALSE;
}

bool CHandleFile::Flush()
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return false;
    return FlushFileBuffers(m_handle) != FALSE;
}

void CHandleFile::Close()
{
    // An explicit Close closes the handle whatever m_closeOnDestroy says; that flag governs only
    // the destructor and the implicit close in Open.
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_closeOnDestroy = false;
    m_name.clear();
}

void CHandleFile::AbortClose()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_name.clear();
}

bool CHandleFile::LockRegion(int64_t offset, int64_t length)
{
    ULARGE_INTEGER at, count;
    at.QuadPart = static_cast<uint64_t>(offset);
    count.QuadPart = static_cast<uint64_t>(length);
    // LockFile takes the 64-bit offset and length as separate 32-bit halves. UnlockRegion must be
    // given exactly the same range, since Windows does not unlock part of a locked region.
    return LockFile(m_handle, at.LowPart, at.HighPart, count.LowPart, count.HighPart) != FALSE;
}

bool CHandleFile::UnlockRegion(int64_t offset, int64_t length)
{
    ULARGE_INTEGER at, count;
    at.QuadPart = static_cast<uint64_t>(offset);
    count.QuadPart = static_cast<uint64_t>(length);
    return UnlockFile(m_handle, at.LowPart, at.HighPart, count.LowPart, count.HighPart) != FALSE;
}

std::unique_ptr<CHandleFile> CHandleFile::Clone()
{
    std::unique_ptr<CHandleFile> copy(new (std::nothrow) CHandleFile);
    if (!copy)
        return nullptr;
    HANDLE process = GetCurrentProcess();
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    // The closed state has to be tested here: INVALID_HANDLE_VALUE has the same value as the
    // pseudo handle of the current process, so DuplicateHandle could succeed and return a process
    // handle instead of failing.
    if (m_handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(process, m_handle, process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    // Both handles refer to one open file object and therefore share one file pointer: a Seek or
    // Read through the clone also moves the position of the original.
    copy->m_handle = duplicate;
    copy->m_closeOnDestroy = m_closeOnDestroy;
    try {
        copy->m_name = m_name;
    } catch (...) {
        return nullptr;
    }
    return copy;
}

uint32_t CHandleFile::GetDirectBuffer(int, uint32_t, uint8_t**, uint8_t**) { return 0; }

bool CHandleFile::QueryStatus(FileStatusInfo& out)
{
    out = FileStatusInfo();
    // The name is copied before the checks that can fail, because GetFileName and GetFullPath use
    // fullPath without looking at the result. They therefore work on a closed file that still has
    // a name.
    CopyPath(out.fullPath, m_name.c_str());
    // A closed file has no status; reporting success with an empty record
    // would make callers compare times of nothing.
    if (m_handle == INVALID_HANDLE_VALUE)
        return false;
    FILETIME creation, access, write;
    LARGE_INTEGER size;
    if (!GetFileTime(m_handle, &creation, &access, &write) || !GetFileSizeEx(m_handle, &size))
        return false;
    out.size = static_cast<uint64_t>(size.QuadPart);
    // Times and size come from the handle, but the attributes are looked up by name. After
    // SetFilePath they describe whatever lies at the new name, and a failed lookup gives 0 without
    // failing the query.
    DWORD attributes = GetFileAttributesW(m_name.c_str());
    out.attributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : static_cast<uint8_t>(attributes);
    FillTimes(out, creation, access, write);
    return true;
}

bool CHandleFile::QueryPathStatus(const wchar_t* path, FileStatusInfo& out)
{
    out = FileStatusInfo();
    if (!path || wcsnlen(path, MAX_PATH) >= MAX_PATH)
        return false;
    wchar_t* filePart = nullptr;
    // On success the count excludes the terminator; when the buffer is too small it is the size
    // needed. So n >= MAX_PATH means the path did not fit, while 0 means the call failed and the
    // path is used as given.
    DWORD n = GetFullPathNameW(path, MAX_PATH, out.fullPath, &filePart);
    if (n == 0) {
        CopyPath(out.fullPath, path);
    } else if (n >= MAX_PATH) {
        out.fullPath[0] = L'\0';
        return false;
    }

    // Paths that begin with two backslashes skip the volume queries and the name adjustments and
    // go straight to the attribute lookup.
    bool unc = out.fullPath[0] == L'\\' && out.fullPath[1] == L'\\';
    if (!unc) {
        wchar_t root[MAX_PATH];
        CopyPath(root, out.fullPath);
        // Cuts the copy down to the root, so "C:\subs\a.ass" becomes "C:\". A volume that cannot
        // be queried ends the whole call with false.
        PathStripToRootW(root);
        DWORD volumeFlags = 0;
        if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0))
            return false;
        if (!(volumeFlags & FILE_CASE_PRESERVED_NAMES))
            CharUpperW(out.fullPath);
        // On a volume that does not store Unicode names, the last path component is replaced by
        // the name the directory lists. For "C:\SUBS\MOVIE~1.ASS" listed as "Movie one.ass", keep
        // is 8 and add is 13. If the search finds nothing, the path stays as it was.
        if (!(volumeFlags & FILE_UNICODE_ON_DISK)) {
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW(out.fullPath, &found);
            if (search != INVALID_HANDLE_VALUE) {
                FindClose(search);
                wchar_t* name = PathFindFileNameW(out.fullPath);
                size_t keep = static_cast<size_t>(name - out.fullPath);
                size_t add = wcsnlen(found.cFileName, MAX_PATH);
                // keep + add may be at most MAX_PATH - 1, which leaves room for the terminator
                // written below.
                if (keep + add >= MAX_PATH)
                    return false;
                wmemcpy(name, found.cFileName, add);
                name[add] = L'\0';
            }
        }
    }

    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(out.fullPath, GetFileExInfoStandard, &data))
        return false;
    // The mask keeps the low seven bits, so FILE_ATTRIBUTE_NORMAL (0x80) is dropped and a file
    // with no other attribute reports 0.
    out.attributes = static_cast<uint8_t>(data.dwFileAttributes & 0x7F);
    // The high half must be widened before the shift, as shifting a 32-bit value by 32 is
    // undefined. High 1 and low 0 give 4294967296 bytes.
    out.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FillTimes(out, data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime);
    return true;
}

std::wstring CHandleFile::GetFileName()
{
    FileStatusInfo info;
    QueryStatus(info);
    const wchar_t* name = PathFindFileNameW(info.fullPath);
    // name points into the local info, so the text has to be copied out before the function
    // returns.
    return GuardValue(std::wstring(), [&] { return std::wstring(name, wcsnlen(name, 256)); });
}

std::wstring CHandleFile::GetFullPath()
{
    FileStatusInfo info;
    QueryStatus(info);
    return GuardValue(std::wstring(), [&] { return std::wstring(info.fullPath); });
}

const std::wstring& CHandleFile::GetFilePath() const { return m_name; }

void CHandleFile::SetFilePath(const wchar_t* path)
{
    if (!path)
        return;
    try {
        // If the assignment throws, the string keeps its old value, so a failed call leaves the
        // previous name in place.
        m_name = path;
    } catch (...) {
    }
}

} // namespace sl
