// CHandleFile: one interface over a Win32 file handle, and the base of the
// memory file (CBufferFile) and the runtime-library stream (CStreamFile).
// None of the file classes throws: failures come back as 0, -1, false or
// null. Positions and lengths are signed 64-bit values, -1 meaning failure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sl {

// The bit set given to Open.
enum FileOpenFlags : uint32_t {
    FileOpenRead = 0x0,          // access: read only
    FileOpenWrite = 0x1,         // access: write only
    FileOpenReadWrite = 0x2,     // access: read and write
    FileOpenNoAccess = 0x3,      // access: none (attributes only)
    FileOpenAccessMask = 0x3,
    FileOpenShareRead = 0x20,    // others may read
    FileOpenShareWrite = 0x30,   // others may write
    FileOpenShareAll = 0x40,     // others may read and write
    FileOpenShareMask = 0x70,    // any other value of these bits: no sharing
    FileOpenNoInherit = 0x80,    // kept for callers; handles are never inherited anyway
    FileOpenCreate = 0x1000,     // create (truncating) ...
    FileOpenKeepExisting = 0x2000, // ... or open an existing file when creating
    FileOpenText = 0x4000,       // text stream (CStreamFile only)
    FileOpenBinary = 0x8000,     // binary stream (CStreamFile only)
    FileOpenNoBuffering = 0x10000,
    FileOpenWriteThrough = 0x20000,
    FileOpenRandomAccess = 0x40000,
    FileOpenSequentialScan = 0x80000,
};

// The combinations the system uses.
constexpr uint32_t kFileReadBinaryShared = FileOpenBinary | FileOpenShareAll;  // 0x8040
constexpr uint32_t kFileReadTextShared = FileOpenText | FileOpenShareAll;      // 0x4040
constexpr uint32_t kFileCreateBinary =
    FileOpenBinary | FileOpenCreate | FileOpenShareRead | FileOpenWrite;        // 0x9021
constexpr uint32_t kFileCreateText =
    FileOpenText | FileOpenCreate | FileOpenShareRead | FileOpenWrite;          // 0x5021
constexpr uint32_t kFileCreateBinaryShared =
    FileOpenBinary | FileOpenCreate | FileOpenShareAll | FileOpenWrite;         // 0x9041

// Seek origins, as the C runtime numbers them.
constexpr int kSeekBegin = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// Requests of GetDirectBuffer.
enum DirectBufferRequest : int {
    DirectBufferRead = 0,   // bytes to read at the position; advances past them
    DirectBufferWrite = 1,  // room to write at the position; does not move
    DirectBufferCommit = 2, // n bytes were written directly at the position
    DirectBufferCanGrow = 3 // 1 when the file can grow, else 0
};

// What QueryStatus and QueryPathStatus report.
struct FileStatusInfo {
    int64_t creationTime = 0;   // seconds since 1970 in local time; 0 before 1900
    int64_t lastWriteTime = 0;
    int64_t lastAccessTime = 0;
    uint64_t size = 0;
    uint8_t attributes = 0;
    wchar_t fullPath[MAX_PATH] = {}; // zero-terminated
};

class CHandleFile {
public:
    CHandleFile() = default;
    CHandleFile(const CHandleFile&) = delete;
    CHandleFile& operator=(const CHandleFile&) = delete;

    // The virtual operations are declared in the order other code relies
    // on: GetPosition 0, GetFilePath 2, Seek 6, GetLength 8, Read 9,
    // Write 10, Close 15, destructor 16. Do not reorder.

    // Current position, or -1.
    virtual int64_t GetPosition();
    // Opens path (not null) with FileOpenFlags; an open handle is closed
    // first. The path becomes the file's name even when opening fails.
    virtual bool Open(const wchar_t* path, uint32_t flags);
    virtual const std::wstring& GetFilePath() const;
    // Stores a non-null path as the name; the handle is not touched.
    virtual void SetFilePath(const wchar_t* path);
    // Times, size and attributes of the open file; false when closed.
    virtual bool QueryStatus(FileStatusInfo& out);
    // A second object on a duplicate of the handle, or null.
    virtual std::unique_ptr<CHandleFile> Clone();
    // origin kSeekBegin, kSeekCurrent or kSeekEnd; returns the new
    // position, or -1.
    virtual int64_t Seek(int64_t offset, int origin);
    // Moves to length and ends the file there.
    virtual bool SetLength(int64_t length);
    // File length, or -1.
    virtual int64_t GetLength();
    // Reads up to n bytes into buffer; returns the count read (0 on failure).
    virtual uint32_t Read(void* buffer, uint32_t n);
    // Writes n bytes; returns the count written (0 on failure), so callers
    // can tell a short write.
    virtual uint32_t Write(const void* buffer, uint32_t n);
    virtual bool LockRegion(int64_t offset, int64_t length);
    virtual bool UnlockRegion(int64_t offset, int64_t length);
    virtual bool Flush();
    // Closes without flushing; the close-on-destroy flag stays as it was.
    virtual void AbortClose();
    virtual void Close();
    virtual ~CHandleFile();
    // A window into the file's own memory (see DirectBufferRequest);
    // returns the number of bytes between *begin and *end. A handle file
    // has no memory of its own and returns 0.
    virtual uint32_t GetDirectBuffer(int request, uint32_t n, uint8_t** begin, uint8_t** end);

    // File-name part of the status path, at most 256 characters.
    std::wstring GetFileName();
    // The status path (the name, cut to 259 characters).
    std::wstring GetFullPath();

    // Status of the file at path without opening it. Fails for a null path
    // or one of MAX_PATH characters or more before touching the file system.
    static bool QueryPathStatus(const wchar_t* path, FileStatusInfo& out);

    HANDLE Handle() const { return m_handle; }
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

protected:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_closeOnDestroy = false;
    std::wstring m_name;
};

} // namespace sl
