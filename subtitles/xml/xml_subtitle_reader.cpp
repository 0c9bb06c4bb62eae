// The reader's entry point and its value parsers.
#include "subtitles/xml/xml_subtitle_reader.h"

#include "common/subtitle_text_file.h"
#include "platform/saturating_math.h"
#include "platform/wide_string.h"
#include "subtitles/named_colors.h"
#include "subtitles/xml/xml_subtitle_reader_document.h"

#include <algorithm>
#include <climits>
#include <new>

namespace sl {

namespace {

constexpr wchar_t kClockSeparators[] = L":.";
constexpr size_t kMaxClockParts = 4;
// Indexed by distance from the right end of the text, so what a part means depends on how many
// follow it. "1:02:03.5" gives 500 + 3 * 1000 + 2 * 60000 + 1 * 3600000 = 3723500, while "01:30"
// is one second and 30 ms, 1030, not a minute and a half.
constexpr int64_t kClockWeightsMs[kMaxClockParts] = {1, 1000, 60 * 1000, 60 * 60 * 1000};
// The digits of a fraction of the second that count (milliseconds).
constexpr int kFractionDigits = 3;

struct AlignmentKeyword {
    const wchar_t* name;
    int32_t alignment;
};
constexpr AlignmentKeyword kAlignments[] = {
    {L"bottomleft", 1}, {L"bottomcenter", 2}, {L"bottomright", 3},
    {L"middleleft", 4}, {L"middlecenter", 5}, {L"middleright", 6},
    {L"topleft", 7},    {L"topcenter", 8},    {L"topright", 9},
};
constexpr int32_t kFallbackAlignment = 2;

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// One part of a clock time: its value in the part's unit, or -1 without
// leading digits. A fraction part counts its first three digits as
// milliseconds.
int64_t ReadClockPart(std::wstring_view part, bool isFraction)
{
    size_t i = 0;
    while (i < part.size() && IsSpaceChar(part[i]))
        ++i;
    // An empty part ends here too, so "1::2" or a trailing separator makes the whole time
    // unreadable. Whatever follows the digits is ignored: "5s" reads as 5.
    if (i >= part.size() || !IsDigit(part[i]))
        return -1;
    int64_t value = 0;
    if (isFraction) {
        int digits = 0;
        for (; i < part.size() && IsDigit(part[i]); ++i) {
            // Digits past the third are stepped over, not rounded: "5678" gives 567.
            if (digits < kFractionDigits) {
                value = value * 10 + (part[i] - L'0');
                ++digits;
            }
        }
        // A short fraction is scaled up to milliseconds: "5" becomes 500 and "05" becomes 50.
        for (; digits < kFractionDigits; ++digits)
            value *= 10;
        return value;
    }
    // Saturates far above any clock value, so the weighted sum cannot
    // overflow 64 bits either.
    constexpr int64_t kCap = int64_t{INT32_MAX} + 1;
    for (; i < part.size() && IsDigit(part[i]); ++i)
        value = std::min<int64_t>(value * 10 + (part[i] - L'0'), kCap);
    return value;
}

wchar_t FoldAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

// kXmlCaptionMarker anywhere in line, ASCII letters compared without case.
// Every line of a file of a later format passes through here, so no copy.
bool ContainsMarker(std::wstring_view line)
{
    constexpr std::wstring_view marker = kXmlCaptionMarker;
    if (line.size() < marker.size())
        return false;
    // Adding on the left avoids an unsigned subtraction; the last start tried is the one where the
    // marker ends exactly at the end of the line.
    for (size_t i = 0; i + marker.size() <= line.size(); ++i) {
        size_t k = 0;
        while (k < marker.size() && FoldAscii(line[i + k]) == FoldAscii(marker[k]))
            ++k;
        if (k == marker.size())
            return true;
    }
    return false;
}

} // namespace

int32_t ParseXmlClockTime(std::wstring_view text)
{
    std::wstring_view parts[kMaxClockParts];
    bool afterDot[kMaxClockParts] = {};
    size_t count = 0;
    size_t begin = 0;
    bool previousWasDot = false;
    for (;;) {
        size_t stop = text.find_first_of(kClockSeparators, begin);
        // Tested before the store, so a fifth part returns -1 instead of writing past the arrays.
        if (count == kMaxClockParts)
            return -1;
        parts[count] = text.substr(begin, stop == std::wstring_view::npos ? std::wstring_view::npos : stop - begin);
        afterDot[count] = previousWasDot;
        ++count;
        if (stop == std::wstring_view::npos)
            break;
        previousWasDot = text[stop] == L'.';
        begin = stop + 1;
    }
    int64_t total = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t fromRight = count - 1 - k;
        // Only the last part can be a fraction. In "1.30:05" the 30 follows a dot but still counts
        // as whole seconds, giving 60000 + 30000 + 5 = 90005.
        const bool isFraction = fromRight == 0 && afterDot[k];
        int64_t value = ReadClockPart(parts[k], isFraction);
        if (value < 0)
            return -1;
        total += value * kClockWeightsMs[fromRight];
    }
    // 600 hours are 2160000000 ms, above INT32_MAX, and come out as INT32_MAX.
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

uint32_t ParseXmlColor(std::wstring_view rawText)
{
    const std::wstring text = Trim(rawText);
    uint32_t value = 0;
    if (!text.empty() && text[0] == L'#') {
        size_t i = 0;
        while (i < text.size() && text[i] == L'#')
            ++i;
        uint64_t number = 0;
        for (; i < text.size(); ++i) {
            wchar_t c = text[i];
            int digit = IsDigit(c) ? c - L'0' : (c >= L'a' && c <= L'f') ? c - L'a' + 10 : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : -1;
            // The digits before the first other character still count: "#12zz" reads as 0x12.
            if (digit < 0)
                break;
            number = std::min<uint64_t>(number * 16 + static_cast<uint64_t>(digit), 0xFFFFFFFFu);
        }
        value = static_cast<uint32_t>(number);
    } else {
        uint32_t rgb = 0;
        if (g_namedColorTable.Lookup(ToLower(text), rgb))
            value = rgb;
    }
    // Up to here the value is 0xAARRGGBB. Alpha and green stay in place while the outer two colour
    // bytes trade places: 0x11223344 becomes 0x11443322.
    return (value & 0xFF00FF00u) | (value >> 16 & 0xFFu) | (value & 0xFFu) << 16;
}

int32_t ParseXmlAlignment(std::wstring_view text)
{
    for (const AlignmentKeyword& keyword : kAlignments) {
        if (EqualsNoCase(text, keyword.name))
            return keyword.alignment;
    }
    return kFallbackAlignment;
}

int32_t ReadXmlInteger(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSpaceChar(text[i]))
        ++i;
    bool negative = false;
    // Steps over one sign at most, so "--5" finds no digit and gives 0.
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    // The cap is one above INT32_MAX so that "-2147483648" keeps its exact value after negation.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - L'0'), int64_t{INT32_MAX} + 1);
    return SaturateToInt32(negative ? -value : value);
}

int32_t ParseXmlLength(std::wstring_view text, int32_t reference)
{
    if (text.empty())
        return 0;
    int64_t value = ReadXmlInteger(text);
    // Multiplying first keeps the precision: "50%" of 640 is 320. The number is read as an
    // integer, so "12.5%" counts as 12 and gives 76.
    if (text.find(L'%') != std::wstring_view::npos)
        value = value * reference / 100;
    return SaturateToInt32(value);
}

bool ReadXmlCaptionFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset)
{
    std::wstring line;
    bool found = false;
    // This scan is only a cheap test before COM and the DOM are involved. Load starts again from
    // the beginning of the file, so the lines consumed here are not lost.
    while (file.ReadLine(line)) {
        if (ContainsMarker(line)) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    try {
        CXmlCaptionDocument captions;
        if (!captions.Load(file))
            return false;
        return captions.FillSubtitleDocument(document);
    } catch (const std::bad_alloc&) {
        // This handler must stand before the catch-all, since handlers are tried in order;
        // otherwise running out of memory would be reported as false.
        throw;
    } catch (...) {
        return false;
    }
}

} // namespace sl
