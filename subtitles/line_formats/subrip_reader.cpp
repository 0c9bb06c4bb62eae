// SubRip (.srt): numbered blocks of a counter, a time line and text lines.

#include "subtitles/line_formats/line_reader_helpers.h"
#include "subtitles/line_formats/line_readers.h"

#include "common/subtitle_text_file.h"
#include "subtitles/charset_helpers.h"
#include "subtitles/subtitle_document.h"

namespace sl {

namespace {

// "00:00:01,000 --> 00:00:04,500"; any character may separate the fields,
// since files write ',' or '.' before the milliseconds.
constexpr wchar_t kTimeLinePattern[] = L"%d%c%d%c%d%c%d --> %d%c%d%c%d%c%d";
constexpr int kTimeLineFields = 14;
// A lone number scans as one field: the block counter.
constexpr int kCounterFields = 1;

struct TimeLine {
    int64_t start = 0;
    int64_t end = 0;
};

// The fields of a time line, hours : minutes : seconds , milliseconds twice
// (values 0, 2, 4, 6 and 7, 9, 11, 13; the others are separators).
TimeLine TimesOf(const int64_t (&v)[kTimeLineFields])
{
    return {ClockToMilliseconds(v[0], v[2], v[4], v[6]), ClockToMilliseconds(v[7], v[9], v[11], v[13])};
}

int ScanTimeLine(const std::wstring& line, int64_t (&values)[kTimeLineFields])
{
    return ScanFields(line, kTimeLinePattern, values, kTimeLineFields);
}

} // namespace

bool ReadNumberedBlockFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int /*charset*/)
{
    const bool isUnicode = file.IsUnicode();
    std::wstring line;
    int64_t values[kTimeLineFields] = {};
    // A cue's text ended at the next block's time line, which starts a cue
    // without being read again.
    bool haveTimeLine = false;
    TimeLine times;

    for (;;) {
        if (!haveTimeLine) {
            if (!ReadTrimmedLine(file, line))
                break;
            if (line.empty())
                continue;
            int fields = ScanTimeLine(line, values);
            if (fields == kScanEndOfInput || fields == kCounterFields)
                continue;
            if (fields != kTimeLineFields) {
                // A time line cut off at the end of the file (it began with
                // a number and a separator) loses its block only; the
                // file's format was settled by the cues before it.
                return fields > kCounterFields && document.GetCueCount() > 0 && OnlyBlankLinesRemain(file);
            }
            times = TimesOf(values);
        }
        haveTimeLine = false;

        // The text runs to the next block: a counter line, or (for files
        // that lost a counter) a time line, either after a blank line. A
        // number right under the time line is text.
        std::wstring text;
        bool blankSeen = false;
        while (ReadTrimmedLine(file, line)) {
            if (blankSeen && !line.empty()) {
                int fields = ScanTimeLine(line, values);
                if (fields == kCounterFields)
                    break;
                if (fields == kTimeLineFields) {
                    haveTimeLine = true;
                    break;
                }
            }
            if (line.empty())
                blankSeen = true;
            text += line;
            text += L'\n';
        }
        AddLineCue(document, ReplaceTextEscapes(text), isUnicode, times.start, times.end);
        if (haveTimeLine)
            times = TimesOf(values);
    }
    return document.GetCueCount() > 0;
}

} // namespace sl
