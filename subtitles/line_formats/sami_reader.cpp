// SAMI (.smi): an HTML-like document in which every <SYNC Start=ms> tag
// ends the text before it and starts the next.
//
//   <SAMI>
//   <HEAD><TITLE>...</TITLE>
//   <STYLE TYPE="text/css"><!-- P { ... } .ENCC { ... } --></STYLE>
//   </HEAD>
//   <BODY>
//   <SYNC Start=1000><P Class=ENCC>First line<br>second line
//   <SYNC Start=3000><P Class=ENCC>&nbsp;
//   </BODY></SAMI>
//
// Texts of several language classes at one sync are merged into one cue.

#include "subtitles/line_formats/line_reader_helpers.h"
#include "subtitles/line_formats/line_readers.h"

#include "common/subtitle_text_file.h"
#include "platform/wide_string.h"
#include "subtitles/named_colors.h"
#include "subtitles/subtitle_document.h"

#include <climits>
#include <iterator>

namespace sl {

namespace {

// Markers, searched in the upper-cased line.
constexpr wchar_t kDocumentMarker[] = L"<SAMI>";
constexpr wchar_t kSyncMarker[] = L"<SYNC START=";
constexpr size_t kSyncMarkerLength = sizeof kSyncMarker / sizeof kSyncMarker[0] - 1;
// The HEAD (title, style sheet) and comments are not subtitle text. A line
// that opens one is skipped, and so is every line up to the one that closes
// it (included).
constexpr const wchar_t* kSkipStartMarkers[] = {L"<HEAD", L"<!--"};
constexpr const wchar_t* kSkipEndMarkers[] = {L"</HEAD", L"-->"};

// The text after the last sync lasts to the end of time.
constexpr int64_t kOpenEnd = INT32_MAX;

// Applied before tags are removed, in this order (&amp; last, so that
// "&amp;nbsp;" shows as "&nbsp;"). &nbsp; is a plain space, so that the
// usual "&nbsp;" cue that clears the screen trims to nothing and is dropped.
constexpr const wchar_t* kMarkupReplacements[][2] = {
    {L"<br>", L"\\N"},   {L"<br/>", L"\\N"},   {L"&nbsp;", L" "}, {L"<i>", L"{\\i1}"},
    {L"</i>", L"{\\i0}"}, {L"&quot;", L"\""},  {L"&amp;", L"&"},
};

constexpr wchar_t kFontTag[] = L"font";
constexpr wchar_t kFontCloseTag[] = L"/font";
constexpr wchar_t kColorAttribute[] = L"color";
constexpr wchar_t kColorReset[] = L"{\\c}";
// What an unreadable colour value means.
constexpr uint32_t kFallbackColorRgb = 0xFFFFFF;

// Whether AsciiUpper(line) holds marker (upper case), found without the
// copy: the marker is looked for in every line of a file until found, so a
// file of another format pays this for each of its lines. The marker's
// first character has no case ('<').
bool HoldsUpperCaseMarker(std::wstring_view line, std::wstring_view marker)
{
    for (size_t at = line.find(marker[0]); at != std::wstring_view::npos && line.size() - at >= marker.size();
         at = line.find(marker[0], at + 1)) {
        size_t k = 1;
        while (k < marker.size()) {
            wchar_t c = line[at + k];
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - 32);
            if (c != marker[k])
                break;
            ++k;
        }
        if (k == marker.size())
            return true;
    }
    return false;
}

bool ContainsAny(const std::wstring& upper, const wchar_t* const* markers, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (upper.find(markers[i]) != std::wstring::npos)
            return true;
    }
    return false;
}

// The milliseconds after "<SYNC START=" at index at: quotes and blanks
// before the digits are passed over, the first other character after them
// ends the number ("1000 End=2000>" is 1000, "1000ms" too). No digit before
// '>' or the end of the line gives 0. Clamped to INT32_MAX.
int64_t ReadSyncTime(std::wstring_view upper, size_t at)
{
    while (at < upper.size() && !(upper[at] >= L'0' && upper[at] <= L'9')) {
        if (upper[at] == L'>')
            return 0;
        ++at;
    }
    int64_t value = 0;
    for (; at < upper.size() && upper[at] >= L'0' && upper[at] <= L'9'; ++at) {
        value = value * 10 + (upper[at] - L'0');
        if (value > INT32_MAX)
            value = INT32_MAX; // saturates
    }
    return value;
}

// The colour of a font tag's colour value as 0xRRGGBB: a colour name, or
// hexadecimal digits ("#" already removed); explicit 0 is black.
uint32_t ReadColorValue(std::wstring_view value)
{
    uint32_t rgb = 0;
    if (g_namedColorTable.Lookup(value, rgb))
        return rgb;
    size_t pos = 0;
    if (ParseHex(value, pos, rgb))
        return rgb & 0xFFFFFF;
    return kFallbackColorRgb;
}

