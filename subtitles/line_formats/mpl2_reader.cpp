// MPL2: "[start][end]text" lines, times in tenths of a second, '|' as line
// break and a leading '/' for an italic line.

#include "subtitles/line_formats/line_reader_helpers.h"
#include "subtitles/line_formats/line_readers.h"

#include "common/subtitle_text_file.h"
#include "platform/wide_string.h"
#include "subtitles/subtitle_document.h"

namespace sl {

namespace {

constexpr wchar_t kTimePattern[] = L"[%d][%d]";
constexpr int kTimeFields = 2;
constexpr int64_t kMillisecondsPerTenth = 100;

constexpr wchar_t kItalicMarker = L'/';
constexpr wchar_t kItalicOpen[] = L"{\\i1}";
constexpr wchar_t kItalicClose[] = L"{\\i0}";
// Two italic lines in a row make one italic run.
constexpr wchar_t kItalicJoint[] = L"{\\i0}\n{\\i1}";

} // namespace

std::wstring ConvertBarSeparatedLines(std::wstring_view text)
{
    // SplitAtChar and JoinWithNewlines in one pass, without a list: a line
    // of a million bars stays a line.
    std::wstring joined;
    joined.reserve(text.size());
    for (size_t begin = 0;;) {
        size_t bar = text.find(L'|', begin);
        std::wstring part = Trim(text.substr(begin, bar == std::wstring_view::npos ? bar : bar - begin));
        if (!part.empty() && part[0] == kItalicMarker)
            joined.append(kItalicOpen).append(part, 1, std::wstring::npos).append(kItalicClose);
        else
            joined += part;
        if (bar == std::wstring_view::npos)
            break;
        joined += L'\n';
        begin = bar + 1;
    }
    ReplaceAll(joined, kItalicJoint, L"\n");
    return joined;
}

bool ReadBracketTimeFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int /*charset*/)
{
    const bool isUnicode = file.IsUnicode();
    int64_t v[kTimeFields] = {};
    const bool wellFormed = ReadOneLineCues(
        file, kTimePattern, v, kTimeFields, [](std::wstring&) {},
        [&](const std::wstring& line) {
            // "[5][25" has no second ']' and no text.
            AddLineCue(document, ConvertBarSeparatedLines(TextAfterNth(line, L']', 2)), isUnicode,
                       v[0] * kMillisecondsPerTenth, v[1] * kMillisecondsPerTenth);
        });
    return wellFormed && document.GetCueCount() > 0;
}

} // namespace sl
