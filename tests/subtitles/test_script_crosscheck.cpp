// The sectioned script reader against an independent reader: for each
// fixture, tests/fixtures/scripts/<name>.expected.tsv records what Debian's
// ffmpeg read from it (make_ffmpeg_expected.py says how). Sublayer must read
// the same cue times, layers, styles, names, margins, effects and texts, the
// same play resolution, and the same face, size and alignment per style.
//
// The only differences allowed are Sublayer's documented ones: a style name
// loses its leading '*' and "default" in any case becomes "Default".
#include "subtitles/scripts/script_reader_lines.h"
#include "tests/subtitles/test_script_helpers.h"

#include "platform/wide_string.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace sl;

std::vector<std::vector<std::wstring>> ReadExpected(const std::wstring& name)
{
    std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(L"scripts/" + name + L".expected.tsv"));
    std::vector<std::vector<std::wstring>> rows;
    for (const std::wstring& line : Split(Utf8ToWide(bytes), L'\n')) {
        if (line.empty() || line[0] == L'#')
            continue;
        rows.push_back(Split(line, L'\t'));
    }
    return rows;
}

int ToInt(const std::wstring& text)
{
    return std::stoi(text);
}

class ScriptCrossCheck : public testing::TestWithParam<const wchar_t*> {};

TEST_P(ScriptCrossCheck, ReadsWhatFfmpegReads)
{
    const std::wstring name = GetParam();
    auto rows = ReadExpected(name);
    ASSERT_FALSE(rows.empty());

    CSubtitleDocument document;
    ASSERT_TRUE(sltest::ReadScriptFile(ReadSectionedScriptFormat, sltest::FixturePath(L"scripts/" + name), document));

    int cue = 0;
    for (const auto& row : rows) {
        const std::wstring& kind = row[0];
        if (kind == L"playres") {
            ASSERT_EQ(row.size(), 3u);
            EXPECT_EQ(document.playResX, ToInt(row[1]));
            EXPECT_EQ(document.playResY, ToInt(row[2]));
        } else if (kind == L"style") {
            ASSERT_EQ(row.size(), 5u);
            StyleRecord* style = document.GetStyles().Find(row[1]);
            ASSERT_NE(style, nullptr) << row[1];
            EXPECT_EQ(style->faceName, row[2]) << row[1];
            EXPECT_EQ(style->fontSize, ToInt(row[3])) << row[1];
            EXPECT_EQ(style->alignment, ToInt(row[4])) << row[1];
        } else if (kind == L"cue") {
            ASSERT_EQ(row.size(), 11u);
            ASSERT_LT(cue, document.GetCueCount());
            const CueRecord& c = document.GetCue(cue);
            SCOPED_TRACE(row[10]);
            EXPECT_EQ(c.start, ToInt(row[1]));
            EXPECT_EQ(c.end, ToInt(row[2]));
            EXPECT_EQ(c.layer, ToInt(row[3]));
            EXPECT_EQ(c.style, NormalizeEventStyleName(row[4]));
            EXPECT_EQ(c.name, row[5]);
            EXPECT_EQ(c.margins.left, ToInt(row[6]));
            EXPECT_EQ(c.margins.right, ToInt(row[7]));
            EXPECT_EQ(c.margins.top, ToInt(row[8]));
            EXPECT_EQ(c.margins.bottom, ToInt(row[8]));
            EXPECT_EQ(c.effect, row[9]);
            EXPECT_EQ(c.text, row[10]);
            ++cue;
        } else {
            ADD_FAILURE() << "unknown row " << kind;
        }
    }
    EXPECT_EQ(cue, document.GetCueCount());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScriptCrossCheck,
                         testing::Values(L"styled_v4plus.ass", L"styled_v4.ssa", L"embedded_font.ass"));

} // namespace
