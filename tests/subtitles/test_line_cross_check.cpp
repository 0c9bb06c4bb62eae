// The cue times our readers take from the fixtures in
// tests/fixtures/line_formats equal those that ffmpeg read from the same
// files (recorded beside them as <fixture>.ffmpeg.tsv; see the README
// there). The tests need only the recorded files.

#include "subtitles/line_formats/line_readers.h"

#include "tests/subtitles/test_line_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace sl;
using sltest::FixturePath;
using sltest::LineReaderFn;

struct ExpectedCue {
    int64_t start;
    int64_t end;
};

std::vector<ExpectedCue> ReadExpected(const std::wstring& name)
{
    std::istringstream lines(sltest::ReadFileBytes(FixturePath(L"line_formats/" + name + L".ffmpeg.tsv")));
    std::vector<ExpectedCue> cues;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        ExpectedCue cue;
        if (fields >> cue.start >> cue.end)
            cues.push_back(cue);
    }
    return cues;
}

struct CueMs {
    int32_t start;
    int32_t end;
    std::wstring text;
};

// The cues a reader takes from a fixture, in milliseconds (frames through
// fps), without those of no length: they lie in no segment and are never
// shown.
std::vector<CueMs> ReadFixture(LineReaderFn reader, const std::wstring& name, double fps, CSubtitleDocument& document)
{
    CSubtitleTextFile file;
    EXPECT_TRUE(file.Open(FixturePath(L"line_formats/" + name).c_str()));
    EXPECT_TRUE(reader(file, document, 1));
    std::vector<CueMs> cues;
    for (int i = 0; i < document.GetCueCount(); ++i) {
        if (document.GetCue(i).start == document.GetCue(i).end)
            continue;
        cues.push_back({document.GetCueStart(i, fps), document.GetCueEnd(i, fps), document.GetCue(i).text});
    }
    return cues;
}

void ExpectSameTimes(const std::vector<CueMs>& ours, const std::vector<ExpectedCue>& ffmpeg, bool compareEnds)
{
    ASSERT_FALSE(ffmpeg.empty()) << "missing expected values";
    ASSERT_EQ(ours.size(), ffmpeg.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].start, ffmpeg[i].start) << "cue " << i;
        if (compareEnds) {
            EXPECT_EQ(ours[i].end, ffmpeg[i].end) << "cue " << i;
        }
    }
}

TEST(LineCrossCheck, SameTimesAsFfmpeg)
{
    struct Case {
        const wchar_t* fixture;
        LineReaderFn reader;
        bool frames;
    } cases[] = {
        {L"subrip.srt", ReadNumberedBlockFormat, false},
        {L"sami.smi", ReadSyncTagFormat, false},
        {L"subviewer.sub", ReadBracketHeaderFormat, false},
        {L"mpl2.txt", ReadBracketTimeFormat, false},
        {L"microdvd.sub", ReadFrameNumberFormat, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.fixture)));
        CSubtitleDocument document;
        if (c.frames)
            document.timeUnit = kTimeUnitFrames; // as the format table stores it for this reader
        // The MicroDVD fixture declares 25 frames per second in its first
        // line, which ffmpeg reads; our document takes the rate from the
        // video, here 25.
        std::vector<CueMs> ours = ReadFixture(c.reader, c.fixture, 25.0, document);
        ExpectSameTimes(ours, ReadExpected(c.fixture), true);
    }
}

TEST(LineCrossCheck, FrameTimesNeedARate)
{
    CSubtitleDocument document;
    document.timeUnit = kTimeUnitFrames;
    ReadFixture(ReadFrameNumberFormat, L"microdvd.sub", 25.0, document);
    // The fixture's "{1}{1}25" line is its frame rate, not a cue: cue 0 is
    // the first one at frame 25.
    ASSERT_GT(document.GetCueCount(), 1);
    EXPECT_DOUBLE_EQ(document.fileFrameRate, 25.0);
    for (double fps : {0.0, -25.0, std::nan("")}) {
        EXPECT_EQ(document.GetCueStart(0, fps), 0);
        EXPECT_EQ(document.GetCueEnd(0, fps), 0);
    }
    EXPECT_EQ(document.GetCueStart(0, 23.976), 1042); // 25 frames: 1042.7 ms, truncated
}

// TMPlayer gives no end time. ffmpeg (whose reader of this shape is its
// VPlayer reader) ends each cue where the next starts and leaves the last
// one open; ours shows a cue for 1 s plus 50 ms per character. The starts
// agree; the ends follow our rule.
TEST(LineCrossCheck, TmPlayerStartsAsFfmpegEndsByLength)
{
    CSubtitleDocument document;
    std::vector<CueMs> ours = ReadFixture(ReadColonTimeFormat, L"tmplayer.txt", 25.0, document);
    ExpectSameTimes(ours, ReadExpected(L"tmplayer.txt"), false);
    for (const CueMs& cue : ours)
        EXPECT_EQ(cue.end, cue.start + 1000 + 50 * static_cast<int32_t>(cue.text.size()));
}

} // namespace
