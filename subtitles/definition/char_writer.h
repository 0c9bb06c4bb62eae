// The encoding counterpart of CCharReader, used when a definition tree is
// written back as text: UTF-16 units in, UTF-8 or UTF-16 bytes (or the units
// themselves) out, with an optional byte-order mark before the first one.
#pragma once

#include <cstdint>
#include <string>

#include "subtitles/definition/char_reader.h"

namespace sl {

class CCharWriter {
public:
    // state: Utf8, Utf16Le, Utf16Be or Utf16Units; the two undetermined states
    // throw (writing nothing would lose the text silently). writeMark: put
    // U+FEFF first (not in Utf16Units).
    CCharWriter(CharStreamState state, bool writeMark);
    virtual ~CCharWriter() = default;

    // Writes one UTF-16 unit. A surrogate pair becomes one four-byte UTF-8
    // sequence; a lone surrogate is written as U+FFFD.
    void PutChar(wchar_t unit);
    // printf-style formatting, each unit through PutChar.
    void Format(const wchar_t* format, ...);
    void PutText(const std::wstring& text);
    // Ends the text: a high surrogate still waiting for its pair is written
    // as U+FFFD.
    void Finish();

protected:
    // One byte, or one UTF-16 unit in state Utf16Units.
    virtual void WriteUnit(uint16_t unit) = 0;

private:
    void PutCodePoint(uint32_t value);

    CharStreamState m_state;
    bool m_markPending;
    wchar_t m_pendingHighSurrogate = 0;
};

// Collects what is written in memory: each write as a byte in Bytes() and
// as a unit in Units() (the one that fits the writer's state is the text).
class CMemoryCharWriter : public CCharWriter {
public:
    using CCharWriter::CCharWriter;
    const std::string& Bytes() const { return m_bytes; }
    const std::wstring& Units() const { return m_units; }

protected:
    void WriteUnit(uint16_t unit) override;

private:
    std::string m_bytes;
    std::wstring m_units;
};

} // namespace sl
