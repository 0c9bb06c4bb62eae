// Frame start times from Matroska timecode files, read from text and from
// files on disk.
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/timecode_file.h"
#include "platform/wide_string.h"
#include "tests/support/test_paths.h"

namespace {

using sl::ParseTimecodeText;

struct FrameTime {
    int frame;
    double seconds;
};

void ExpectTimes(const sl::CTimecodeFile& table, const std::vector<FrameTime>& expected, const char* what)
{
    for (const FrameTime& e : expected)
        EXPECT_NEAR(table.FrameToTime(e.frame), e.seconds, 1e-9) << what << ", frame " << e.frame;
}

struct TableCase {
    const char* name;
    const char* text;
    std::vector<FrameTime> expected;
};

// Expected times are worked out by hand from the format's rules: a range
// n..m at rate r covers (m - n + 1) / r seconds; gaps and the tail run at the
// default rate; version 2 lines are milliseconds and the last frame's
// duration carries on past the end.
const TableCase kTables[] = {
    {"v1 default 25 and one range at 50",
     "# timecode format v1\nassume 25\n10,19,50\n",
     {{0, 0}, {5, 0.2}, {9, 0.36}, {10, 0.4}, {19, 0.58}, {20, 0.6}, {25, 0.8}, {-1, 0}}},
    // The example of the format's documentation: frames before 800 and
    // between the ranges at 27.930, then 25 and 30 frames per second.
    {"v1 documentation example",
     "# timestamp format v1\nassume 27.930\n800,1000,25\n1500,1700,30\n",
     {{799, 799 / 27.930},
      {800, 800 / 27.930},
      {1000, 800 / 27.930 + 200 / 25.0},
      {1001, 800 / 27.930 + 201 / 25.0},
      {1500, 800 / 27.930 + 201 / 25.0 + 499 / 27.930},
      {1701, 800 / 27.930 + 201 / 25.0 + 499 / 27.930 + 201 / 30.0},
      {2000, 800 / 27.930 + 201 / 25.0 + 499 / 27.930 + 201 / 30.0 + 299 / 27.930}}},
    {"v1 range at the first frame adds no gap",
     "# timecode format v1\nassume 10\n0,4,20\n5,9,5\n",
     {{0, 0}, {4, 0.2}, {5, 0.25}, {9, 1.05}, {10, 1.25}, {12, 1.45}}},
    {"v1 second default is ignored, a zero default leaves it open",
     "# timecode format v1\nassume 0\nASSUME   20\nassume 5\n2,2,10\n",
     {{1, 0.05}, {2, 0.1}, {3, 0.2}, {4, 0.25}}},
    {"v1 default after the ranges still times the gaps",
     "# timecode format v1\n2,3,10\nassume 20\n",
     {{1, 0.05}, {2, 0.1}, {4, 0.3}, {5, 0.35}}},
    {"v1 malformed, backwards, overlapping and zero-rate ranges are skipped",
     "# timecode format v1\nassume 10\n4,2,50\n0,1,0\n0,1,-5\n0,1,nan\n0,1,inf\n0,1\nx,y,z\n0,1,20,\n"
     "3,3,20\n1,5,40\n",
     {{2, 0.2}, {3, 0.3}, {4, 0.35}, {5, 0.45}}},
    {"v1 blanks around fields, CRLF and a BOM",
     "\xEF\xBB\xBF# Timecode Format V1\r\n\r\n  assume\t25 \r\n 10 , 19 , 50 \r\n",
     {{10, 0.4}, {20, 0.6}}},
    {"v2 three times",
     "# timecode format v2\n0\n40\n80\n",
     {{-1, 0}, {0, 0}, {1, 0.04}, {2, 0.08}, {5, 0.2}}},
    {"v2 current header, blank lines and comments skip no frame",
     "# timestamp format v2\n0\n\n# comment\n33.367\r\n  66.733  \n\n\n100.1\n\n",
     {{1, 0.033367}, {2, 0.066733}, {3, 0.1001}, {4, 0.1001 + (0.1001 - 0.066733)}}},
    {"v2 non-numeric lines skip no frame",
     "# timecode format v2\n0\nabc\n40\n12abc\nnan\n80\n",
     {{1, 0.04}, {2, 0.08}, {3, 0.12}}},
    {"v2 one time holds beyond the end",
     "# timecode format v2\n1000\n",
     {{0, 1.0}, {1, 1.0}, {1000, 1.0}}},
    {"v2 equal times are kept",
     "# timecode format v2\n0\n40\n40\n80\n",
     {{1, 0.04}, {2, 0.04}, {3, 0.08}, {4, 0.12}}},
};

TEST(TimecodeFile, TablesGiveFrameTimes)
{
    for (const TableCase& c : kTables) {
        auto table = ParseTimecodeText(c.text);
        ASSERT_NE(table, nullptr) << c.name;
        ExpectTimes(*table, c.expected, c.name);
    }
}

TEST(TimecodeFile, UnusableTextsGiveNoTable)
{
    const char* const kRefused[] = {
        "",
        "\n0\n40\n",
        "timecode format v2\n0\n",               // no '#'
        "# timecode format v3\n0\n",              // another version
        "# timecode format v\n0\n",
        "# timecode format v22\n0\n",
        "# timecode format v2 extra\n0\n",
        "# timecode form",                        // shorter than the header
        "#",
        "# timestamp format v2\n",                // no times at all
        "# timestamp format v2\n\n\nabc\n",
        "# timestamp format v2\n0\n80\n40\n",     // times going back
        "# timecode format v1\n0,10,25\n",       // frames after the range lack a rate
        "# timecode format v1\nassume 0\n",
        "# timecode format v1\nassume -25\n0,10,25\n",
        "# timecode format v1\nassume 1e-320\n",  // a rate whose duration overflows
    };
    for (const char* text : kRefused)
        EXPECT_EQ(ParseTimecodeText(text), nullptr) << '"' << text << '"';
}

TEST(TimecodeFile, HeaderWithoutNewlineAndEmbeddedZeroAreSafe)
{
    auto onlyHeader = ParseTimecodeText("# timecode format v1");
    EXPECT_EQ(onlyHeader, nullptr); // no default rate
    const char kWithZero[] = "# timecode format v2\n0\n4\0" "0\n80\n";
    std::string withZero(kWithZero, sizeof(kWithZero) - 1);
    auto table = ParseTimecodeText(withZero);
    ASSERT_NE(table, nullptr);
    EXPECT_NEAR(table->FrameToTime(1), 0.08, 1e-12); // the line with the zero byte is no number
}

TEST(TimecodeFile, ExtremeFramesStayFinite)
{
    auto v1 = ParseTimecodeText("# timecode format v1\nassume 25\n0,2147483646,50\n");
    ASSERT_NE(v1, nullptr);
    auto v2 = ParseTimecodeText("# timecode format v2\n0\n40\n");
    ASSERT_NE(v2, nullptr);
    const int kFrames[] = {-2147483647 - 1, -1, 0, 2147483646, 2147483647};
    for (int frame : kFrames) {
        EXPECT_TRUE(std::isfinite(v1->FrameToTime(frame))) << frame;
        EXPECT_TRUE(std::isfinite(v2->FrameToTime(frame))) << frame;
        EXPECT_GE(v1->FrameToTime(frame), 0) << frame;
    }
    EXPECT_NEAR(v2->FrameToTime(2147483647), 2147483647 * 0.04, 1e-3);
    // A range whose last frame leaves no room for the next one is skipped.
    auto skipped = ParseTimecodeText("# timecode format v1\nassume 25\n0,2147483647,50\n");
    ASSERT_NE(skipped, nullptr);
    EXPECT_NEAR(skipped->FrameToTime(1), 0.04, 1e-12);
}

TEST(TimecodeFile, ManyRangesAnswerEveryFrame)
{
    // Alternating rates over thousands of ranges: each frame's time is the
    // previous one's plus its own range's duration.
    std::string text = "# timecode format v1\nassume 10\n";
    for (int i = 0; i < 3000; ++i)
        text += std::to_string(i * 4 + 1) + "," + std::to_string(i * 4 + 2) + "," + (i % 2 ? "20" : "40") + "\n";
    auto table = ParseTimecodeText(text);
    ASSERT_NE(table, nullptr);
    double expected = 0;
    for (int frame = 0; frame < 12010; ++frame) {
        ASSERT_NEAR(table->FrameToTime(frame), expected, 1e-6) << frame;
        int k = frame % 4;
        int range = frame / 4;
        bool inRange = (k == 1 || k == 2) && range < 3000;
        expected += inRange ? (range % 2 ? 0.05 : 0.025) : 0.1;
    }
}

TEST(TimecodeFile, OpensFilesFromDisk)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"times.txt", "# timestamp format v2\r\n0\r\n40\r\n80\r\n");
    std::string narrow = sl::WideToCodePage(path, CP_ACP);
    auto table = sl::OpenTimecodeFile(narrow.c_str());
    ASSERT_NE(table, nullptr);
    EXPECT_NEAR(table->FrameToTime(5), 0.2, 1e-12);

    std::wstring empty = folder.Write(L"empty.txt", "");
    EXPECT_EQ(sl::OpenTimecodeFile(sl::WideToCodePage(empty, CP_ACP).c_str()), nullptr);
    EXPECT_EQ(sl::OpenTimecodeFile(sl::WideToCodePage(folder.File(L"missing.txt"), CP_ACP).c_str()), nullptr);
    EXPECT_EQ(sl::OpenTimecodeFile(""), nullptr);
    EXPECT_EQ(sl::OpenTimecodeFile(nullptr), nullptr);
}

} // namespace
