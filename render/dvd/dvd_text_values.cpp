/*
 * Trims, recases and parses value text through free functions that share no state of their own.
 * The two whole-text parsers give up at the first unfit character and write their output only on
 * success, so a caller's default survives a failure. They skip no spaces, so padded text must be
 * trimmed first. The integer scanner instead steps over what is not a number and returns an empty
 * vector when it finds none.
 */
#include "render/dvd/dvd_text_values.h"

#include <algorithm>
#include <cwctype>

namespace sl {

std::wstring LowerDvdText(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring TrimDvdText(const std::wstring& text)
{
    // Text of only whitespace moves begin up to end, so the second loop stops at once and the
    // result is empty.
    size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(text[begin]))
        ++begin;
    while (end > begin && std::iswspace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Case counts, so word must be upper case too; it also matches inside a longer word.
bool ContainsDvdWord(const std::wstring& upperText, const wchar_t* word) { return upperText.find(word) != std::wstring::npos; }

std::wstring UpperDvdText(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

bool ParseDvdInteger(const std::wstring& text, int64_t& out)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
        negative = text[at++] == L'-';
    if (at >= text.size())
        return false;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < L'0' || text[at] > L'9')
            return false;
        value = value * 10 + (text[at] - L'0');
        // Clamping at every digit keeps the next multiplication far inside 64 bits, however long
        // the text. "-3000000000" gives -2147483647, one short of INT32_MIN.
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    out = negative ? -value : value;
    return true;
}

bool ParseDvdHex(const std::wstring& text, uint64_t& out, int maxDigits)
{
    if (text.empty() || static_cast<int>(text.size()) > maxDigits)
        return false;
    uint64_t value = 0;
    for (wchar_t c : text) {
        const int digit = std::iswdigit(c) ? c - L'0' : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                                                       : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                                                                  : -1;
        if (digit < 0)
            return false;
        // Each digit takes four bits: "1F" goes from 1 to 1 * 16 + 15 = 31. Beyond 16 digits the
        // leading ones would be shifted out.
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    out = value;
    return true;
}

std::vector<int64_t> DvdIntegersIn(const std::wstring& text)
{
    std::vector<int64_t> values;
    for (size_t at = 0; at < text.size();) {
        // A '-' counts as a sign only directly before a digit, even after another number: "10-20"
        // gives 10 and -20.
        const bool negative = text[at] == L'-' && at + 1 < text.size() && std::iswdigit(text[at + 1]);
        if (!negative && !std::iswdigit(text[at])) {
            ++at;
            continue;
        }
        if (negative)
            ++at;
        int64_t value = 0;
        while (at < text.size() && std::iswdigit(text[at])) {
            value = std::min<int64_t>(value * 10 + (text[at] - L'0'), INT32_MAX);
            ++at;
        }
        values.push_back(negative ? -value : value);
    }
    return values;
}

} // namespace sl
