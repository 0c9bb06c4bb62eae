// TMPlayer: "h:m:s:text" lines, '|' as line break. The format gives no end
// time; a cue stays long enough to be read.

#include "subtitles/line_formats/line_reader_helpers.h"
#include "subtitles/line_formats/line_readers.h"

#include "common/subtitle_text_file.h"
#include "subtitles/subtitle_document.h"

namespace sl {

namespace {

constexpr wchar_t kTimePattern[] = L"%d:%d:%d";
constexpr int kTimeFields = 3;
// Shown for 1 s plus 50 ms per character of text.
constexpr int64_t kBaseDurationMs = 1000;
constexpr int64_t kDurationPerCharMs = 50;

} // namespace

bool ReadColonTimeFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset)
{
    const bool isUnicode = file.IsUnicode();
    int64_t v[kTimeFields] = {};
    const bool wellFormed = ReadOneLineCues(
        file, kTimePattern, v, kTimeFields,
        [&](std::wstring& line) { line = ReplaceCharOutsideOverrides(line, L'|', L"\n", isUnicode, charset); },
        [&](const std::wstring& line) {
            // "0:0:1 text" lacks the third ':' and has no text.
            std::wstring text = TextAfterNth(line, L':', 3);
            const int64_t start = ClockToMilliseconds(v[0], v[1], v[2], 0);
            const int64_t end = start + kBaseDurationMs + kDurationPerCharMs * static_cast<int64_t>(text.size());
            AddLineCue(document, std::move(text), isUnicode, start, end);
        });
    return wellFormed && document.GetCueCount() > 0;
}

} // namespace sl
