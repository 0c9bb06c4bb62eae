/*
 * Encodes UTF-16 units one at a time: PutChar writes the pending mark and, for UTF-8, joins
 * surrogate pairs, PutCodePoint splits the value into units for the chosen encoding, and WriteUnit
 * of the derived class stores them. The pending high surrogate lives across calls, so a pair may
 * be split between two PutText calls. Call Finish after the last text, as the destructor does not
 * write a waiting surrogate.
 */
#include "subtitles/definition/char_writer.h"

#include <cstdarg>

#include "platform/wide_string.h"

namespace sl {

namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

CCharWriter::CCharWriter(CharStreamState state, bool writeMark) : m_state(state), m_markPending(writeMark)
{
    if (state == CharStreamState::Undetermined || state == CharStreamState::NoMark)
        ThrowDefinitionError(DefinitionErrorKind::WriterStateUnset, L"The text writer has no encoding");
}

void CCharWriter::PutChar(wchar_t unitChar)
{
    uint32_t unit = static_cast<uint16_t>(unitChar);
    if (m_markPending) {
        // Cleared first, because the mark itself goes through PutChar and would otherwise recurse
        // without end. The mark waits for the first character, so an empty text gets none.
        m_markPending = false;
        if (m_state != CharStreamState::Utf16Units)
            PutChar(static_cast<wchar_t>(0xFEFF));
    }
    // Only UTF-8 needs whole code points; the other states write each unit as it comes.
    if (m_state != CharStreamState::Utf8) {
        PutCodePoint(unit);
        return;
    }
    if (m_pendingHighSurrogate != 0) {
        uint32_t high = static_cast<uint16_t>(m_pendingHighSurrogate);
        m_pendingHighSurrogate = 0;
        if (IsLowSurrogate(unit)) {
            // Reverses the split into halves: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            PutCodePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
        // The waiting half had no partner. The current unit is still handled below and may itself
        // be a high half: D83D followed by 'A' gives U+FFFD and 'A'.
        PutCodePoint(0xFFFD);
    }
    if (IsHighSurrogate(unit)) {
        m_pendingHighSurrogate = unitChar;
        return;
    }
    PutCodePoint(IsLowSurrogate(unit) ? 0xFFFD : unit);
}

void CCharWriter::PutCodePoint(uint32_t value)
{
    switch (m_state) {
    case CharStreamState::Utf8:
        if (value < 0x80) {
            WriteUnit(static_cast<uint16_t>(value));
        } else if (value < 0x800) {
            WriteUnit(static_cast<uint16_t>(0xC0 | (value >> 6)));
            WriteUnit(static_cast<uint16_t>(0x80 | (value & 0x3F)));
        } else if (value == 0xFFFF) {
            WriteUnit('?'); // a noncharacter: no reader should see it
        } else if (value < 0x10000) {
            // Four, six and six bits: U+20AC becomes E2 82 AC, and the mark U+FEFF becomes EF BB
            // BF.
            WriteUnit(static_cast<uint16_t>(0xE0 | (value >> 12)));
            WriteUnit(static_cast<uint16_t>(0x80 | ((value >> 6) & 0x3F)));
            WriteUnit(static_cast<uint16_t>(0x80 | (value & 0x3F)));
        } else {
            WriteUnit(static_cast<uint16_t>(0xF0 | (value >> 18)));
            WriteUnit(static_cast<uint16_t>(0x80 | ((value >> 12) & 0x3F)));
            WriteUnit(static_cast<uint16_t>(0x80 | ((value >> 6) & 0x3F)));
            WriteUnit(static_cast<uint16_t>(0x80 | (value & 0x3F)));
        }
        break;
    case CharStreamState::Utf16Le:
        WriteUnit(static_cast<uint16_t>(value & 0xFF));
        WriteUnit(static_cast<uint16_t>(value >> 8));
        break;
    case CharStreamState::Utf16Be:
        WriteUnit(static_cast<uint16_t>(value >> 8));
        WriteUnit(static_cast<uint16_t>(value & 0xFF));
        break;
    default:
        WriteUnit(static_cast<uint16_t>(value));
        break;
    }
}

void CCharWriter::Finish()
{
    if (m_pendingHighSurrogate != 0) {
        // Reset before writing, so a second Finish adds nothing.
        m_pendingHighSurrogate = 0;
        PutCodePoint(0xFFFD);
    }
}

void CCharWriter::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatV(format, args);
    va_end(args);
    PutText(text);
}

void CCharWriter::PutText(const std::wstring& text)
{
    for (wchar_t c : text)
        PutChar(c);
}

void CMemoryCharWriter::WriteUnit(uint16_t unit)
{
    m_bytes.push_back(static_cast<char>(unit & 0xFF));
    m_units.push_back(static_cast<wchar_t>(unit));
}

} // namespace sl
