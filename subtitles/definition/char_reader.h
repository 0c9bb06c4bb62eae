// Character streams of the definition language: a reader decodes the units
// of its source (bytes with a byte-order mark, or UTF-16 units) into UTF-16
// characters, keeps two characters of lookahead, skips // and /* */
// comments (except in raw reads, for quoted strings) and counts lines and
// columns for error messages.
//
// Characters above U+FFFF come out as a surrogate pair, as a UTF-16 source
// delivers them, so both encodings of one file read alike. Malformed UTF-8
// reads as U+FFFD, one per bad unit; the end of the source reads as -1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "subtitles/definition/definition_error.h"

namespace sl {

class CCharSource {
public:
    virtual ~CCharSource() = default;
    // The next raw unit (a byte, or a UTF-16 unit for string sources), or -1
    // at the end.
    virtual int ReadUnit() = 0;
};

// How the source's units become characters.
enum class CharStreamState : int32_t {
    Undetermined = 0, // the next decode sniffs a byte-order mark
    NoMark = 1,       // no mark was found: every decode throws
    Utf8 = 2,
    Utf16Le = 3,      // mark FF FE
    Utf16Be = 4,      // mark FE FF
    Utf16Units = 5,   // the source delivers UTF-16 units, no mark is sniffed
};

class CCharReader : public CCharSource {
public:
    static constexpr int kEnd = -1;

    // The next character after comments, not consumed; -1 at the end.
    int PeekChar();
    // Consumes and returns the next character (comments skipped).
    int GetChar();
    // As PeekChar and GetChar, but comment openers are ordinary characters:
    // quoted strings are read this way so "http://x" keeps its slashes.
    int PeekRawChar();
    int GetRawChar();
    // Consumes characters while IsPropSpace holds; returns the first other
    // one, not consumed. extra: further separator characters, or null.
    int SkipSpace(const wchar_t* extra = nullptr);

    // White space except U+00A0 (the markup's hard space), or a character of
    // the zero-terminated extra set.
    static bool IsPropSpace(int c, const wchar_t* extra = nullptr);

    // Throws a CDefinitionError whose text starts with the 1-based line and
    // column of the last consumed character.
    [[noreturn]] void ThrowError(DefinitionErrorKind kind, const wchar_t* format, ...) const;

    int Line() const { return m_line; }
    int Column() const { return m_column; }
    CharStreamState State() const { return m_state; }

protected:
    CCharReader() = default;
    explicit CCharReader(CharStreamState state) : m_state(state) {}

private:
    int DecodeChar();
    int DecodeUtf8(int lead);
    int ReadRawUnit();
    void FillLookahead();
    void ConsumeChar();
    bool SkipComment();

    int32_t m_line = 0;
    int32_t m_column = -1;
    CharStreamState m_state = CharStreamState::Undetermined;
    // Two-slot lookahead queue of decoded characters (-1 included).
    int m_lookahead[2] = {0, 0};
    int m_lookaheadCount = 0;
    // The low half of a surrogate pair whose high half was delivered last.
    int m_pendingLowSurrogate = 0;
    // A unit read while checking a UTF-8 sequence that belongs to the next one.
    int m_pushedBackUnit = 0;
    bool m_hasPushedBackUnit = false;
};

// Reads the bytes of a FILE* that the caller opened; closes it when destroyed.
class CFileCharReader : public CCharReader {
public:
    explicit CFileCharReader(FILE* file) : m_file(file) {}
    ~CFileCharReader() override;
    CFileCharReader(const CFileCharReader&) = delete;
    CFileCharReader& operator=(const CFileCharReader&) = delete;
    int ReadUnit() override;

private:
    FILE* m_file;
};

// Reads the bytes of a buffer (a media type's format block, a test text).
class CBufferCharReader : public CCharReader {
public:
    // A null buffer or a negative length throws. The buffer stays the
    // caller's unless SetOwnsBuffer(true) hands it over (freed with delete[]).
    CBufferCharReader(const uint8_t* buffer, int32_t length);
    ~CBufferCharReader() override;
    CBufferCharReader(const CBufferCharReader&) = delete;
    CBufferCharReader& operator=(const CBufferCharReader&) = delete;
    int ReadUnit() override;
    void SetOwnsBuffer(bool owns) { m_ownsBuffer = owns; }

private:
    const uint8_t* m_buffer;
    int32_t m_position = 0;
    int32_t m_length;
    bool m_ownsBuffer = false;
};

// Reads the UTF-16 units of its own copy of a wide string; no mark is sniffed.
class CStringCharReader : public CCharReader {
public:
    explicit CStringCharReader(std::wstring text)
        : CCharReader(CharStreamState::Utf16Units), m_text(std::move(text))
    {
    }
    int ReadUnit() override;

private:
    std::wstring m_text;
    int32_t m_position = 0;
};

} // namespace sl
