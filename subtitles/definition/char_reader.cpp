/*
 * Turns raw units into characters in a chain: the concrete reader's ReadUnit delivers a unit,
 * DecodeChar combines units as the stream state says, FillLookahead queues the result and
 * ConsumeChar takes it off while counting lines and columns. PeekChar drops comments at the head
 * of the queue; the raw calls use the same queue without that check, so both kinds can be mixed. A
 * source must keep returning -1 once it has ended, since the lookahead may ask again.
 */
#include "subtitles/definition/char_reader.h"

#include <cwchar>
#include <cwctype>

#include "platform/wide_string.h"

namespace sl {

namespace {

constexpr int kReplacementChar = 0xFFFD;

// One UTF-8 sequence form: what the lead byte looks like, how many
// continuation bytes follow and the least value it may encode (anything
// smaller is an overlong form, which is malformed).
struct Utf8Form {
    int leadMask;
    int leadBits;
    int continuationCount;
    int minimumValue;
};

constexpr Utf8Form kUtf8Forms[] = {
    {0xE0, 0xC0, 1, 0x80},
    {0xF0, 0xE0, 2, 0x800},
    {0xF8, 0xF0, 3, 0x10000},
};

} // namespace

int CCharReader::ReadRawUnit()
{
    if (m_hasPushedBackUnit) {
        m_hasPushedBackUnit = false;
        return m_pushedBackUnit;
    }
    return ReadUnit();
}

int CCharReader::DecodeUtf8(int lead)
{
    // Takes ASCII, for which no continuation bytes are read.
    if (lead < 0x80)
        return lead;
    for (const Utf8Form& form : kUtf8Forms) {
        if ((lead & form.leadMask) != form.leadBits)
            continue;
        // Keeps the payload bits of the lead byte. E2 82 AC: E2 leaves 2, 82 makes it 0x82, AC
        // makes it 0x20AC.
        int value = lead & ~form.leadMask & 0xFF;
        for (int i = 0; i < form.continuationCount; ++i) {
            int unit = ReadRawUnit();
            if (unit < 0 || (unit & 0xC0) != 0x80) {
                // The unit starts something else (or is the end): it is read
                // again by the next decode.
                m_pushedBackUnit = unit;
                m_hasPushedBackUnit = true;
                return kReplacementChar;
            }
            value = (value << 6) | (unit & 0x3F);
        }
        // Overlong forms (C0 80 gives 0), values past Unicode's range and encoded surrogates are
        // well-formed bit patterns, so they are caught only here, after the whole sequence is
        // consumed.
        if (value < form.minimumValue || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return kReplacementChar;
        // The high half goes out now, the low half at the next decode. U+1F600 leaves 0xF600,
        // which gives D83D and then DE00.
        if (value > 0xFFFF) {
            value -= 0x10000;
            m_pendingLowSurrogate = 0xDC00 | (value & 0x3FF);
            return 0xD800 | (value >> 10);
        }
        return value;
    }
    // A stray continuation byte or a lead byte of a form longer than four.
    return kReplacementChar;
}

int CCharReader::DecodeChar()
{
    // Zero can mean "none" because a low half is at least 0xDC00. It must go out before another
    // unit is read, or the pair would be torn apart.
    if (m_pendingLowSurrogate != 0) {
        int low = m_pendingLowSurrogate;
        m_pendingLowSurrogate = 0;
        return low;
    }
    if (m_state == CharStreamState::Undetermined) {
        // Set before sniffing so that a missing or partial mark leaves this state behind and later
        // decodes throw too. An empty byte source also ends up here: it throws instead of reading
        // as the end.
        m_state = CharStreamState::NoMark;
        int first = ReadRawUnit();
        if (first == 0xEF) {
            if (ReadRawUnit() == 0xBB && ReadRawUnit() == 0xBF)
                m_state = CharStreamState::Utf8;
        } else if (first == 0xFE) {
            if (ReadRawUnit() == 0xFF)
                m_state = CharStreamState::Utf16Be;
        } else if (first == 0xFF) {
            if (ReadRawUnit() == 0xFE)
                m_state = CharStreamState::Utf16Le;
        }
    }
    if (m_state == CharStreamState::NoMark)
        ThrowDefinitionError(DefinitionErrorKind::NoByteOrderMark,
                             L"The text has no byte-order mark (UTF-8 or UTF-16 expected)");
    int unit = ReadRawUnit();
    if (unit < 0)
        return kEnd;
    switch (m_state) {
    case CharStreamState::Utf8:
        return DecodeUtf8(unit);
    case CharStreamState::Utf16Le: {
        int high = ReadRawUnit();
        // A single byte left over at the end makes no character and reads as the end.
        return high < 0 ? kEnd : unit + (high << 8);
    }
    case CharStreamState::Utf16Be: {
        int low = ReadRawUnit();
        return low < 0 ? kEnd : (unit << 8) + low;
    }
    default:
        return unit;
    }
}

void CCharReader::FillLookahead()
{
    // Callers never ask for more than two characters of lookahead.
    m_lookahead[m_lookaheadCount++] = DecodeChar();
}

void CCharReader::ConsumeChar()
{
    // Nothing is fetched here: each caller must have filled at least one slot.
    if (m_lookaheadCount == 0)
        ThrowError(DefinitionErrorKind::LookaheadExhausted, L"Read past the available characters");
    int c = m_lookahead[0];
    m_lookahead[0] = m_lookahead[1];
    --m_lookaheadCount;
    // The end leaves line and column alone, so an error raised there still points at the last real
    // character.
    if (c == kEnd)
        return;
    if (c == L'\n') {
        ++m_line;
        m_column = -1;
    }
    ++m_column;
}

// Needs both slots filled. Returns true when it consumed a comment, after which the queue may be
// empty and the caller has to refill it.
bool CCharReader::SkipComment()
{
    if (m_lookahead[0] != L'/' || (m_lookahead[1] != L'/' && m_lookahead[1] != L'*'))
        return false;
    bool lineComment = m_lookahead[1] == L'/';
    ConsumeChar();
    ConsumeChar();
    if (lineComment) {
        // The newline that ends a line comment goes with it.
        for (;;) {
            FillLookahead();
            int c = m_lookahead[0];
            ConsumeChar();
            if (c == L'\n' || c == kEnd)
                return true;
        }
    }
    FillLookahead();
    for (;;) {
        FillLookahead();
        int c = m_lookahead[0];
        ConsumeChar();
        if (c == kEnd)
            return true;
        if (c == L'*' && m_lookahead[0] == L'/') {
            ConsumeChar();
            return true;
        }
    }
}

int CCharReader::PeekChar()
{
    for (;;) {
        while (m_lookaheadCount < 2)
            FillLookahead();
        if (!SkipComment())
            return m_lookahead[0];
    }
}

int CCharReader::GetChar()
{
    // Two queued characters can only come from PeekChar, which has then already skipped comments
    // here. Afterwards one character stays queued, not yet checked for a comment, so a raw read
    // right after an opening quote still sees a leading "//".
    if (m_lookaheadCount < 2)
        PeekChar();
    int c = m_lookahead[0];
    ConsumeChar();
    return c;
}

int CCharReader::PeekRawChar()
{
    if (m_lookaheadCount == 0)
        FillLookahead();
    return m_lookahead[0];
}

int CCharReader::GetRawChar()
{
    int c = PeekRawChar();
    ConsumeChar();
    return c;
}

int CCharReader::SkipSpace(const wchar_t* extra)
{
    for (;;) {
        int c = PeekChar();
        if (!IsPropSpace(c, extra))
            return c;
        GetChar();
    }
}

bool CCharReader::IsPropSpace(int c, const wchar_t* extra)
{
    // Rejects the end and also zero, for which wcschr would find the terminator of extra and
    // report a match.
    if (c <= 0 || c > 0xFFFF)
        return false;
    // ASCII, by far the most common, without a call into the runtime.
    if (c < 0x80) {
        if (c == L' ' || (c >= L'\t' && c <= L'\r'))
            return true;
    } else if (c != 0xA0 && iswspace(static_cast<wint_t>(c))) {
        return true;
    }
    return extra != nullptr && wcschr(extra, static_cast<wchar_t>(c)) != nullptr;
}

void CCharReader::ThrowError(DefinitionErrorKind kind, const wchar_t* format, ...) const
{
    va_list args;
    va_start(args, format);
    std::wstring message = FormatV(format, args);
    va_end(args);
    int line = m_line + 1;
    int column = m_column + 1;
    // The finished message goes in as an argument, not as a format, so a percent sign in it is
    // harmless.
    throw CDefinitionError(kind, Format(L"Line %d, column %d: %ls", line, column, message.c_str()),
                           line, column);
}

CFileCharReader::~CFileCharReader()
{
    if (m_file != nullptr)
        fclose(m_file);
}

int CFileCharReader::ReadUnit()
{
    // A null file is accepted by the constructor and reported only at the first read.
    if (m_file == nullptr)
        ThrowError(DefinitionErrorKind::NullFile, L"No file to read from");
    int c = fgetc(m_file);
    // fgetc returns EOF for a read error as well, so a failing file simply ends early.
    return c == EOF ? kEnd : c;
}

CBufferCharReader::CBufferCharReader(const uint8_t* buffer, int32_t length)
    : m_buffer(buffer), m_length(length)
{
    // When the constructor throws, the destructor does not run and the buffer stays with the
    // caller.
    if (buffer == nullptr)
        ThrowError(DefinitionErrorKind::NullBuffer, L"No buffer to read from");
    if (length < 0)
        ThrowError(DefinitionErrorKind::BadBufferLength, L"Negative buffer length %d", length);
}

CBufferCharReader::~CBufferCharReader()
{
    if (m_ownsBuffer)
        delete[] m_buffer;
    m_buffer = nullptr;
}

int CBufferCharReader::ReadUnit()
{
    if (m_buffer == nullptr)
        ThrowError(DefinitionErrorKind::NullBuffer, L"No buffer to read from");
    if (m_position >= m_length)
        return kEnd;
    return m_buffer[m_position++];
}

int CStringCharReader::ReadUnit()
{
    if (m_position >= static_cast<int32_t>(m_text.size()))
        return kEnd;
    // The unsigned cast keeps units from 0x8000 up positive, so 0xFFFF is not mistaken for the
    // end.
    return static_cast<uint16_t>(m_text[m_position++]);
}

} // namespace sl
