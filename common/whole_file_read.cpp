#include "common/whole_file_read.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace sl {

namespace {

// ReadFile takes a 32-bit count: a larger file is read in pieces.
constexpr size_t kReadPiece = size_t(1) << 24;

class CReadHandle {
public:
    explicit CReadHandle(const wchar_t* path)
    {
        // Never inherited, as the other file classes open theirs.
        SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
        m_handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~CReadHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    CReadHandle(const CReadHandle&) = delete;
    CReadHandle& operator=(const CReadHandle&) = delete;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Reads from the handle's position until its end; false on a failing read
// or when more than maxBytes are there.
bool ReadToEnd(HANDLE file, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled == maxBytes) {
                uint8_t extra = 0;
                DWORD got = 0;
                return ReadFile(file, &extra, 1, &got, nullptr) && got == 0;
            }
            bytes.resize(std::min(maxBytes, std::max(filled * 2, filled + 4096)));
        }
        DWORD got = 0;
        const size_t piece = std::min(bytes.size() - filled, kReadPiece);
        if (!ReadFile(file, bytes.data() + filled, static_cast<DWORD>(piece), &got, nullptr))
            return false;
        if (got == 0) {
            bytes.resize(filled);
            return true;
        }
        filled += got;
    }
}

} // namespace

bool ReadWholeFile(const wchar_t* path, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!path)
        return false;
    CReadHandle file(path);
    LARGE_INTEGER length = {};
    if (file.Get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.Get(), &length) || length.QuadPart < 0 ||
        static_cast<uint64_t>(length.QuadPart) > maxBytes)
        return false;
    try {
        // One byte beyond the length, so that a file of that length ends at
        // the next read without growing the block.
        bytes.resize(std::min(maxBytes, static_cast<size_t>(length.QuadPart) + 1));
        if (ReadToEnd(file.Get(), maxBytes, bytes))
            return true;
    } catch (const std::bad_alloc&) {
    }
    bytes.clear();
    return false;
}

} // namespace sl
