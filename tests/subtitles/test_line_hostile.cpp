// Hostile and damaged input for every line-based reader: files cut at every
// line, 10 MB lines, NUL bytes, huge numbers and files of other formats.
// Each must end with false or with cues that obey the document's rules
// (ReadBytes checks them), within the test's time limit.

#include "subtitles/line_formats/line_readers.h"

#include "tests/subtitles/test_line_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sl;
using sltest::AllLineReaders;
using sltest::LineReaderFn;
using sltest::NamedReader;
using sltest::ReadBytes;
using sltest::ReadResult;

struct Fixture {
    const wchar_t* name;
    LineReaderFn reader;
};

const Fixture kFixtures[] = {
    {L"subrip.srt", ReadNumberedBlockFormat}, {L"braced.txt", ReadBracedTimeFormat},
    {L"subviewer.sub", ReadBracketHeaderFormat}, {L"microdvd.sub", ReadFrameNumberFormat},
    {L"sami.smi", ReadSyncTagFormat},         {L"tmplayer.txt", ReadColonTimeFormat},
    {L"mpl2.txt", ReadBracketTimeFormat},
};

std::string LoadFixture(const wchar_t* name)
{
    std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(std::wstring(L"line_formats/") + name));
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

std::vector<size_t> LineStarts(const std::string& bytes)
{
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            starts.push_back(i + 1);
    }
    return starts;
}

// Each fixture is read by its own reader; every reader survives every
// fixture, whatever it answers.
TEST(LineHostile, EveryReaderOverEveryFixture)
{
    for (const Fixture& f : kFixtures) {
        std::string bytes = LoadFixture(f.name);
        SCOPED_TRACE(testing::PrintToString(std::wstring(f.name)));
        ReadResult own = ReadBytes(f.reader, bytes);
        EXPECT_TRUE(own.accepted);
        EXPECT_GE(own.cues.size(), 3u);
        for (const NamedReader& reader : AllLineReaders())
            ReadBytes(reader.read, bytes);
    }
}

// A file cut at a line end reads as the cues before the cut: the same
// starts as the whole file's first cues. Cut inside a line it may read
// otherwise, but never unsafely.
TEST(LineHostile, TruncatedAtEveryLine)
{
    for (const Fixture& f : kFixtures) {
        std::string bytes = LoadFixture(f.name);
        SCOPED_TRACE(testing::PrintToString(std::wstring(f.name)));
        ReadResult whole = ReadBytes(f.reader, bytes);
        std::vector<size_t> starts = LineStarts(bytes);
        for (size_t k = 0; k < starts.size(); ++k) {
            SCOPED_TRACE("cut at line " + std::to_string(k));
            std::string head = bytes.substr(0, starts[k]);
            ReadResult cut = ReadBytes(f.reader, head);
            ASSERT_LE(cut.cues.size(), whole.cues.size());
            for (size_t i = 0; i < cut.cues.size(); ++i)
                EXPECT_EQ(cut.cues[i].start, whole.cues[i].start) << "cue " << i;
            for (const NamedReader& reader : AllLineReaders())
                ReadBytes(reader.read, head);
            // And inside the line that follows.
            size_t next = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
            if (next > starts[k] + 1)
                ReadBytes(f.reader, bytes.substr(0, starts[k] + (next - starts[k]) / 2));
        }
    }
}

TEST(LineHostile, NulBytes)
{
    for (const Fixture& f : kFixtures) {
        std::string bytes = LoadFixture(f.name);
        SCOPED_TRACE(testing::PrintToString(std::wstring(f.name)));
        // A NUL at the start, the middle and the end of every line.
        std::vector<size_t> starts = LineStarts(bytes);
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            size_t length = starts[k + 1] - starts[k];
            for (size_t at : {starts[k], starts[k] + length / 2, starts[k + 1] - 1}) {
                std::string damaged = bytes;
                damaged.insert(at, 1, '\0');
                ReadBytes(f.reader, damaged);
            }
        }
        // Every fifth byte replaced by NUL, through every reader.
        std::string holes = bytes;
        for (size_t i = 0; i < holes.size(); i += 5)
            holes[i] = '\0';
        for (const NamedReader& reader : AllLineReaders())
            ReadBytes(reader.read, holes);
    }
    // A NUL inside cue text is text.
    const char withNul[] = "1\n00:00:01,000 --> 00:00:02,000\na\0b\n";
    ReadResult result = ReadBytes(ReadNumberedBlockFormat, std::string(withNul, sizeof withNul - 1));
    ASSERT_EQ(result.cues.size(), 1u);
    EXPECT_EQ(result.cues[0].text, std::wstring(L"a\0b", 3));
}