// The colour override for the attributes of a font tag (the text after
// "font", '"' and '#' removed), or empty when it names no colour.
std::wstring FontColorOverride(std::wstring_view attributes)
{
    std::wstring override;
    size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < attributes.size() && IsSpaceChar(attributes[pos]))
            ++pos;
    };
    while (pos < attributes.size()) {
        skipBlanks();
        size_t nameStart = pos;
        while (pos < attributes.size() && attributes[pos] != L'=' && !IsSpaceChar(attributes[pos]))
            ++pos;
        std::wstring name = AsciiLower(attributes.substr(nameStart, pos - nameStart));
        skipBlanks();
        if (pos >= attributes.size() || attributes[pos] != L'=') {
            if (pos == nameStart)
                ++pos; // a stray character: move on
            continue;  // an attribute without a value
        }
        ++pos;
        skipBlanks();
        size_t valueStart = pos;
        while (pos < attributes.size() && !IsSpaceChar(attributes[pos]))
            ++pos;
        std::wstring value(attributes.substr(valueStart, pos - valueStart));
        // Quotes: '"' is already gone, single quotes go here.
        while (!value.empty() && value.front() == L'\'')
            value.erase(0, 1);
        while (!value.empty() && value.back() == L'\'')
            value.pop_back();
        if (name == kColorAttribute) {
            uint32_t rgb = ReadColorValue(value);
            override = Format(L"{\\c&H%02X%02X%02X&}", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
        }
    }
    return override;
}

// What a tag (the text between '<' and '>') leaves in the text.
std::wstring ConvertTag(std::wstring_view tag)
{
    std::wstring lower = AsciiLower(tag);
    const size_t fontLength = sizeof kFontTag / sizeof kFontTag[0] - 1;
    if (lower.compare(0, fontLength, kFontTag) == 0 && (lower.size() == fontLength || IsSpaceChar(lower[fontLength]))) {
        std::wstring attributes;
        for (wchar_t c : tag.substr(fontLength)) {
            if (c != L'"' && c != L'#')
                attributes += c;
        }
        return FontColorOverride(attributes);
    }
    const size_t closeLength = sizeof kFontCloseTag / sizeof kFontCloseTag[0] - 1;
    if (lower.compare(0, closeLength, kFontCloseTag) == 0 &&
        (lower.size() == closeLength || IsSpaceChar(lower[closeLength])))
        return kColorReset;
    return std::wstring();
}

// Blanks next to a line break are not drawn.
std::wstring DropBlanksAtLineBreaks(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, L"\\N") == 0) {
            while (!out.empty() && out.back() == L' ')
                out.pop_back();
            out += L"\\N";
            i += 2;
            while (i < text.size() && text[i] == L' ')
                ++i;
            continue;
        }
        out += text[i++];
    }
    return out;
}

} // namespace

std::wstring ConvertSyncMarkup(std::wstring_view text)
{
    std::wstring s(text);
    for (const auto& pair : kMarkupReplacements)
        ReplaceNoCase(s, pair[0], pair[1]);

    std::wstring out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        size_t open = s.find(L'<', pos);
        if (open == std::wstring::npos) {
            out.append(s, pos, std::wstring::npos);
            break;
        }
        out.append(s, pos, open - pos);
        size_t close = s.find(L'>', open + 1);
        if (close == std::wstring::npos) {
            out.append(s, open, std::wstring::npos); // no tag: the rest is text
            break;
        }
        out += ConvertTag(std::wstring_view(s).substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return DropBlanksAtLineBreaks(out);
}

bool ReadSyncTagFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int /*charset*/)
{
    const int64_t begin = file.GetPosition();
    std::wstring line;
    bool marked = false;
    while (!marked && file.ReadLine(line))
        marked = HoldsUpperCaseMarker(line, kDocumentMarker);
    if (!marked)
        return false;
    file.Seek(begin, kSeekBegin);

    const bool isUnicode = file.IsUnicode();
    bool skipping = false;
    int64_t previous = 0;
    std::wstring text;
    while (ReadTrimmedLine(file, line)) {
        if (line.empty())
            continue;
        const std::wstring upper = AsciiUpper(line);
        if (ContainsAny(upper, kSkipStartMarkers, std::size(kSkipStartMarkers)))
            skipping = true;
        if (!skipping) {
            size_t sync = upper.find(kSyncMarker);
            if (sync != std::wstring::npos) {
                int64_t time = ReadSyncTime(upper, sync + kSyncMarkerLength);
                AddLineCue(document, ConvertSyncMarkup(text), isUnicode, previous, time);
                previous = time;
                text.clear();
            }
            // A line end inside HTML text is a blank between words.
            if (!text.empty())
                text += L' ';
            text += line;
        }
        if (ContainsAny(upper, kSkipEndMarkers, std::size(kSkipEndMarkers)))
            skipping = false;
    }
    AddLineCue(document, ConvertSyncMarkup(text), isUnicode, previous, kOpenEnd);
    return true;
}

} // namespace sl
