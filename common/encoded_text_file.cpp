#include "common/encoded_text_file.h"

#include "common/text_decoding.h"
#include "platform/simd_flags.h"
#include "platform/wide_string.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sl {

namespace {

// Lines are read through one 64 KB block: large enough that a 10 MB file
// costs about 160 reads, small enough to stay in the second-level cache.
constexpr size_t kReadBlockSize = 0x10000;

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

// The DVD subtitle index (.idx) is large, ASCII and never Big5: the test
// that would scan it byte by byte is skipped for it.
constexpr wchar_t kSkipBig5Suffix[] = L"idx";

} // namespace

CEncodedTextFile::CEncodedTextFile() : m_kernels(&SelectTextLineKernels(0)) {}

CEncodedTextFile::~CEncodedTextFile() = default;

bool CEncodedTextFile::IsUnicode() const
{
    return m_encoding == TextEncodingUtf8 || m_encoding == TextEncodingUtf16Le ||
           m_encoding == TextEncodingUtf16Be;
}

bool CEncodedTextFile::PrepareBuffer()
{
    if (!m_buffer)
        m_buffer.reset(new (std::nothrow) uint8_t[kReadBlockSize]);
    return m_buffer != nullptr;
}

void CEncodedTextFile::ResetReader(int64_t streamOffset)
{
    m_bufferLength = 0;
    m_cursor = 0;
    m_bufferOffset = streamOffset;
    m_loneCarriageReturnsEnd = -1;
}

// Moves what is left to the front and reads as much as fits after it;
// false when nothing new arrived (end of file, error or no room).
bool CEncodedTextFile::Fill()
{
    if (!m_buffer)
        return false;
    if (m_bufferOffset < 0) {
        m_bufferOffset = SourcePosition();
        if (m_bufferOffset < 0)
            return false;
    }
    if (m_cursor > 0) {
        size_t keep = m_bufferLength - m_cursor;
        memmove(m_buffer.get(), m_buffer.get() + m_cursor, keep);
        m_bufferOffset += static_cast<int64_t>(m_cursor);
        m_bufferLength = keep;
        m_cursor = 0;
    }
    size_t room = kReadBlockSize - m_bufferLength;
    if (room == 0)
        return false;
    uint32_t got = SourceRead(m_buffer.get() + m_bufferLength, static_cast<uint32_t>(room));
    m_bufferLength += got;
    return got > 0;
}

bool CEncodedTextFile::Open(const wchar_t* path, uint32_t flags)
{
    m_kernels = &SelectTextLineKernels(g_simdFlags);
    m_bytes = ByteSource();
    ResetReader(0);
    m_encoding = m_defaultEncoding;
    m_markLength = 0;
    bool opened = CStreamFile::Open(path, flags);
    ResetReader(opened ? 0 : -1);
    return opened;
}

bool CEncodedTextFile::Open(const wchar_t* path)
{
    m_kernels = &SelectTextLineKernels(g_simdFlags);
    m_bytes = ByteSource();
    ResetReader(0);
    m_encoding = m_defaultEncoding;
    m_markLength = 0;
    // Always binary: the class frames lines itself, so neither Ctrl-Z nor
    // the runtime's CR handling can cut or merge them.
    if (!CStreamFile::Open(path, kFileReadBinaryShared))
        return false;
    ResetReader(0); // closing what was open before left it unknown
    if (!PrepareBuffer()) {
        Close();
        return false;
    }
    // The class reads whole blocks itself; a second buffer in the runtime
    // would only copy every byte once more.
    setvbuf(m_stream, nullptr, _IONBF, 0);
    return DetectEncoding(path);
}

bool CEncodedTextFile::OpenBytes(const void* data, size_t size, const wchar_t* path)
{
    Close();
    m_kernels = &SelectTextLineKernels(g_simdFlags);
    m_encoding = m_defaultEncoding;
    m_markLength = 0;
    if ((!data && size != 0) || !path)
        return false;
    SetFilePath(path);
    m_bytes = {true, static_cast<const uint8_t*>(data), size, 0};
    ResetReader(0);
    if (!PrepareBuffer()) {
        Close();
        return false;
    }
    return DetectEncoding(path);
}

