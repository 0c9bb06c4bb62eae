/*
 * Trims, folds, compares, replaces, splits, formats and converts strings, with no state kept
 * between calls. The comparisons all go through CompareNoCase, which folds one UTF-16 unit at a
 * time with ToLowerChar, and the UTF-8 conversions are the code page ones with CP_UTF8. Failures
 * in formatting or conversion come back as an empty string, which a caller cannot tell from an
 * empty result.
 */
#include "platform/wide_string.h"

#include <windows.h>

#include <climits>
#include <cwchar>

namespace sl {

std::wstring TrimLeft(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSpaceChar(text[i]))
        ++i;
    return std::wstring(text.substr(i));
}

std::wstring TrimRight(std::wstring_view text)
{
    size_t n = text.size();
    while (n > 0 && IsSpaceChar(text[n - 1]))
        --n;
    return std::wstring(text.substr(0, n));
}

std::wstring_view TrimView(std::wstring_view text)
{
    size_t i = 0, n = text.size();
    while (i < n && IsSpaceChar(text[i]))
        ++i;
    // The bound is i, not 0: for text that is all white space i has already reached n, and the
    // view comes out empty instead of n - i wrapping.
    while (n > i && IsSpaceChar(text[n - 1]))
        --n;
    return text.substr(i, n - i);
}

std::wstring Trim(std::wstring_view text)
{
    return std::wstring(TrimView(text));
}

void TrimInPlace(std::wstring& text)
{
    // The tail is cut first, so the erase at the front has fewer characters to move.
    size_t n = text.size();
    while (n > 0 && IsSpaceChar(text[n - 1]))
        --n;
    text.resize(n);
    size_t i = 0;
    while (i < n && IsSpaceChar(text[i]))
        ++i;
    text.erase(0, i);
}

std::wstring ToLower(std::wstring_view text)
{
    std::wstring out(text);
    if (!out.empty())
        CharLowerBuffW(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

std::wstring ToUpper(std::wstring_view text)
{
    std::wstring out(text);
    if (!out.empty())
        CharUpperBuffW(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

wchar_t ToLowerChar(wchar_t c)
{
    // ASCII is folded here without a system call, which matters because CompareNoCase folds both
    // sides unit by unit.
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    wchar_t one = c;
    CharLowerBuffW(&one, 1);
    return one;
}

int CompareNoCase(std::wstring_view a, std::wstring_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        wchar_t x = ToLowerChar(a[i]), y = ToLowerChar(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The common length is equal by now, so the shorter text sorts first: "abc" against "ABCD"
    // gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix)
{
    // The size test has to come first, since the subtraction would wrap for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() &&
           CompareNoCase(text.substr(text.size() - suffix.size()), suffix) == 0;
}

size_t ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    // An empty from would be found at the same place again and again, and the loop would not end.
    if (from.empty())
        return 0;
    size_t count = 0;
    std::wstring out;
    size_t start = 0;
    // The search resumes after the match in the old text, so inserted text is not searched again:
    // "aaa" with "aa" replaced by "b" gives "ba" and a count of 1. Since text is not changed
    // before the swap, from and to may be views into it.
    for (size_t at; (at = text.find(from, start)) != std::wstring::npos; start = at + from.size()) {
        if (count == 0)
            out.reserve(text.size());
        out.append(text, start, at - start);
        out.append(to);
        ++count;
    }
    if (count) {
        out.append(text, start, std::wstring::npos);
        text.swap(out);
    }
    return count;
}

std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    // The parts number one more than the separators: "a,,b" gives "a", "" and "b", and an empty
    // text gives one empty part.
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::wstring_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::wstring FormatV(const wchar_t* format, va_list args)
{
    std::wstring out(128, L'\0');
    for (;;) {
        // vswprintf uses up the list it is given, so each attempt takes a fresh copy of args.
        va_list copy;
        va_copy(copy, args);
        int n = vswprintf(out.data(), out.size(), format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < out.size()) {
            out.resize(n);
            return out;
        }
        // vswprintf does not say how much it needs: grow until it fits, with a
        // ceiling so that a broken format cannot grow without end.
        if (out.size() >= (1u << 24))
            return std::wstring();
        // Doubling from 128 reaches the ceiling of 2^24 characters after 17 steps; that size is
        // still tried before the function gives up.
        out.resize(out.size() * 2);
    }
}

std::wstring Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring out = FormatV(format, args);
    va_end(args);
    return out;
}

std::wstring CodePageToWide(std::string_view text, unsigned codePage)
{
    // The API takes int lengths, so a longer text would be misread after the cast, and it treats a
    // length of 0 as an error.
    if (text.empty() || text.size() > INT_MAX)
        return std::wstring();
    // The first call only measures. As the input length is explicit, no terminator is counted and
    // n is exactly the size of the result.
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(n, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string WideToCodePage(std::wstring_view text, unsigned codePage)
{
    if (text.empty() || text.size() > INT_MAX)
        return std::string();
    // The last two arguments must be null for CP_UTF8; the API fails otherwise.
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(n, '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring Utf8ToWide(std::string_view text) { return CodePageToWide(text, CP_UTF8); }
std::string WideToUtf8(std::wstring_view text) { return WideToCodePage(text, CP_UTF8); }

} // namespace sl
