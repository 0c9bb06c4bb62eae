// "{h:mm:ss}{h:mm:ss}text" lines: clock times in braces, '|' as line break.

#include "subtitles/line_formats/line_reader_helpers.h"
#include "subtitles/line_formats/line_readers.h"

#include "common/subtitle_text_file.h"
#include "subtitles/subtitle_document.h"

namespace sl {

namespace {

constexpr wchar_t kTimePattern[] = L"{%d:%d:%d}{%d:%d:%d}";
constexpr int kTimeFields = 6;

} // namespace

bool ReadBracedTimeFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset)
{
    const bool isUnicode = file.IsUnicode();
    int64_t v[kTimeFields] = {};
    const bool wellFormed = ReadOneLineCues(
        file, kTimePattern, v, kTimeFields,
        [&](std::wstring& line) { line = ReplaceCharOutsideOverrides(line, L'|', L"\n", isUnicode, charset); },
        [&](const std::wstring& line) {
            // A line cut after the last number has no second '}': no text.
            AddLineCue(document, TextAfterNth(line, L'}', 2), isUnicode, ClockToMilliseconds(v[0], v[1], v[2], 0),
                       ClockToMilliseconds(v[3], v[4], v[5], 0));
        });
    return wellFormed && document.GetCueCount() > 0;
}

} // namespace sl
