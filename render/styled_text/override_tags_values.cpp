// Value readers and argument splitting of the override tags.
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>

#include "render/styled_text/override_tags.h"

namespace sl {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

// Most tag values are whole decimal integers ("48", "-360"), read on every
// frame of an animated cue. A text that is nothing but a sign and at most
// 15 digits reads as the C library reads it: the integer, exact in a double
// (below 2^53), negative zero included. False for any other text, which the
// C library reads (decimal points depend on the locale, so a digit run
// followed by anything goes there).
bool ReadWholeInteger(std::wstring_view text, double& out)
{
    constexpr size_t kMaxDigits = 15;
    size_t i = !text.empty() && (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
    const size_t digits = text.size() - i;
    if (digits == 0 || digits > kMaxDigits)
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    out = text[0] == L'-' ? -static_cast<double>(value) : static_cast<double>(value);
    return true;
}

} // namespace

std::wstring_view TrimTagText(std::wstring_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

void SplitTagArguments(std::wstring_view text, std::vector<std::wstring>& out)
{
    out.clear();
    size_t position = 0;
    while (position <= text.size()) {
        const size_t comma = text.find(L',', position);
        const size_t backslash = text.find(L'\\', position);
        size_t end = comma;
        if (backslash != std::wstring_view::npos && (comma == std::wstring_view::npos || backslash < comma))
            end = std::wstring_view::npos; // nested tags: the rest is one argument
        const std::wstring_view argument =
            TrimTagText(end == std::wstring_view::npos ? text.substr(position) : text.substr(position, end - position));
        if (!argument.empty())
            out.emplace_back(argument);
        if (end == std::wstring_view::npos)
            break;
        position = end + 1;
    }
}

int32_t ReadTagInt(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1; // saturated; keeps the product in range
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool ReadTagReal(std::wstring_view text, double& out)
{
    const std::wstring_view trimmed = TrimTagText(text);
    if (ReadWholeInteger(trimmed, out))
        return true;
    const std::wstring copy(trimmed);
    wchar_t* end = nullptr;
    const double value = std::wcstod(copy.c_str(), &end);
    if (end == copy.c_str()) {
        out = 0.0;
        return true;
    }
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

uint32_t ReadTagHex(std::wstring_view text)
{
    size_t first = 0;
    size_t last = text.size();
    auto isMarker = [](wchar_t c) { return std::wcschr(kHexMarkerCharacters, c) != nullptr && c != 0; };
    while (first < last && isMarker(text[first]))
        ++first;
    while (last > first && isMarker(text[last - 1]))
        --last;
    text = text.substr(first, last - first);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X'))
        i += 2;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        uint32_t digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            break;
        value = (value << 4) | digit;
    }
    return negative ? 0u - value : value;
}

} // namespace sl