// Reads the first block, takes a byte-order mark or judges the bytes, and
// leaves the text position at 0.
bool CEncodedTextFile::DetectEncoding(const wchar_t* path)
{
    Fill();
    const uint8_t* head = m_buffer.get();
    if (m_bufferLength >= 2) {
        if (head[0] == 0xFF && head[1] == 0xFE) {
            m_encoding = TextEncodingUtf16Le;
            m_markLength = 2;
        } else if (head[0] == 0xFE && head[1] == 0xFF) {
            m_encoding = TextEncodingUtf16Be;
            m_markLength = 2;
        } else if (head[0] == 0xEF && head[1] == 0xBB && m_bufferLength >= 3 && head[2] == 0xBF) {
            m_encoding = TextEncodingUtf8;
            m_markLength = 3;
        }
    }
    if (m_markLength == 0 && m_encoding == TextEncodingAnsi) {
        DetectWithoutMark(path);
        if (m_bufferOffset != 0 && Seek(0, kSeekBegin) != 0) {
            Close();
            return false;
        }
    }
    m_cursor = static_cast<size_t>(m_markLength);
    return true;
}

int64_t CEncodedTextFile::SourcePosition()
{
    return m_bytes.open ? static_cast<int64_t>(m_bytes.position) : CStreamFile::GetPosition();
}

int64_t CEncodedTextFile::SourceLength()
{
    return m_bytes.open ? static_cast<int64_t>(m_bytes.size) : CStreamFile::GetLength();
}

int64_t CEncodedTextFile::SourceSeek(int64_t offset)
{
    if (!m_bytes.open)
        return CStreamFile::Seek(offset, kSeekBegin);
    if (offset < 0 || static_cast<uint64_t>(offset) > m_bytes.size)
        return -1;
    m_bytes.position = static_cast<size_t>(offset);
    return offset;
}

uint32_t CEncodedTextFile::SourceRead(void* buffer, uint32_t n)
{
    if (!m_bytes.open)
        return CStreamFile::Read(buffer, n);
    if (!buffer)
        return 0;
    const size_t count = std::min<size_t>(n, m_bytes.size - m_bytes.position);
    if (count > 0)
        memcpy(buffer, m_bytes.data + m_bytes.position, count);
    m_bytes.position += count;
    return static_cast<uint32_t>(count);
}

// Judges a file without a mark from its bytes (the first block is in the
// buffer already). UTF-8 is checked first; the Big5 pairs are counted only
// when the file turns out not to be UTF-8, which for ANSI text is almost
// always within the first block. Leaves the buffer holding the file's
// start when nothing after it had to be read, else empty at an unknown
// offset: the caller then seeks back to 0.
void CEncodedTextFile::DetectWithoutMark(const wchar_t* path)
{
    const bool wantBig5 = !EndsWithNoCase(path, kSkipBig5Suffix);
    uint8_t* block = m_buffer.get();
    const bool oneBlock = m_bufferLength < kReadBlockSize;
    // The next block of the file into the buffer's storage; 0 at the end.
    bool firstBlockHeld = true;
    auto readNext = [&]() -> uint32_t {
        uint32_t got = oneBlock ? 0 : SourceRead(block, static_cast<uint32_t>(kReadBlockSize));
        firstBlockHeld = firstBlockHeld && got == 0;
        return got;
    };

    CUtf8Validator utf8(*m_kernels);
    utf8.Feed(block, m_bufferLength);
    while (utf8.StillValid()) {
        uint32_t got = readNext();
        if (got == 0)
            break;
        utf8.Feed(block, got);
    }
    if (utf8.IsUtf8()) {
        m_encoding = TextEncodingUtf8;
    } else if (wantBig5) {
        CBig5Counter big5(*m_kernels);
        int64_t length = oneBlock ? static_cast<int64_t>(m_bufferLength) : SourceLength();
        bool fromStart = length >= 0 && (firstBlockHeld || SourceSeek(0) == 0);
        int64_t fed = 0;
        if (fromStart && firstBlockHeld) {
            big5.Feed(block, m_bufferLength);
            fed = static_cast<int64_t>(m_bufferLength);
        }
        // Latin text stops well before the end: once no rest could make
        // it Big5 the verdict is known.
        while (fromStart && fed < length &&
               !big5.CannotBecomeBig5(static_cast<uint64_t>(length - fed))) {
            uint32_t got = readNext();
            if (got == 0)
                break;
            big5.Feed(block, got);
            fed += got;
        }
        if (fromStart && big5.IsBig5())
            m_encoding = TextEncodingBig5;
    }
    if (!firstBlockHeld) {
        // The buffer no longer holds the start and the stream stands
        // somewhere after it: the caller seeks back.
        m_bufferLength = 0;
        m_cursor = 0;
        m_bufferOffset = -1;
    }
}

