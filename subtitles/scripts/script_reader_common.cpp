/*
 * Supplies the steps that both script readers share between reading a line and storing its result
 * in the document. NextScriptLine delivers a prepared line and SplitScriptLine divides it into a
 * key to compare and a rest, from which the field helpers then consume values front to back. Times
 * and play sizes are computed in 64 bits and brought into range before they are narrowed to 32.
 * The helpers keep no state of their own: what lasts between lines is in the caller's strings and
 * in the document.
 */
#include "subtitles/scripts/script_reader.h"
#include "subtitles/scripts/script_reader_lines.h"
#include "subtitles/subtitle_document.h"

#include "common/subtitle_text_file.h"

#include "platform/wide_string.h"

#include <algorithm>
#include <limits>

namespace sl {

namespace {

// The usual 4:3 completion of a missing play width or height, with the
// 5:4 exception of 1280 x 1024.
constexpr int32_t kWide54Width = 1280;
constexpr int32_t kWide54Height = 1024;

bool InPlayRange(int64_t value)
{
    return value >= 1 && value <= kMaxPlayResolution;
}

int32_t ClampToPlayRange(int64_t value)
{
    // The lower bound matters for tiny sizes: a width of 1 gives 1 * 3 / 4 = 0, which becomes 1.
    // At the other end a height of 16384 gives 21845, which becomes 16384.
    return static_cast<int32_t>(std::clamp<int64_t>(value, 1, kMaxPlayResolution));
}

int32_t ClampMilliseconds(int64_t ms)
{
    return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}

void LowerAscii(std::wstring& text)
{
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
}

void TakePlayField(CSubtitleDocument& document, std::wstring& fields,
                   bool (*apply)(CSubtitleDocument& document, int32_t value))
{
    // An empty or unreadable value is as if the key were absent: one widely
    // used editor writes "PlayResX:" with nothing after it, and failing the
    // whole file for that loses every cue.
    try {
        // The result of apply is dropped on purpose of the rule that an out-of-range value counts
        // as absent. Exceptions other than CFieldError still pass through.
        apply(document, TakeIntField(fields, L','));
    } catch (const CFieldError&) {
    }
}

double NotNegative(double value)
{
    return value < 0 ? 0.0 : value;
}

} // namespace

bool PrepareScriptLine(std::wstring& line)
{
    // Trimmed where it is: an event line's buffer goes on to hold its text.
    TrimInPlace(line);
    // Trimming first makes a line of blanks count as empty and lets an indented ';' still mark a
    // comment.
    return !line.empty() && line[0] != L';';
}

// With ':' as separator, "PlayResX: 640" gives the key "playresx" and the rest " 640". The rest is
// not trimmed here, and later separators stay in it.
void SplitScriptLine(std::wstring& line, wchar_t separator, ScriptLine& parts)
{
    const size_t at = line.find(separator);
    if (at == std::wstring::npos) {
        // A section header such as "[Events]" has no separator, so the whole line becomes the key.
        parts.key.assign(line);
    } else {
        parts.key.assign(line, 0, at);
        TrimInPlace(parts.key);
        line.erase(0, at + 1);
    }
    // The rest's former buffer (where no event took it) serves the next line.
    parts.rest.swap(line);
    line.clear();
    // The readers compare keys with == against lower-case constants, so this step is what makes
    // letter case irrelevant.
    LowerAscii(parts.key);
}

bool NextScriptLine(CSubtitleTextFile& file, std::wstring& pendingLine, std::wstring& line)
{
    if (!pendingLine.empty()) {
        line = std::move(pendingLine);
        // A moved-from string has no guaranteed content. Without the clear, the same line could be
        // delivered again.
        pendingLine.clear();
        return true;
    }
    while (file.ReadLine(line)) {
        if (PrepareScriptLine(line))
            return true;
    }
    return false;
}

bool ApplyPlayWidth(CSubtitleDocument& document, int32_t width)
{
    if (!InPlayRange(width))
        return false;
    document.playResX = width;
    if (document.playResY < 1)
        document.playResY = width == kWide54Width ? kWide54Height : ClampToPlayRange(int64_t(width) * 3 / 4);
    return true;
}

bool ApplyPlayHeight(CSubtitleDocument& document, int32_t height)
{
    if (!InPlayRange(height))
        return false;
    document.playResY = height;
    if (document.playResX < 1)
        document.playResX = height == kWide54Height ? kWide54Width : ClampToPlayRange(int64_t(height) * 4 / 3);
    return true;
}

void TakePlayWidthField(CSubtitleDocument& document, std::wstring& fields)
{
    TakePlayField(document, fields, ApplyPlayWidth);
}

void TakePlayHeightField(CSubtitleDocument& document, std::wstring& fields)
{
    TakePlayField(document, fields, ApplyPlayHeight);
}

int32_t ScriptTimeFromCentiseconds(int64_t hours, int64_t minutes, int64_t seconds, int64_t centiseconds)
{
    // Each input is an int32, so the sum stays far inside 64 bits.
    return ClampMilliseconds((((hours * 60 + minutes) * 60 + seconds) * 100 + centiseconds) * 10);
}

int32_t ScriptTimeFromMilliseconds(int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds)
{
    // For 0:01:02.5 this is 62 * 1000 + 5 = 62005 ms.
    return ClampMilliseconds(((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds);
}

int32_t TakeScriptTime(std::wstring_view& fields, ScriptTimeFn toMilliseconds)
{
    // The four fields are taken in separate statements because each call moves the view past its
    // field, and the order of function arguments is not fixed.
    int32_t hours = TakeIntField(fields, L':');
    int32_t minutes = TakeIntField(fields, L':');
    int32_t seconds = TakeIntField(fields, L'.');
    int32_t fraction = TakeIntField(fields, L',');
    return toMilliseconds(hours, minutes, seconds, fraction);
}

int32_t TakeScriptTime(std::wstring& fields, ScriptTimeFn toMilliseconds)
{
    std::wstring_view rest(fields);
    const int32_t time = TakeScriptTime(rest, toMilliseconds);
    // What is left of the view is the tail of fields, so the difference in size is the length
    // consumed. If a field throws, this line is not reached and fields stays as it was.
    fields.erase(0, fields.size() - rest.size());
    return time;
}

std::wstring StripLeadingStars(std::wstring name)
{
    size_t first = name.find_first_not_of(L'*');
    // A name made of stars alone becomes empty. Stars after the first other character stay, so
    // "**Top*1" becomes "Top*1".
    name.erase(0, first == std::wstring::npos ? name.size() : first);
    return name;
}

std::wstring NormalizeEventStyleName(std::wstring name)
{
    // The stars go first so that a starred default name also matches the comparison below.
    name = StripLeadingStars(std::move(name));
    if (EqualsNoCase(name, kDefaultStyleName))
        name = kDefaultStyleName;
    return name;
}

void AddScriptEventCue(CSubtitleDocument& document, ScriptEvent event, bool isUnicode)
{
    document.AddCue(std::move(event.text), isUnicode, event.start, event.end, std::move(event.style),
                    std::move(event.name), std::move(event.effect), event.layer, -1, event.margins);
}

void FinishScriptStyle(StyleRecord& style)
{
    style.scaleX = NotNegative(style.scaleX);
    style.scaleY = NotNegative(style.scaleY);
    style.letterSpacing = NotNegative(style.letterSpacing);
    style.borderWidthX = style.borderWidthY = NotNegative(style.borderWidthX);
    style.shadowDepthX = style.shadowDepthY = NotNegative(style.shadowDepthX);
    // Run this once per style: it replaces the script's number with the record's, so a second run
    // would see 1 instead of 3 and turn an opaque box into an outline.
    style.borderStyle = style.borderStyle == kScriptBorderStyleOpaqueBox ? 1 : 0;
}

} // namespace sl
