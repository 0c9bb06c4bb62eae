// The error that the definition language's readers, parser and tree throw.
// Its text is the whole message as users see it; reader errors carry the
// 1-based line and column of the last consumed character in front of it.
// Nothing of this type may leave a COM method: the stream objects catch it.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

namespace sl {

// What went wrong, so callers and tests need not match message texts.
enum class DefinitionErrorKind {
    NoByteOrderMark,
    LookaheadExhausted,
    NullFile,
    NullBuffer,
    BadBufferLength,
    MissingTypeAndName,
    EmptyType,
    IdentifierAfterDot,
    DigitFirst,
    MisplacedAtSign,
    NewlineInString,
    UnterminatedString,
    EscapeAtEnd,
    BadNumberCharacter,
    NumberExpected,
    RawBlockExpected,
    UnterminatedRawBlock,
    ValueAlreadySet,
    UnexpectedCharacter,
    UndefinedReference,
    ReferenceOutOfScope,
    SelfReference,
    NestingTooDeep,
    StrayCloseBrace,
    Redefinition,
    TypeMismatch,
    NoValue,
    NotANumber,
    SignInHexadecimal,
    BadNumber,
    BadBoolean,
    TokenIndex,
    WriterStateUnset,
    BracketExpected,
    UnmatchedBracket,
    NestedGroup,
    BadSize,
};

class CDefinitionError : public std::exception {
public:
    // line and column are 1-based; 0 when the error has no position.
    CDefinitionError(DefinitionErrorKind kind, std::wstring text, int line = 0, int column = 0)
        : m_kind(kind), m_text(std::move(text)), m_line(line), m_column(column)
    {
    }

    DefinitionErrorKind Kind() const { return m_kind; }
    const std::wstring& Text() const { return m_text; }
    int Line() const { return m_line; }
    int Column() const { return m_column; }
    const char* what() const noexcept override { return "definition language error"; }

private:
    DefinitionErrorKind m_kind;
    std::wstring m_text;
    int m_line;
    int m_column;
};

// printf-style formatting into a new wide string (wide arguments need %ls).
std::wstring MakeFormattedString(const wchar_t* format, ...);

// Throws a positionless error whose text is format filled with the arguments.
[[noreturn]] void ThrowDefinitionError(DefinitionErrorKind kind, const wchar_t* format, ...);

} // namespace sl