bool CEncodedTextFile::Create(const wchar_t* path, TextEncoding encoding)
{
    m_bytes = ByteSource();
    ResetReader(-1);
    m_markLength = 0;
    uint32_t flags = encoding == TextEncodingAnsi ? kFileCreateText : kFileCreateBinary;
    if (!CStreamFile::Open(path, flags))
        return false;
    m_encoding = encoding;
    static const uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
    static const uint8_t kUtf16LeMark[] = {0xFF, 0xFE};
    static const uint8_t kUtf16BeMark[] = {0xFE, 0xFF};
    const uint8_t* mark = nullptr;
    uint32_t markLength = 0;
    switch (encoding) {
    case TextEncodingUtf8:
        mark = kUtf8Mark;
        markLength = 3;
        break;
    case TextEncodingUtf16Le:
        mark = kUtf16LeMark;
        markLength = 2;
        break;
    case TextEncodingUtf16Be:
        mark = kUtf16BeMark;
        markLength = 2;
        break;
    default:
        return true;
    }
    if (CStreamFile::Write(mark, markLength) != markLength) {
        Close();
        return false;
    }
    m_markLength = static_cast<int32_t>(markLength);
    return true;
}

int64_t CEncodedTextFile::GetPosition()
{
    int64_t position;
    if (m_bufferOffset < 0) {
        position = SourcePosition();
        if (position < 0)
            return -1;
    } else {
        position = m_bufferOffset + static_cast<int64_t>(m_cursor);
    }
    return position - m_markLength;
}

int64_t CEncodedTextFile::GetLength()
{
    int64_t length = SourceLength();
    return length < 0 ? -1 : length - m_markLength;
}

int64_t CEncodedTextFile::Seek(int64_t offset, int origin)
{
    int64_t length = GetLength();
    if (length < 0)
        return -1;
    uint64_t target;
    if (origin == kSeekCurrent) {
        int64_t current = GetPosition();
        if (current < 0)
            return -1;
        target = static_cast<uint64_t>(current) + static_cast<uint64_t>(offset);
    } else if (origin == kSeekEnd) {
        target = static_cast<uint64_t>(length) - static_cast<uint64_t>(offset);
    } else {
        target = static_cast<uint64_t>(offset);
    }
    // Compared unsigned: a target below 0 becomes the length as well.
    if (target > static_cast<uint64_t>(length))
        target = static_cast<uint64_t>(length);
    int64_t streamTarget = static_cast<int64_t>(target) + m_markLength;
    if (m_bufferOffset >= 0 && streamTarget >= m_bufferOffset &&
        streamTarget <= m_bufferOffset + static_cast<int64_t>(m_bufferLength)) {
        // Still in the buffer (a rewind of a small file): no reading again.
        m_cursor = static_cast<size_t>(streamTarget - m_bufferOffset);
        return static_cast<int64_t>(target);
    }
    if (SourceSeek(streamTarget) < 0) {
        ResetReader(-1);
        return -1;
    }
    ResetReader(streamTarget);
    return static_cast<int64_t>(target);
}

uint32_t CEncodedTextFile::Read(void* buffer, uint32_t n)
{
    if (!buffer || n == 0)
        return 0;
    size_t fromBuffer = std::min<size_t>(n, m_bufferLength - m_cursor);
    if (fromBuffer > 0) {
        memcpy(buffer, m_buffer.get() + m_cursor, fromBuffer);
        m_cursor += fromBuffer;
    }
    uint32_t direct = 0;
    if (fromBuffer < n) {
        direct = SourceRead(static_cast<uint8_t*>(buffer) + fromBuffer, n - static_cast<uint32_t>(fromBuffer));
        // The buffer is used up: the stream alone tells the position now.
        if (m_bufferOffset >= 0)
            m_bufferOffset += static_cast<int64_t>(m_bufferLength) + direct;
        m_bufferLength = 0;
        m_cursor = 0;
    }
    return static_cast<uint32_t>(fromBuffer) + direct;
}

