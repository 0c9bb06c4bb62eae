// The script readers' line preparation works on the line's own buffer (trim
// in place, the line's text handed on as the rest, key buffers kept across
// lines) so that an event line costs no copies. The former copying functions
// are kept here as the reference: over a table of lines, read in sequence
// through one reused ScriptLine so that a buffer left over from an earlier
// line would show, keys and rests must equal theirs; and a cue's text,
// trimmed in place, must equal the copy's trim.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/wide_string.h"
#include "subtitles/scripts/script_reader_lines.h"
#include "subtitles/subtitle_document.h"

namespace {

using namespace sl;

// The former code, copying at each step.
bool ReferencePrepare(const std::wstring& raw, std::wstring& line)
{
    line = Trim(raw);
    return !line.empty() && line[0] != L';';
}

ScriptLine ReferenceSplit(const std::wstring& line, wchar_t separator)
{
    ScriptLine result;
    size_t at = line.find(separator);
    if (at == std::wstring::npos) {
        result.key = line;
        result.rest = line;
    } else {
        result.key = Trim(std::wstring_view(line).substr(0, at));
        result.rest = line.substr(at + 1);
    }
    for (wchar_t& c : result.key) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return result;
}

const std::wstring kLines[] = {
    L"[Script Info]",
    L"  ScriptType:   v4.00+  ",
    L"PlayResX:",
    L"; a comment: with a colon",
    L"",
    L" \t ",
    L"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Text: with a colon, and commas",
    L"DIALOGUE :0,0:00:01.00,0:00:02.00,Default,,0,0,0,,short",
    L"\tStyle\t:\tDefault,Arial,20",
    L"a line without any separator at all, long enough to leave a heap buffer behind",
    L"x",
    L":",
    L" : ",
    L"Dialogue:",
    L"  Dialogue  :  padded rest  ",
    L"Key=value=more",
    L"line=Dialogue,0:00:01.000,0:00:02.000,,text",
    L"\x00C4rger: Umlaut-Schl\x00FCssel",
    L"\r\nCR LF only\r\n",
};

TEST(ScriptLineSplitReference, LinesSplitAsTheCopyingFunctionsDid)
{
    for (wchar_t separator : {L':', L'='}) {
        ScriptLine parts; // reused, as the readers reuse theirs
        std::wstring line;
        for (const std::wstring& raw : kLines) {
            SCOPED_TRACE(testing::Message() << "separator " << char(separator) << ", line \""
                                            << std::string(raw.begin(), raw.end()) << "\"");
            std::wstring expectedLine;
            const bool expectedKept = ReferencePrepare(raw, expectedLine);
            line = raw;
            ASSERT_EQ(PrepareScriptLine(line), expectedKept);
            ASSERT_EQ(line, expectedLine);
            if (!expectedKept)
                continue;
            const ScriptLine expected = ReferenceSplit(expectedLine, separator);
            SplitScriptLine(line, separator, parts);
            EXPECT_EQ(parts.key, expected.key);
            EXPECT_EQ(parts.rest, expected.rest);
            EXPECT_TRUE(line.empty());
            // What an event line does with its rest: takes it away.
            if (parts.key == L"dialogue") {
                const std::wstring taken = std::move(parts.rest);
                EXPECT_EQ(taken, expected.rest);
            }
        }
    }
}

TEST(ScriptLineSplitReference, CueTextsTrimAsACopyDid)
{
    const std::wstring texts[] = {
        L"plain", L"  both sides  ", L"\t\r\ntabs and line ends\r\n\t", L"inner  \t  blanks kept", L" ", L"",
        L"\x3000ideographic space is not white space\x3000",
    };
    for (const std::wstring& text : texts) {
        CSubtitleDocument document;
        const int index = document.AddCue(text, true, 0, 1000, L"", L"", L"", 0, -1, RECT{});
        std::wstring expected = Trim(text);
        if (expected.empty()) {
            EXPECT_EQ(index, -1);
            continue;
        }
        ASSERT_GE(index, 0);
        std::wstring stored = expected;
        stored.erase(std::remove(stored.begin(), stored.end(), L'\r'), stored.end());
        std::replace(stored.begin(), stored.end(), L'\t', L' ');
        EXPECT_EQ(document.GetCue(index).text, stored);
    }
}

} // namespace
