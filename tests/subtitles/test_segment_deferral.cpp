// The loader places a file's cues in segments once, after its reader, instead
// of keeping the segments exact cue by cue. What must hold: the deferral ends
// however a load ends (accepted, rejected, broken), so cues added afterwards
// are placed at once again; ending it with cues gives the segments that
// adding them one by one and rebuilding gives (what every load did before).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subtitles/document_loader.h"
#include "subtitles/subtitle_document.h"
#include "tests/support/test_paths.h"

#include <windows.h>

namespace {

using namespace sl;

struct CueTimes {
    int32_t start;
    int32_t end;
};

// Overlaps, gaps, a cue inside another, out of order, zero length.
const CueTimes kCues[] = {{1000, 3000}, {2000, 2500}, {500, 4000}, {6000, 7000}, {5000, 5000}, {2500, 6500},
                          {0, 100},     {7000, 8000}, {3000, 3000}, {1500, 2000}};

std::vector<std::vector<int32_t>> SegmentsOf(const CSubtitleDocument& document)
{
    std::vector<std::vector<int32_t>> segments;
    for (int i = 0; i < document.GetSegmentCount(); ++i) {
        const TimeSegment* s = document.GetSegment(i);
        std::vector<int32_t> row = {s->start, s->end};
        row.insert(row.end(), s->cues.begin(), s->cues.end());
        segments.push_back(row);
    }
    return segments;
}

void AddCues(CSubtitleDocument& document)
{
    for (const CueTimes& cue : kCues)
        document.AddCue(L"text", true, cue.start, cue.end, L"", L"", L"", 0, -1, RECT{});
}

TEST(SegmentDeferral, EndingItGivesTheSegmentsOfARebuild)
{
    CSubtitleDocument expected;
    AddCues(expected);
    expected.RebuildSegments();

    CSubtitleDocument document;
    document.DeferSegments();
    AddCues(document);
    EXPECT_EQ(document.GetSegmentCount(), 0);
    document.EndSegmentDeferral();
    EXPECT_FALSE(document.SegmentsDeferred());
    EXPECT_EQ(SegmentsOf(document), SegmentsOf(expected));
    // Ended: the next cue is placed at once, as in the other document.
    document.AddCue(L"late", true, 9000, 9500, L"", L"", L"", 0, -1, RECT{});
    expected.AddCue(L"late", true, 9000, 9500, L"", L"", L"", 0, -1, RECT{});
    EXPECT_EQ(SegmentsOf(document), SegmentsOf(expected));
}

TEST(SegmentDeferral, EveryLoadEndsIt)
{
    const struct {
        const char* what;
        std::string bytes;
        bool loads;
    } files[] = {
        {"a script", "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\nDialogue: 0,0:00:01.00,0:00:02.00,"
                     "Default,,0,0,0,,one\r\nDialogue: 0,0:00:01.50,0:00:03.00,Default,,0,0,0,,two\r\n",
         true},
        {"numbered blocks", "1\r\n00:00:01,000 --> 00:00:02,000\r\none\r\n\r\n2\r\n00:00:01,500 --> 00:00:03,000\r\n"
                            "two\r\n",
         true},
        {"nothing any reader takes", "just some words\r\nand more words\r\n", false},
        {"an empty file", "", false},
    };
    sltest::CScratchFolder folder;
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        const std::wstring path = folder.Write(L"load.txt", file.bytes);
        CSubtitleDocument document;
        ASSERT_EQ(LoadFile(document, path, DEFAULT_CHARSET, L""), file.loads);
        EXPECT_FALSE(document.SegmentsDeferred());
        if (file.loads) {
            EXPECT_EQ(document.GetCueCount(), 2);
            EXPECT_EQ(SegmentsOf(document), (std::vector<std::vector<int32_t>>{
                                                {1000, 1500, 0}, {1500, 2000, 0, 1}, {2000, 3000, 1}}));
        }
        // Cues added after the load are placed at once, as without it.
        const int before = document.GetSegmentCount();
        document.AddCue(L"added", true, 10000, 11000, L"", L"", L"", 0, -1, RECT{});
        EXPECT_EQ(document.GetSegmentCount(), before + 1);
    }
}

} // namespace