// Puts the stream where the text position is before it writes: bytes read
// ahead are given back.
bool CEncodedTextFile::SyncForWrite()
{
    if (m_bufferLength > 0) {
        int64_t at = m_bufferOffset + static_cast<int64_t>(m_cursor);
        if (CStreamFile::Seek(at, kSeekBegin) < 0)
            return false;
    }
    ResetReader(-1);
    return true;
}

uint32_t CEncodedTextFile::Write(const void* buffer, uint32_t n)
{
    if (m_bytes.open || !SyncForWrite())
        return 0;
    return CStreamFile::Write(buffer, n);
}

bool CEncodedTextFile::WriteText(const std::wstring& text)
{
    try {
        if (m_encoding == TextEncodingAnsi) {
            if (!SyncForWrite())
                return false;
            return CStreamFile::WriteText(text);
        }
        if (m_encoding < TextEncodingUtf8 || m_encoding > TextEncodingByteText)
            return false;
        // Binary streams do not translate line ends.
        std::wstring lines = text;
        ReplaceAll(lines, L"\n", L"\r\n");
        std::string bytes;
        switch (m_encoding) {
        case TextEncodingUtf8:
            bytes = EncodeUtf8(lines);
            break;
        case TextEncodingUtf16Le:
        case TextEncodingUtf16Be: {
            bool swap = m_encoding == TextEncodingUtf16Be;
            bytes.resize(lines.size() * 2);
            for (size_t i = 0; i < lines.size(); ++i) {
                uint16_t unit = static_cast<uint16_t>(lines[i]);
                bytes[2 * i + (swap ? 1 : 0)] = static_cast<char>(unit & 0xFF);
                bytes[2 * i + (swap ? 0 : 1)] = static_cast<char>(unit >> 8);
            }
            break;
        }
        default:
            bytes = WideToCodePage(lines, CP_ACP);
            break;
        }
        if (bytes.empty())
            return lines.empty();
        uint32_t size = static_cast<uint32_t>(bytes.size());
        return Write(bytes.data(), size) == size;
    } catch (...) {
        return false;
    }
}

wchar_t* CEncodedTextFile::ReadLineIntoBuffer(wchar_t*, int) { return nullptr; }

void CEncodedTextFile::Close()
{
    CStreamFile::Close();
    m_bytes = ByteSource();
    ResetReader(-1);
}

void CEncodedTextFile::AbortClose()
{
    CStreamFile::AbortClose();
    m_bytes = ByteSource();
    ResetReader(-1);
}

// Finds the next line's bytes (units of unitSize bytes). On true, line
// holds them, in the buffer or in m_longLine, valid until the next read,
// and the cursor stands on the line end (or at the end of the file).
// False when the file has no bytes left. A byte left over from an odd-sized
// 16-bit file is dropped.
bool CEncodedTextFile::NextRawLine(size_t unitSize, LineBytes& line)
{
    bool gathered = false;
    for (;;) {
        size_t available = (m_bufferLength - m_cursor) / unitSize * unitSize;
        const uint8_t* start = m_buffer.get() + m_cursor;
        size_t stop = unitSize == 1 ? m_kernels->findLineEnd8(start, available)
                                    : 2 * m_kernels->findLineEnd16(start, available / 2,
                                                                   m_encoding == TextEncodingUtf16Be);
        if (stop < available) {
            m_cursor += stop;
            if (!gathered) {
                line = {start, stop};
                return true;
            }
            m_longLine.append(reinterpret_cast<const char*>(start), stop);
            line = {reinterpret_cast<const uint8_t*>(m_longLine.data()), m_longLine.size()};
            return true;
        }
        if (available > 0) {
            if (!gathered)
                m_longLine.clear();
            m_longLine.append(reinterpret_cast<const char*>(start), available);
            gathered = true;
            m_cursor += available;
        }
        if (!Fill()) {
            m_cursor = m_bufferLength;
            if (!gathered)
                return false;
            line = {reinterpret_cast<const uint8_t*>(m_longLine.data()), m_longLine.size()};
            return true;
        }
    }
}

