// Helpers over std::wstring (UTF-16 on this target) that the readers and
// renderers share: trimming, case folding, comparison, replacement,
// splitting and formatted output.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

// White space as the text formats mean it: space, tab, CR, LF, VT, FF.
inline bool IsSpaceChar(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

std::wstring TrimLeft(std::wstring_view text);
std::wstring TrimRight(std::wstring_view text);
std::wstring Trim(std::wstring_view text);
// The trimmed part of text, not copied.
std::wstring_view TrimView(std::wstring_view text);
// Trim on the text itself, keeping its buffer (no allocation).
void TrimInPlace(std::wstring& text);

// Case folding of the whole UTF-16 range the system's locale knows
// (CharLowerBuffW/CharUpperBuffW), not only ASCII.
std::wstring ToLower(std::wstring_view text);
std::wstring ToUpper(std::wstring_view text);
wchar_t ToLowerChar(wchar_t c);

// <0, 0, >0 like wcscmp, ignoring case.
int CompareNoCase(std::wstring_view a, std::wstring_view b);
inline bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return CompareNoCase(a, b) == 0; }
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);
bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix);

// Replaces every occurrence of from (non-empty) by to, left to right, and
// returns the number of replacements.
size_t ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to);

// Splits at every separator; no trimming, empty parts kept.
std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator);

// printf-style formatting into a wide string; wide strings need %ls.
std::wstring Format(const wchar_t* format, ...);
std::wstring FormatV(const wchar_t* format, va_list args);

// UTF-8 <-> UTF-16 at the narrow edges (CSRI file names, some headers).
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// Narrow text in a code page (CP_ACP for the ANSI one) <-> UTF-16.
std::wstring CodePageToWide(std::string_view text, unsigned codePage);
std::string WideToCodePage(std::wstring_view text, unsigned codePage);

} // namespace sl
