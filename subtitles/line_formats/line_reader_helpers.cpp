/*
 * Supplies the steps from a line of text to a cue: reading and trimming lines, scanning numbers by
 * pattern, turning clock fields into times, and editing text. In the braced-time reader, for
 * example, the scanned fields go through ClockToMilliseconds, TextAfterNth cuts out the text and
 * AddLineCue stores both. ParseDecimal and ParseHex move the caller's position only on success,
 * and times are clamped to 0..INT32_MAX before they are stored. The functions share no state.
 */
#include "subtitles/line_formats/line_reader_helpers.h"

#include "common/subtitle_text_file.h"
#include "platform/wide_string.h"
#include "subtitles/charset_helpers.h"
#include "subtitles/subtitle_document.h"

#include <windows.h>

#include <climits>
#include <cmath>
#include <cwchar>

namespace sl {

namespace {

bool IsDigitChar(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The -1 for other characters is what ends the digit loop in ParseHex.
int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace

// --- Scanning --------------------------------------------------------------

bool ParseDecimal(std::wstring_view text, size_t& pos, int64_t& value)
{
    // Works on a copy of pos, so a failure such as "-x" leaves both pos and value as they were.
    size_t at = pos;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        negative = text[at] == L'-';
        ++at;
    }
    if (at >= text.size() || !IsDigitChar(text[at]))
        return false;
    int64_t magnitude = 0;
    for (; at < text.size() && IsDigitChar(text[at]); ++at) {
        magnitude = magnitude * 10 + (text[at] - L'0');
        // Capping at every step keeps the multiplication from overflowing however many digits
        // follow, and the remaining digits are still consumed. The cap is one above INT32_MAX so
        // that "-2147483648" keeps its value, while "2147483648" becomes 2147483647.
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1)
            magnitude = static_cast<int64_t>(INT32_MAX) + 1; // saturates, clamped below
    }
    value = negative ? -magnitude : (magnitude > INT32_MAX ? INT32_MAX : magnitude);
    pos = at;
    return true;
}

bool ParseHex(std::wstring_view text, size_t& pos, uint32_t& value)
{
    size_t at = pos;
    uint64_t result = 0;
    for (; at < text.size() && HexDigitValue(text[at]) >= 0; ++at) {
        result = result * 16 + HexDigitValue(text[at]);
        // "123456789" exceeds 32 bits and gives 0xFFFFFFFF. Neither a sign nor a "0x" prefix is
        // known here: "0x1F" yields 0 and stops at the 'x'.
        if (result > 0xFFFFFFFFu)
            result = 0xFFFFFFFFu; // saturates
    }
    if (at == pos)
        return false;
    value = static_cast<uint32_t>(result);
    pos = at;
    return true;
}

bool ParseReal(std::wstring_view text, double& value)
{
    // wcstod needs a terminated text; a number is short, so a bounded copy
    // of the beginning is enough and keeps a huge line from being copied.
    constexpr size_t kMaxNumberLength = 64;
    std::wstring head(text.substr(0, kMaxNumberLength));
    const wchar_t* begin = head.c_str();
    wchar_t* end = nullptr;
    double result = wcstod(begin, &end);
    // No number at the beginning, an overflow to infinity, and the words "inf" and "nan" all fail.
    // Text after the number is ignored, so "12px" gives 12.
    if (end == begin || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

// Works like sscanf: returns the number of fields converted, or kScanEndOfInput when the text ends
// before the first. Literals after the last field do not affect the count, so "{0:00:01}{0:00:03"
// still gives six fields for the braced-time pattern.
int ScanFields(std::wstring_view text, std::wstring_view pattern, int64_t* values, int maxValues)
{
    int fields = 0;
    size_t pos = 0;
    auto endOfInput = [&] { return fields == 0 ? kScanEndOfInput : fields; };
    for (size_t p = 0; p < pattern.size(); ++p) {
        wchar_t f = pattern[p];
        // A blank in the pattern matches any run of blanks, even an empty one.
        if (IsSpaceChar(f)) {
            while (pos < text.size() && IsSpaceChar(text[pos]))
                ++pos;
            continue;
        }
        if (f == L'%' && p + 1 < pattern.size() && pattern[p + 1] != L'%') {
            wchar_t directive = pattern[++p];
            int64_t value = 0;
            if (directive == L'd') {
                while (pos < text.size() && IsSpaceChar(text[pos]))
                    ++pos;
                if (pos >= text.size())
                    return endOfInput();
                if (!ParseDecimal(text, pos, value))
                    return fields; // a lone sign too is a mismatch, as the runtime has it
            } else if (directive == L'c') {
                // Unlike %d, %c skips no blanks: it takes the very next character and stores its
                // code.
                if (pos >= text.size())
                    return endOfInput();
                value = text[pos++];
            } else {
                return fields; // not a directive the readers use
            }
            // Fields beyond maxValues are counted but not stored, so the result can exceed the
            // number of values filled.
            if (fields < maxValues)
                values[fields] = value;
            ++fields;
            continue;
        }
        // f stays '%', so the comparison below still tests for a percent sign.
        if (f == L'%')
            ++p; // "%%" matches one '%'
        if (pos >= text.size())
            return endOfInput();
        if (text[pos] != f)
            return fields;
        ++pos;
    }
    return fields;
}

// --- Times -----------------------------------------------------------------

int32_t ClampTime(int64_t value)
{
    if (value < 0)
        return 0;
    if (value > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t ClockToMilliseconds(int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds)
{
    // 1:02:03 gives ((1 * 60 + 2) * 60 + 3) * 1000 = 3723000. Minutes and seconds above 59 simply
    // carry over. Fields from ParseDecimal fit in 32 bits, so the 64-bit product cannot overflow
    // before the clamp.
    return ClampTime(((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds);
}

// --- Lines and cues --------------------------------------------------------

bool ReadTrimmedLine(CSubtitleTextFile& file, std::wstring& line)
{
    if (!file.ReadLine(line))
        return false;
    size_t begin = 0, end = line.size();
    while (begin < end && IsSpaceChar(line[begin]))
        ++begin;
    while (end > begin && IsSpaceChar(line[end - 1]))
        --end;
    if (begin > 0 || end < line.size())
        line = line.substr(begin, end - begin);
    // A blank line also returns true, with line empty; false means that ReadLine gave no line.
    return true;
}

// Consumes the lines it tests, including the non-blank one that makes it return false.
bool OnlyBlankLinesRemain(CSubtitleTextFile& file)
{
    std::wstring line;
    while (ReadTrimmedLine(file, line))
        if (!line.empty())
            return false;
    return true;
}

bool IsAcceptedCue(std::wstring_view text, int64_t start, int64_t end)
{
    // Compares the clamped times, as AddLineCue stores them: -5 to -1 becomes 0 to 0 and passes,
    // since equal times are allowed.
    if (ClampTime(start) > ClampTime(end))
        return false;
    for (wchar_t c : text) {
        if (!IsSpaceChar(c))
            return true;
    }
    return false;
}

int AddLineCue(CSubtitleDocument& document, std::wstring text, bool isUnicode, int64_t start, int64_t end,
               const std::wstring& style)
{
    return document.AddCue(std::move(text), isUnicode, ClampTime(start), ClampTime(end),
                           style.empty() ? std::wstring(kDefaultStyleName) : style, std::wstring(),
                           std::wstring(), 0, -1, RECT{0, 0, 0, 0});
}

// For "{0:00:01}{0:00:03}Hi", '}' and 2 the result is "Hi". With fewer than count occurrences it
// is empty, just as when nothing follows the last one.
std::wstring TextAfterNth(std::wstring_view text, wchar_t ch, int count)
{
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        size_t found = text.find(ch, at);
        if (found == std::wstring_view::npos)
            return std::wstring();
        at = found + 1;
    }
    return std::wstring(text.substr(at));
}

// --- Searching byte text ---------------------------------------------------

std::wstring ReplaceCharOutsideOverrides(std::wstring_view text, wchar_t ch, std::wstring_view replacement,
                                         bool isUnicode, int charset)
{
    // The copying below relies on these positions being in ascending order.
    std::vector<size_t> found = FindAllOutsideOverrides(text, ch, isUnicode, charset);
    if (found.empty())
        return std::wstring(text);
    std::wstring out;
    out.reserve(text.size() + found.size() * replacement.size());
    size_t from = 0;
    for (size_t at : found) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + 1;
    }
    out.append(text.substr(from));
    return out;
}

// --- Text edits ------------------------------------------------------------

wchar_t AsciiLowerChar(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// Only A to Z change, whatever the locale, and the length stays the same.
std::wstring AsciiLower(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        c = AsciiLowerChar(c);
    return out;
}

std::wstring AsciiUpper(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - 32);
    }
    return out;
}

size_t ReplaceNoCase(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    if (from.empty() || text.size() < from.size())
        return 0;
    const std::wstring lowerFrom = AsciiLower(from);
    // Does no bounds check of its own; the condition of the loop below guarantees that enough
    // characters remain.
    auto matchesAt = [&](size_t i) {
        for (size_t k = 0; k < lowerFrom.size(); ++k) {
            if (AsciiLowerChar(text[i + k]) != lowerFrom[k])
                return false;
        }
        return true;
    };
    size_t count = 0;
    std::wstring out;
    size_t copied = 0;
    for (size_t i = 0; i + lowerFrom.size() <= text.size();) {
        if (AsciiLowerChar(text[i]) == lowerFrom[0] && matchesAt(i)) {
            if (count == 0)
                out.reserve(text.size());
            out.append(text, copied, i - copied);
            out.append(to);
            ++count;
            // Going on behind the match keeps matches from overlapping: replacing "aa" by "b" in
            // "aaa" gives "ba". The replacement is not searched again.
            i += lowerFrom.size();
            copied = i;
        } else {
            ++i;
        }
    }
    // text is modified only here, so without a match it stays untouched.
    if (count) {
        out.append(text, copied, std::wstring::npos);
        text.swap(out);
    }
    return count;
}

} // namespace sl
