#include "common/encoded_text_file.h"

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

// Skips bytes below 0x80 from p, four at a time while four remain.
inline size_t SkipAscii(const uint8_t* p, size_t i, size_t n)
{
    while (i + 4 <= n) {
        uint32_t word;
        memcpy(&word, p + i, 4);
        if (word & 0x80808080u)
            break;
        i += 4;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Judges a file without a byte-order mark from all of its bytes, given in
// pieces: is it well-formed UTF-8 with at least one multibyte sequence, and
// do its byte pairs look like Big5 rather than GB2312?
class CEncodingSniffer {
public:
    explicit CEncodingSniffer(bool countBig5) : m_countBig5(countBig5) {}

    void Feed(const uint8_t* p, size_t n)
    {
        if (m_utf8Valid)
            FeedUtf8(p, n);
        if (m_countBig5)
            FeedBig5(p, n);
    }

    // Whether further bytes can still change a verdict.
    bool WantsMore() const { return m_utf8Valid || m_countBig5; }

    bool IsUtf8() const { return m_utf8Valid && m_utf8Pending == 0 && m_multibyte > 0; }

    // The pair counts: i pairs in all, j in the GB2312 ranges, k in the Big5
    // range. A lead byte left without a partner at the end is not a pair.
    bool IsBig5() const
    {
        return m_countBig5 && m_big5 > m_gb && m_big5 > 6 * m_pairs / 7 && m_pairs > 500;
    }

private:
    void FeedUtf8(const uint8_t* p, size_t n)
    {
        size_t i = 0;
        while (i < n) {
            if (m_utf8Pending == 0) {
                i = SkipAscii(p, i, n);
                if (i == n)
                    break;
                uint8_t b = p[i++];
                m_low = 0x80;
                m_high = 0xBF;
                // Well-formed sequences only (no overlong forms, no
                // surrogates, nothing past U+10FFFF), so that ANSI text is
                // not taken for UTF-8 by accident.
                if (b >= 0xC2 && b <= 0xDF) {
                    m_utf8Pending = 1;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    m_utf8Pending = 2;
                    if (b == 0xE0)
                        m_low = 0xA0;
                    else if (b == 0xED)
                        m_high = 0x9F;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    m_utf8Pending = 3;
                    if (b == 0xF0)
                        m_low = 0x90;
                    else if (b == 0xF4)
                        m_high = 0x8F;
                } else {
                    m_utf8Valid = false;
                    return;
                }
            } else {
                uint8_t c = p[i++];
                if (c < m_low || c > m_high) {
                    m_utf8Valid = false;
                    return;
                }
                m_low = 0x80;
                m_high = 0xBF;
                if (--m_utf8Pending == 0)
                    ++m_multibyte;
            }
        }
    }

    void CountPair(uint8_t b, uint8_t c)
    {
        ++m_pairs;
        bool gbTrail = c >= 0xA1 && c <= 0xFE;
        if (gbTrail && ((b >= 0xA1 && b <= 0xA8) || (b >= 0xB0 && b <= 0xF6)))
            ++m_gb;
        unsigned value = static_cast<unsigned>(b) << 8 | c;
        if (value >= 0xA440 && value <= 0xC67E)
            ++m_big5;
    }

    void FeedBig5(const uint8_t* p, size_t n)
    {
        size_t i = 0;
        if (m_leadPending && n > 0) {
            CountPair(m_lead, p[0]);
            m_leadPending = false;
            i = 1;
        }
        while (i < n) {
            i = SkipAscii(p, i, n);
            if (i == n)
                break;
            if (i + 1 < n) {
                CountPair(p[i], p[i + 1]);
                i += 2;
            } else {
                m_lead = p[i];
                m_leadPending = true;
                ++i;
            }
        }
    }

    bool m_utf8Valid = true;
    int m_utf8Pending = 0; // continuation bytes still owed
    uint8_t m_low = 0x80;  // range of the next continuation byte
    uint8_t m_high = 0xBF;
    uint64_t m_multibyte = 0;

    bool m_countBig5;
    bool m_leadPending = false;
    uint8_t m_lead = 0;
    uint64_t m_pairs = 0;
    uint64_t m_gb = 0;
    uint64_t m_big5 = 0;
};

// Decodes UTF-8 into out (room for n characters: no sequence makes more
// characters than it has bytes) and returns the count. Two- and three-byte
// sequences give their 16-bit value; four-byte ones a surrogate pair. A
// byte that cannot start a sequence, and a sequence cut short by a byte
// that does not continue it (or by the end), each become one '?'; the byte
// that broke the sequence is not consumed, so a line end after a stray
// lead byte stays a line end.
size_t DecodeUtf8(const uint8_t* p, size_t n, wchar_t* out)
{
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        int need;
        uint32_t value;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (b >= 0xC0 && b <= 0xDF) {
            need = 1;
            value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            value = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            value = b & 0x07;
            // Keeps the result within U+10000..U+10FFFF.
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            out[o++] = L'?';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        for (; got < need && j < n; ++got, ++j) {
            uint8_t c = p[j];
            if (c < low || c > high)
                break;
            low = 0x80;
            high = 0xBF;
            value = value << 6 | (c & 0x3F);
        }
        i = j;
        if (got < need) {
            out[o++] = L'?';
        } else if (need == 3) {
            value -= 0x10000;
            out[o++] = static_cast<wchar_t>(0xD800 + (value >> 10));
            out[o++] = static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
        } else {
            out[o++] = static_cast<wchar_t>(value & 0xFFFF);
        }
    }
    return o;
}

// UTF-8 of text. A surrogate pair becomes one four-byte sequence; a lone
// surrogate and U+FFFF become '?', so the output is always well-formed.
std::string EncodeUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                   text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            uint32_t value = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            out += static_cast<char>(0xF0 | (value >> 18));
            out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += '?';
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

CEncodedTextFile::CEncodedTextFile() = default;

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
}

// Moves what is left to the front and reads as much as fits after it;
// false when nothing new arrived (end of file, error or no room).
bool CEncodedTextFile::Fill()
{
    if (!m_buffer)
        return false;
    if (m_bufferOffset < 0) {
        m_bufferOffset = CStreamFile::GetPosition();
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
    uint32_t got = CStreamFile::Read(m_buffer.get() + m_bufferLength, static_cast<uint32_t>(room));
    m_bufferLength += got;
    return got > 0;
}

bool CEncodedTextFile::Open(const wchar_t* path, uint32_t flags)
{
    ResetReader(0);
    m_encoding = m_defaultEncoding;
    m_markLength = 0;
    return CStreamFile::Open(path, flags);
}

bool CEncodedTextFile::Open(const wchar_t* path)
{
    ResetReader(0);
    m_encoding = m_defaultEncoding;
    m_markLength = 0;
    // Always binary: the class frames lines itself, so neither Ctrl-Z nor
    // the runtime's CR handling can cut or merge them.
    if (!CStreamFile::Open(path, kFileReadBinaryShared))
        return false;
    if (!PrepareBuffer()) {
        Close();
        return false;
    }
    // The class reads whole blocks itself; a second buffer in the runtime
    // would only copy every byte once more.
    setvbuf(m_stream, nullptr, _IONBF, 0);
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

// Reads the whole file (the first block is already in the buffer) and
// leaves the buffer holding the file's start again, or empty at offset 0.
void CEncodedTextFile::DetectWithoutMark(const wchar_t* path)
{
    CEncodingSniffer sniffer(!EndsWithNoCase(path, kSkipBig5Suffix));
    sniffer.Feed(m_buffer.get(), m_bufferLength);
    if (m_bufferLength == kReadBlockSize) {
        // More than one block: scan the rest through the same buffer, then
        // come back to the start.
        int64_t offset = static_cast<int64_t>(m_bufferLength);
        while (sniffer.WantsMore()) {
            uint32_t got = CStreamFile::Read(m_buffer.get(), kReadBlockSize);
            if (got == 0)
                break;
            sniffer.Feed(m_buffer.get(), got);
            offset += got;
        }
        m_bufferLength = 0;
        m_cursor = 0;
        m_bufferOffset = offset;
    }
    if (sniffer.IsUtf8())
        m_encoding = TextEncodingUtf8;
    else if (sniffer.IsBig5())
        m_encoding = TextEncodingBig5;
}

bool CEncodedTextFile::Create(const wchar_t* path, TextEncoding encoding)
{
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
        position = CStreamFile::GetPosition();
        if (position < 0)
            return -1;
    } else {
        position = m_bufferOffset + static_cast<int64_t>(m_cursor);
    }
    return position - m_markLength;
}

int64_t CEncodedTextFile::GetLength()
{
    int64_t length = CStreamFile::GetLength();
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
    if (CStreamFile::Seek(streamTarget, kSeekBegin) < 0) {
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
        direct = CStreamFile::Read(static_cast<uint8_t*>(buffer) + fromBuffer,
                                   n - static_cast<uint32_t>(fromBuffer));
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
    if (!SyncForWrite())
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
    ResetReader(-1);
}

void CEncodedTextFile::AbortClose()
{
    CStreamFile::AbortClose();
    ResetReader(-1);
}

uint32_t CEncodedTextFile::UnitAt(size_t offset, size_t unitSize) const
{
    const uint8_t* p = m_buffer.get() + offset;
    if (unitSize == 1)
        return p[0];
    if (m_encoding == TextEncodingUtf16Be)
        return static_cast<uint32_t>(p[0]) << 8 | p[1];
    return static_cast<uint32_t>(p[1]) << 8 | p[0];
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
        size_t stop = 0;
        if (unitSize == 1) {
            while (stop < available && start[stop] != kLineFeed && start[stop] != kCarriageReturn)
                ++stop;
        } else {
            while (stop < available) {
                uint32_t unit = UnitAt(m_cursor + stop, unitSize);
                if (unit == kLineFeed || unit == kCarriageReturn)
                    break;
                stop += unitSize;
            }
        }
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
    if (m_bufferLength - m_cursor >= run + unitSize &&
        UnitAt(m_cursor + run, unitSize) == kLineFeed)
        m_cursor += run + unitSize;
    else
        m_cursor += unitSize;
}

bool CEncodedTextFile::ReadDecodedLine(std::wstring& out)
{
    size_t unitSize =
        (m_encoding == TextEncodingUtf16Le || m_encoding == TextEncodingUtf16Be) ? 2 : 1;
    LineBytes line;
    if (!NextRawLine(unitSize, line))
        return false;
    const uint8_t* p = line.begin;
    size_t n = line.size;
    switch (m_encoding) {
    case TextEncodingAnsi:
    case TextEncodingBig5: {
        out.resize(n);
        wchar_t* target = out.data();
        for (size_t i = 0; i < n; ++i)
            target[i] = p[i];
        break;
    }
    case TextEncodingUtf8:
        out.resize(n);
        out.resize(DecodeUtf8(p, n, out.data()));
        break;
    case TextEncodingUtf16Le:
        out.resize(n / 2);
        memcpy(out.data(), p, n);
        break;
    case TextEncodingUtf16Be: {
        out.resize(n / 2);
        wchar_t* target = out.data();
        for (size_t i = 0; i < n / 2; ++i)
            target[i] = static_cast<wchar_t>(p[2 * i] << 8 | p[2 * i + 1]);
        break;
    }
    default:
        out = CodePageToWide(std::string_view(reinterpret_cast<const char*>(p), n), CP_ACP);
        break;
    }
    SkipLineEnd(unitSize);
    return true;
}

bool CEncodedTextFile::ReadLine(std::wstring& out)
{
    out.clear();
    if (!m_stream || m_encoding < TextEncodingAnsi || m_encoding > TextEncodingBig5 ||
        !PrepareBuffer())
        return false;
    try {
        return ReadDecodedLine(out);
    } catch (...) {
        out.clear();
        return false;
    }
}

} // namespace sl
