/*
 * Layers a buffered stream over the handle that CHandleFile opens. Open passes ownership along a
 * chain, from handle to descriptor to stream, and each failure undoes just the links made so far.
 * Once the stream exists, fclose releases all three, so m_handle is only reset afterwards. The
 * other operations go through m_stream and fail while it is null.
 */
#include "common/stream_file.h"

#include <fcntl.h>
#include <io.h>

#include <climits>
#include <cwchar>

namespace sl {

namespace {

// The fopen mode for flags, e.g. "rb", "wt", "a+b".
void BuildMode(uint32_t flags, char (&mode)[4])
{
    uint32_t access = flags & FileOpenAccessMask;
    bool writeOnly = access == FileOpenWrite;
    int n = 0;
    if ((flags & FileOpenCreate) || writeOnly) {
        bool keep = (flags & FileOpenKeepExisting) != 0;
        if ((flags & FileOpenCreate) && keep && !writeOnly) {
            // The file was opened (or made) with OPEN_ALWAYS: read and write
            // where the position says. "a+" would send every write to the
            // end whatever the position.
            mode[n++] = 'r';
            mode[n++] = '+';
        } else {
            // 'a' is reached only for write-only access, so '+' never follows it: write-only
            // binary without create gives "ab", while create with read-write and no keep gives
            // "w+b".
            mode[n++] = (flags & FileOpenCreate) && !keep ? 'w' : 'a';
            if (!writeOnly)
                mode[n++] = '+';
        }
    } else {
        mode[n++] = 'r';
        if (access == FileOpenReadWrite)
            mode[n++] = '+';
    }
    mode[n++] = (flags & FileOpenBinary) ? 'b' : 't';
    mode[n] = '\0';
}

} // namespace

CStreamFile::~CStreamFile()
{
    if (m_stream && m_closeOnDestroy)
        Close();
}

bool CStreamFile::Open(const wchar_t* path, uint32_t flags)
{
    // This comes before the path check, so even a null path leaves the old file closed.
    if (m_stream)
        Close();
    if (!path)
        return false;
    if (!CHandleFile::Open(path, flags & ~static_cast<uint32_t>(FileOpenText)))
        return false;
    char mode[4];
    BuildMode(flags, mode);
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(m_handle),
                                     (flags & FileOpenBinary) ? _O_BINARY : _O_TEXT);
    if (descriptor == -1) {
        // No descriptor took the handle over, so the base must close it. This class's own
        // AbortClose would merely forget it, as m_stream is still null.
        CHandleFile::AbortClose();
        m_closeOnDestroy = false;
        return false;
    }
    m_stream = _fdopen(descriptor, mode);
    if (!m_stream) {
        // The descriptor owns the handle now: closing it closes both.
        _close(descriptor);
        m_handle = INVALID_HANDLE_VALUE;
        m_closeOnDestroy = false;
        return false;
    }
    return true;
}

uint32_t CStreamFile::Read(void* buffer, uint32_t n)
{
    if (!m_stream || !buffer || n == 0)
        return 0;
    size_t got = fread(buffer, 1, n, m_stream);
    // An error gives 0 even if some bytes arrived; a short count without an error means the end of
    // the file.
    if (ferror(m_stream))
        return 0;
    return static_cast<uint32_t>(got);
}

uint32_t CStreamFile::Write(const void* buffer, uint32_t n)
{
    if (!m_stream || !buffer || n == 0)
        return 0;
    return static_cast<uint32_t>(fwrite(buffer, 1, n, m_stream));
}

bool CStreamFile::WriteText(const std::wstring& text)
{
    if (!m_stream)
        return false;
    return fputws(text.c_str(), m_stream) >= 0;
}

bool CStreamFile::ReadLine(std::wstring& out)
{
    out.clear();
    if (!m_stream)
        return false;
    // Pieces of 128 characters plus the terminator.
    constexpr int kPiece = 128;
    wchar_t piece[kPiece + 1];
    bool readAny = false;
    for (;;) {
        // The end of the file after at least one piece still yields a line, so a last line without
        // a line feed is not lost.
        if (!fgetws(piece, kPiece + 1, m_stream)) {
            if (feof(m_stream))
                break;
            return false;
        }
        readAny = true;
        size_t n = wcslen(piece);
        try {
            out.append(piece, n);
        } catch (...) {
            return false;
        }
        // A full piece without a line feed means the line goes on: 300 characters and a line feed
        // arrive as 128, 128 and 45.
        if (n < static_cast<size_t>(kPiece) || piece[n - 1] == L'\n')
            break;
    }
    if (!out.empty() && out.back() == L'\n')
        out.pop_back();
    return readAny;
}

wchar_t* CStreamFile::ReadLineIntoBuffer(wchar_t* buffer, int n)
{
    if (!m_stream || !buffer || n <= 0)
        return nullptr;
    return fgetws(buffer, n, m_stream);
}

int64_t CStreamFile::Seek(int64_t offset, int origin)
{
    // long has 32 bits on Windows, so the cast below would cut a larger offset.
    if (!m_stream || offset < INT_MIN || offset > INT_MAX)
        return -1;
    if (fseek(m_stream, static_cast<long>(offset), origin) != 0)
        return -1;
    return ftell(m_stream);
}

int64_t CStreamFile::GetLength()
{
    if (!m_stream)
        return -1;
    // Measuring moves the stream to its end, so the position is saved here and restored before
    // returning.
    long here = ftell(m_stream);
    if (here < 0 || fseek(m_stream, 0, SEEK_END) != 0)
        return -1;
    long length = ftell(m_stream);
    if (fseek(m_stream, here, SEEK_SET) != 0)
        return -1;
    return length;
}

int64_t CStreamFile::GetPosition()
{
    if (!m_stream)
        return -1;
    return ftell(m_stream);
}

bool CStreamFile::Flush()
{
    if (!m_stream)
        return false;
    return fflush(m_stream) == 0;
}

void CStreamFile::Close()
{
    // Unlike AbortClose, this ignores m_closeOnDestroy. fclose also writes out buffered data.
    if (m_stream)
        fclose(m_stream);
    m_stream = nullptr;
    m_handle = INVALID_HANDLE_VALUE;
    m_closeOnDestroy = false;
}

void CStreamFile::AbortClose()
{
    if (m_stream && m_closeOnDestroy)
        fclose(m_stream);
    m_stream = nullptr;
    m_handle = INVALID_HANDLE_VALUE;
    m_closeOnDestroy = false;
}

} // namespace sl
