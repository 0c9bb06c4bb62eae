// Real files that once loaded nothing (tests/fixtures/fuzz/<target>/, one
// small file per fault, named after it): a file cut off inside its last
// block loses that block only, an empty play resolution is as if absent, a
// MicroDVD frame-rate line is the file's rate and no cue, and a style line
// cut short never fills its missing fields with the last one.
#include "subtitles/document_loader.h"
#include "subtitles/format_table.h"
#include "subtitles/scripts/script_reader_lines.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"
#include "tests/support/test_paths.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;

TEST(DamagedRealFiles, LoadWhatIsIntact)
{
    const struct {
        const wchar_t* fixture;
        int32_t formatId;
        int cues;
        int32_t playResX, playResY;
    } cases[] = {
        {L"fuzz/subrip/last_time_line_cut_off.srt", kFormatNumberedBlocks, 2, kDefaultPlayResX, kDefaultPlayResY},
        {L"fuzz/script/script_cut_inside_last_event.ass", kFormatSectionedScript, 2, 640, 360},
        {L"fuzz/script/empty_play_resolution.ass", kFormatSectionedScript, 2, kDefaultPlayResX, kDefaultPlayResY},
        {L"fuzz/microdvd/frame_rate_line.sub", kFormatFrameNumbers, 2, kDefaultPlayResX, kDefaultPlayResY},
    };
    for (const auto& c : cases) {
        CSubtitleDocument document;
        ASSERT_TRUE(LoadFile(document, sltest::FixturePath(c.fixture), kDefaultCharset, L"")) << c.fixture;
        EXPECT_EQ(document.formatId, c.formatId) << c.fixture;
        EXPECT_EQ(document.GetCueCount(), c.cues) << c.fixture;
        EXPECT_EQ(document.playResX, c.playResX) << c.fixture;
        EXPECT_EQ(document.playResY, c.playResY) << c.fixture;
        for (int i = 0; i < document.GetCueCount(); ++i)
            EXPECT_NE(document.GetCueText(i, true).find(L"cue."), std::wstring::npos) << c.fixture << " cue " << i;
    }
}

TEST(DamagedRealFiles, MicroDvdFrameRateLineTimesTheFile)
{
    CSubtitleDocument document;
    ASSERT_TRUE(LoadFile(document, sltest::FixturePath(L"fuzz/microdvd/frame_rate_line.sub"), kDefaultCharset, L""));
    EXPECT_DOUBLE_EQ(document.fileFrameRate, 23.976);
    // Frame 24 at the file's own rate is just after one second.
    EXPECT_EQ(document.GetCueStart(0, document.fileFrameRate), 1001);
    CSubtitleDocument copy;
    copy.CopyDocument(document);
    EXPECT_DOUBLE_EQ(copy.fileFrameRate, 23.976);
    document.Empty();
    EXPECT_EQ(document.fileFrameRate, 0.0);
}

// The style line of style_line_cut_short.ass lacks everything after its
// colours. It fails as a line with missing fields does; it never becomes a
// style whose border, scales and margins are all the last value read.
TEST(DamagedRealFiles, StyleLineCutShortNeverRepeatsAField)
{
    std::wstring name;
    EXPECT_THROW(ParseSectionedStyleLine(L"Default,Arial,100,&H00FFFFFF,&H00FFFFFF,&H6A6 --> 00:12:34,863",
                                         kScriptVersion5, name),
                 CFieldMissingError);
    CSubtitleDocument document;
    LoadFile(document, sltest::FixturePath(L"fuzz/script/style_line_cut_short.ass"), kDefaultCharset, L"");
    if (const StyleRecord* style = document.GetStyles().Find(L"Default")) {
        EXPECT_LT(style->borderWidthX, 100.0);
        EXPECT_LT(style->scaleX, 1000.0);
        EXPECT_LT(style->margins.left, 863);
    }
}

} // namespace
