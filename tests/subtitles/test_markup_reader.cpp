// The markup format reader over real files: what cues a RealText-like file
// turns into, in both kinds of text file, and which files it refuses.
#include "subtitles/markup/markup_parser_reader.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sl;

// Runs ReadTagMarkupFormat over fixture and scratch files and compares the cues with literal
// lists. Read opens the file, reads it into a local document and copies what the tests compare
// into a Loaded, so nothing depends on the document after it is gone. A refused file must also
// leave no cues behind. The last test does without Read, because it has to move the file position
// before the reader starts.
struct Cue {
    int32_t start;
    int32_t end;
    std::wstring text;
    bool operator==(const Cue& other) const
    {
        return start == other.start && end == other.end && text == other.text;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Cue. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Cue& c, std::ostream* os)
{
    *os << "[" << c.start << ", " << c.end << "] " << testing::PrintToString(c.text);
}

struct Loaded {
    bool ok = false;
    // Read overwrites this for each cue, so it holds the flag of the last one and stays false when
    // there are no cues.
    bool isUnicode = false;
    std::vector<Cue> cues;
    std::vector<std::wstring> styles;
};

Loaded Read(const std::wstring& path)
{
    Loaded out;
    CSubtitleTextFile file;
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // and the read goes on.
    EXPECT_TRUE(file.Open(path.c_str())) << testing::PrintToString(path);
    CSubtitleDocument document;
    out.ok = ReadTagMarkupFormat(file, document, 1);
    file.Close();
    for (int i = 0; i < document.GetCueCount(); ++i) {
        const CueRecord& cue = document.GetCue(i);
        out.cues.push_back({cue.start, cue.end, cue.text});
        out.isUnicode = cue.isUnicode;
        out.styles.push_back(cue.style);
    }
    return out;
}

// Each cue expected from sample.rt starts with this tag, while the closing tag shows up only in
// the last one.
const std::wstring kWhiteArial = L"<font color=\"white\" face=\"Arial\" size=\"+1\">";

TEST(MarkupReader, SampleFile)
{
    Loaded loaded = Read(sltest::FixturePath(L"markup/sample.rt"));
    ASSERT_TRUE(loaded.ok);
    EXPECT_FALSE(loaded.isUnicode);
    // Times are in milliseconds. The fourth cue ends at 60000, just where the fifth starts, and
    // the two must stay separate cues. Bold and italic become override codes, but font tags stay
    // in the text as they are.
    EXPECT_EQ(loaded.cues, (std::vector<Cue>{
                               {1000, 3500, kWhiteArial + L"Hello, {\\b1}world{\\b0}!"},
                               {4000, 6250, kWhiteArial + L"{\\i1}Second line continues here{\\i0}"},
                               {7000, 9500, kWhiteArial + L"First row\nsecond row"},
                               {9500, 60000, kWhiteArial + L"<font color=\"#ffff00\">Yellow</font> text"},
                               {60000, 62125, kWhiteArial + L"At one minute  </font>"},
                           }));
    for (const std::wstring& style : loaded.styles)
        EXPECT_EQ(style, kDefaultStyleName);
}

TEST(MarkupReader, Utf8FileIsUnicode)
{
    Loaded loaded = Read(sltest::FixturePath(L"markup/sample_utf8.rt"));
    ASSERT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.isUnicode);
    EXPECT_EQ(loaded.cues, (std::vector<Cue>{
                               {1000, 2500, L"Gr\u00fc\u00dfe, {\\i1}caf\u00e9{\\i0}"},
                               {3000, 7000, L"\u65e5\u672c"},
                           }));
}

// One sample per mended fault.
TEST(MarkupReader, FaultSamples)
{
    // The clock values are easy to check by hand: 90000 is 1 minute 30 seconds, and 125123 is 2
    // minutes 5.123 seconds.
    struct Case {
        const wchar_t* fixture;
        std::vector<Cue> cues;
    } cases[] = {
        {L"markup/block_text_accumulates.rt",
         {{1000, 2000, L"first"}, {3000, 4000, L"second"}, {5000, 6000, L"third"}}},
        {L"markup/clock_minutes_read_as_ms.rt",
         {{90000, 92000, L"ninety seconds"}, {125123, 127500, L"fraction cut"}}},
        {L"markup/attribute_scan_past_tag.rt", {{1000, 2000, L"<font>a = b</font>"}}},
    };
    for (const Case& c : cases) {
        Loaded loaded = Read(sltest::FixturePath(c.fixture));
        EXPECT_TRUE(loaded.ok) << testing::PrintToString(std::wstring(c.fixture));
        EXPECT_EQ(loaded.cues, c.cues) << testing::PrintToString(std::wstring(c.fixture));
    }
}

TEST(MarkupReader, RefusesOtherFiles)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"blank lines", "\r\n   \r\n\t\r\n"},
        {"numbered blocks", "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hello</i>\r\n"},
        {"sync tags", "<SAMI><BODY><SYNC Start=1000><P>Hello</SAMI>\r\n"},
        {"only tags in the blocks", "<time begin=\"1\" end=\"2\"/><b></b>\r\n"},
        {"broken markup", "<time begin=\"1\" end=\"2\"/>x\r\n<time begin=\"3\r\n"},
    };
    sltest::CScratchFolder folder;
    for (const Case& c : cases) {
        // Read closes the file before it returns, so the next case can write the same name again.
        Loaded loaded = Read(folder.Write(L"other.txt", c.bytes));
        EXPECT_FALSE(loaded.ok) << c.what;
        // The broken markup case has one well-formed block before the tag that is cut off, so the
        // cue from that block must not survive the refusal.
        EXPECT_TRUE(loaded.cues.empty()) << c.what;
    }
}

TEST(MarkupReader, ReadsFromTheCurrentPosition)
{
    // The format table rewinds the file before each reader; a reader starts
    // where the file stands.
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"two.rt", "<time begin=\"1\" end=\"2\"/>a\n<time begin=\"3\" end=\"4\"/>b\n");
    CSubtitleTextFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    std::wstring first;
    // Takes the line with the first cue, which leaves only the second for the reader. Its begin
    // value of 3 seconds gives the 3000 expected below.
    ASSERT_TRUE(file.ReadLine(first));
    CSubtitleDocument document;
    ASSERT_TRUE(ReadTagMarkupFormat(file, document, 1));
    ASSERT_EQ(document.GetCueCount(), 1);
    EXPECT_EQ(document.GetCue(0).text, L"b");
    EXPECT_EQ(document.GetCueStart(0, 0), 3000);
}

} // namespace