// Steps over the line end at the cursor: LF; a run of CRs followed by LF
// (CR LF, and CR CR LF from files converted twice); else one lone CR.
void CEncodedTextFile::SkipLineEnd(size_t unitSize)
{
    if (m_bufferLength - m_cursor < unitSize)
        return;
    if (UnitAt(m_cursor, unitSize) == kLineFeed) {
        m_cursor += unitSize;
        return;
    }
    const int64_t position = m_bufferOffset + static_cast<int64_t>(m_cursor);
    if (m_bufferOffset >= 0 && position >= m_loneCarriageReturnsStart && position < m_loneCarriageReturnsEnd) {
        m_cursor += unitSize;
        return;
    }
    size_t run = unitSize;
    for (;;) {
        while (m_bufferLength - m_cursor >= run + unitSize &&
               UnitAt(m_cursor + run, unitSize) == kCarriageReturn)
            run += unitSize;
        if (m_bufferLength - m_cursor >= run + unitSize)
            break;
        // The run reaches the end of what is buffered. Fill keeps the bytes
        // from the cursor on; when the buffer is all CRs it has no room and
        // the first CR is taken alone.
        if (!Fill())
            break;
    }
    const bool unitAfterRunSeen = m_bufferLength - m_cursor >= run + unitSize;
    if (unitAfterRunSeen && UnitAt(m_cursor + run, unitSize) == kLineFeed) {
        m_cursor += run + unitSize;
        return;
    }
    // Without an LF after it every CR of the run ends a line alone; a long
    // run would otherwise be scanned once per CR.
    if (unitAfterRunSeen && m_bufferOffset >= 0) {
        m_loneCarriageReturnsStart = m_bufferOffset + static_cast<int64_t>(m_cursor);
        m_loneCarriageReturnsEnd = m_loneCarriageReturnsStart + static_cast<int64_t>(run);
    }
    m_cursor += unitSize;
}

// The line's bytes p[0, n) as text. The characters are written straight
// into out: resizing a string that held the previous line touches little,
// where a copy would cost a runtime call per line.
void CEncodedTextFile::DecodeInto(std::wstring& out, const uint8_t* p, size_t n)
{
    switch (m_encoding) {
    case TextEncodingAnsi:
    case TextEncodingBig5:
        out.resize(n);
        m_kernels->widenBytes(p, n, out.data());
        break;
    case TextEncodingUtf8:
        out.resize(n);
        out.resize(m_kernels->decodeUtf8(p, n, out.data()));
        break;
    case TextEncodingUtf16Le:
        out.resize(n / 2);
        m_kernels->copyUnits(p, n / 2, out.data());
        break;
    case TextEncodingUtf16Be:
        out.resize(n / 2);
        m_kernels->swapUnits(p, n / 2, out.data());
        break;
    default:
        out = CodePageToWide(std::string_view(reinterpret_cast<const char*>(p), n), CP_ACP);
        break;
    }
}

bool CEncodedTextFile::ReadLine(std::wstring& out)
{
    try {
        // Most lines end inside the buffer: found there and decoded from
        // there, with the usual line ends (LF, CR LF) stepped over inline.
        if (m_encoding < TextEncodingAnsi || m_encoding > TextEncodingBig5) {
            out.clear();
            return false;
        }
        const size_t unitSize = UnitSize();
        const size_t available = (m_bufferLength - m_cursor) / unitSize * unitSize;
        if (available > 0 && m_encoding != TextEncodingByteText) {
            const uint8_t* start = m_buffer.get() + m_cursor;
            size_t end = unitSize == 1 ? m_kernels->findLineEnd8(start, available)
                                       : 2 * m_kernels->findLineEnd16(
                                                 start, available / 2,
                                                 m_encoding == TextEncodingUtf16Be);
            if (end < available) {
                DecodeInto(out, start, end);
                size_t at = m_cursor + end;
                m_cursor = at;
                if (UnitAt(at, unitSize) == kLineFeed)
                    m_cursor = at + unitSize;
                else if (m_bufferLength - at >= 2 * unitSize &&
                         UnitAt(at + unitSize, unitSize) == kLineFeed)
                    m_cursor = at + 2 * unitSize;
                else
                    SkipLineEnd(unitSize);
                return true;
            }
        }
        // A line that reaches past what is buffered, or byte text.
        if (!SourceOpen() || !PrepareBuffer()) {
            out.clear();
            return false;
        }
        LineBytes line;
        if (!NextRawLine(unitSize, line)) {
            out.clear();
            return false;
        }
        DecodeInto(out, line.begin, line.size);
        SkipLineEnd(unitSize);
        return true;
    } catch (...) {
        out.clear();
        return false;
    }
}

} // namespace sl