// What puts a reader into its text path, before a hostile line.
struct Lead {
    LineReaderFn reader;
    const char* prefix;
};

const Lead kLeads[] = {
    {ReadNumberedBlockFormat, "1\n00:00:01,000 --> 00:00:02,000\n"},
    {ReadBracedTimeFormat, "{0:00:01}{0:00:02}"},
    {ReadBracketHeaderFormat, "0:00:01.00,0:00:02.00\n"},
    {ReadFrameNumberFormat, "{1}{2}"},
    {ReadSyncTagFormat, "<SAMI>\n<SYNC Start=1>"},
    {ReadColonTimeFormat, "0:0:1:"},
    {ReadBracketTimeFormat, "[1][2]"},
};

constexpr size_t kHugeLine = 10u << 20; // 10 MB

std::string Repeat(const std::string& unit, size_t size)
{
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    return out;
}

// The line after each reader's lead, and alone; with a double-byte charset
// too when the line holds lead bytes.
void ReadHugeLine(const std::string& body, bool doubleByteToo)
{
    for (const Lead& lead : kLeads) {
        ReadBytes(lead.reader, lead.prefix + body + "\n");
        ReadBytes(lead.reader, body);
        if (doubleByteToo)
            ReadBytes(lead.reader, lead.prefix + body + "\n", 128);
    }
}

// Every special character of every format, a Shift-JIS lead byte among
// them, over and over.
TEST(LineHostile, HugeLineOfMarkup)
{
    ReadHugeLine(Repeat("{c:$FF}{y:i}{|<a<br>[br]&nbsp;/0:\x95|<font color=#00ff00>}{\\fe128}[", kHugeLine), true);
}

// Openers without closers: each must end its search at once, not rescan.
TEST(LineHostile, HugeLineOfOpenBraces) { ReadHugeLine(std::string(kHugeLine, '{'), true); }
TEST(LineHostile, HugeLineOfOpenAngles) { ReadHugeLine(std::string(kHugeLine, '<'), false); }
TEST(LineHostile, HugeLineOfOpenBrackets) { ReadHugeLine(std::string(kHugeLine, '['), false); }
TEST(LineHostile, HugeLineOfBars) { ReadHugeLine(std::string(kHugeLine, '|'), true); }

// A 10 MB number saturates.
TEST(LineHostile, HugeNumbers)
{
    const std::string digits(kHugeLine, '9');
    struct Case {
        LineReaderFn reader;
        std::string input;
    } cases[] = {
        {ReadNumberedBlockFormat, "1\n" + digits + ":00:00,000 --> " + digits + ":00:00,000\nx\n"},
        {ReadBracedTimeFormat, "{" + digits + ":00:00}{" + digits + ":00:00}x\n"},
        {ReadBracketHeaderFormat, digits + ":00:00.00," + digits + ":00:00.00\nx\n"},
        {ReadFrameNumberFormat, "{" + digits + "}{" + digits + "}x\n"},
        {ReadSyncTagFormat, "<SAMI>\n<SYNC Start=" + digits + ">x\n"},
        {ReadColonTimeFormat, digits + ":0:0:x\n"},
        {ReadBracketTimeFormat, "[" + digits + "][" + digits + "]x\n"},
    };
    for (const Case& c : cases) {
        ReadResult result = ReadBytes(c.reader, c.input);
        EXPECT_TRUE(result.accepted);
        ASSERT_EQ(result.cues.size(), 1u);
        EXPECT_EQ(result.cues[0].start, INT32_MAX);
        EXPECT_EQ(result.cues[0].end, INT32_MAX);
    }
    // A 10 MB counter line is a counter.
    EXPECT_FALSE(ReadBytes(ReadNumberedBlockFormat, digits + "\n").accepted);
}

} // namespace
