// The cue times the markup reader takes from tests/fixtures/markup/sample.rt
// against those ffmpeg read from the same file (sample.rt.ffmpeg.tsv; the
// README there says how it was made). The two readers disagree on purpose in
// three places, each named below.
#include "subtitles/markup/markup_parser_reader.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/subtitle_text_file.h"
#include "subtitles/subtitle_document.h"
#include "tests/support/test_paths.h"

namespace {

TEST(MarkupCrossCheck, CueTimesAgreeWithFfmpegWhereTheFormatIsRead)
{
    std::istringstream lines(sltest::ReadFileBytes(sltest::FixturePath(L"markup/sample.rt.ffmpeg.tsv")));
    std::vector<std::pair<int, int>> ffmpeg;
    for (int start, end; lines >> start >> end;)
        ffmpeg.emplace_back(start, end);
    ASSERT_EQ(ffmpeg.size(), 5u);

    sl::CSubtitleTextFile file;
    ASSERT_TRUE(file.Open(sltest::FixturePath(L"markup/sample.rt").c_str()));
    sl::CSubtitleDocument document;
    ASSERT_TRUE(sl::ReadTagMarkupFormat(file, document, 1));
    ASSERT_EQ(document.GetCueCount(), 5);

    struct Expectation {
        bool startAgrees;
        bool endAgrees;
        int ourStart, ourEnd; // where they differ, what we read and why
    } expected[] = {
        {true, true, 1000, 3500},
        {true, true, 4000, 6250},
        // No end: ffmpeg adds the window's duration, we end at the next cue.
        {true, false, 7000, 9500},
        // "00:00:09.5": ffmpeg reads the fraction digits as centiseconds
        // (9.05 s); it is half a second. No end either.
        {false, false, 9500, 60000},
        // "1:02.125": ffmpeg takes 125 centiseconds (63.25 s).
        {true, false, 60000, 62125},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const sl::CueRecord& cue = document.GetCue(i);
        EXPECT_EQ(cue.start, expected[i].ourStart);
        EXPECT_EQ(cue.end, expected[i].ourEnd);
        if (expected[i].startAgrees)
            EXPECT_EQ(cue.start, ffmpeg[i].first);
        else
            EXPECT_NE(cue.start, ffmpeg[i].first);
        if (expected[i].endAgrees)
            EXPECT_EQ(cue.end, ffmpeg[i].second);
        else
            EXPECT_NE(cue.end, ffmpeg[i].second);
    }
}

} // namespace
