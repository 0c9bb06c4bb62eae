// Per-reader tables: the shapes each line-based format accepts, the lines
// that end it, its time arithmetic and the faults that were mended.

#include "subtitles/line_formats/line_readers.h"

#include "subtitles/style_record.h"
#include "tests/subtitles/test_line_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace sl;
using sltest::CueTimes;
using sltest::LineReaderFn;
using sltest::ReadBytes;
using sltest::ReadResult;

// Clock times and frame numbers too large for 32 bits saturate here. A clamped cue can have this
// value as both start and end and is still kept, since an end equal to the start is allowed.
constexpr int32_t kMax = INT32_MAX;

// accepted and cues are checked separately: a reader that meets a broken line returns false but
// leaves the cues it had read by then, so a row may expect false together with a filled list.
struct ReaderCase {
    const char* name;
    std::string input;
    bool accepted;
    std::vector<CueTimes> cues;
};

// Each row goes through ReadBytes without a document of its own, so it gets a new file and a new
// document and no style or cue passes from one row to the next.
void RunCases(LineReaderFn reader, const std::vector<ReaderCase>& cases)
{
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult result = ReadBytes(reader, c.input);
        EXPECT_EQ(result.accepted, c.accepted);
        // A wrong cue count ends the whole table, because ASSERT returns from this function. It
        // has to come before the loop, which would otherwise index past the shorter list.
        ASSERT_EQ(result.cues.size(), c.cues.size());
        for (size_t i = 0; i < c.cues.size(); ++i) {
            EXPECT_EQ(result.cues[i].start, c.cues[i].start) << "cue " << i;
            EXPECT_EQ(result.cues[i].end, c.cues[i].end) << "cue " << i;
            EXPECT_EQ(result.cues[i].text, c.cues[i].text) << "cue " << i;
        }
    }
}

TEST(LineReaders, SubRip)
{
    // A blank line alone does not end a cue's text; it does so when a counter or a time line
    // follows, and trailing blank lines are dropped. A cut time line is forgiven on two
    // conditions: nothing but blank lines comes after it, and a cue was read before it. With text
    // after it, or with no earlier cue, the result is false.
    RunCases(ReadNumberedBlockFormat, {
        {"two blocks", "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld\r\n",
         true, {{1000, 2500, L"Hello"}, {3000, 4000, L"World"}}},
        {"a number right under the time line is text",
         "1\n00:00:01,000 --> 00:00:02,000\n42\n\n2\n00:00:03,000 --> 00:00:04,000\nb\n",
         true, {{1000, 2000, L"42"}, {3000, 4000, L"b"}}},
        {"milliseconds as written", "1\n00:00:01,5 --> 00:00:02,25\nx\n", true, {{1005, 2025, L"x"}}},
        {"any separator", "1\n01.02.03.004 --> 01;02;05;006\nx\n", true, {{3723004, 3725006, L"x"}}},
        {"lines, a blank line and markup",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>a</i>\n\n<b>b</b> <u>c</u>\n\n\n",
         true, {{1000, 2000, L"{\\i1}a{\\i0}\n\n{\\b1}b{\\b0} {\\u1}c{\\u0}"}}},
        {"a block without its counter starts a cue of its own",
         "1\n00:00:01,000 --> 00:00:02,000\na\n\n00:00:03,000 --> 00:00:04,000\nb\n",
         true, {{1000, 2000, L"a"}, {3000, 4000, L"b"}}},
        {"a broken line after a cue", "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\ngarbage\n", false,
         {{1000, 2000, L"a"}}},
        {"not this format", "Hello\nWorld\n", false, {}},
        {"empty file", "", false, {}},
        {"only counters", "1\n2\n", false, {}},
        {"hours past 32 bits clamp", "1\n597:00:00,000 --> 99999999999:00:00,000\nx\n", true, {{kMax, kMax, L"x"}}},
        {"negative times clamp to 0", "1\n-1:00:00,000 --> 00:00:01,000\nx\n", true, {{0, 1000, L"x"}}},
        {"end before start is dropped", "1\n00:00:05,000 --> 00:00:01,000\nx\n", false, {}},
        {"time line at the end of the file", "1\n00:00:01,000 --> 00:00:02,000", false, {}},
        // An interrupted download: the last time line is cut off.
        {"last time line cut off", "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:03,000 --> 00:0", true,
         {{1000, 2000, L"a"}}},
        {"last time line cut off, blank lines after it", "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:0\n\n",
         true, {{1000, 2000, L"a"}}},
        {"a cut time line with lines after it is a broken file",
         "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:03,000 --> 00:0\nb\n", false, {{1000, 2000, L"a"}}},
        {"only a cut time line", "1\n00:00:03,000 --> 00:0", false, {}},
    });
}

// Both braces must hold clock times, so {1:02:03} is 3723 s or 3723000 ms, and plain frame numbers
// are refused. A line that opens with a brace but is cut off is skipped and reading goes on, while
// a line without a brace ends the reader with false.
TEST(LineReaders, BracedTimes)
{
    RunCases(ReadBracedTimeFormat, {
        {"bar is a line break", "{0:00:01}{0:00:03}Hello|World\n{1:02:03}{1:02:04}x\n", true,
         {{1000, 3000, L"Hello\nWorld"}, {3723000, 3724000, L"x"}}},
        {"a line without braced times fails", "{0:00:01}{0:00:03}a\nplain text\n", false, {{1000, 3000, L"a"}}},
        {"frame numbers are not this format", "{10}{20}a\n", false, {}},
        {"no second brace: no text", "{0:00:01}{0:00:03\n{0:00:04}{0:00:05}b\n", true, {{4000, 5000, L"b"}}},
        {"a cut-off line is skipped", "{\n{0:00:01}{0:00:02}a\n", true, {{1000, 2000, L"a"}}},
        {"huge hours clamp", "{99999999999:00:00}{99999999999:00:01}x\n", true, {{kMax, kMax, L"x"}}},
    });
}

// The header sets no style value, so the rows that prepend it start from the reader's defaults.
// Other rows leave it out, which shows that it is optional.
const char kSubViewerHeader[] =
    "[INFORMATION]\r\n[TITLE]t\r\n[AUTHOR]a\r\n[END INFORMATION]\r\n[SUBTITLE]\r\n";

// Style lines change a state that lasts until the next style line, and each cue gets that state as
// one override block before its text. Only values that differ from the defaults are written:
// [STYLE]no in the second row removes \i1 from the third cue but leaves its font, colour and size.
TEST(LineReaders, SubViewer)
{
    // Braces and backslashes are dropped from font and size values, so "30}{\an8" becomes "30an8"
    // and stays inside the block. Colours and sizes that cannot be read leave the default in
    // place. The fraction counts hundredths: 01:02:03.04 is 3723000 + 4 * 10 = 3723040.
    RunCases(ReadBracketHeaderFormat, {
        {"defaults add no overrides",
         std::string(kSubViewerHeader) + "[COLF]&HFFFFFF,[STYLE]no,[SIZE]18,[FONT]Arial\r\n"
                                         "00:00:01.00,00:00:03.50\r\nOne[br]two\r\n\r\n",
         true, {{1000, 3500, L"One\\Ntwo"}}},
        {"overrides in order, kept from cue to cue",
         std::string(kSubViewerHeader) + "[COLF]&H0000FF,[STYLE]it,[SIZE]24,[FONT]Tahoma\r\n"
                                         "00:00:01.00,00:00:02.00\r\na\r\n00:00:03.00,00:00:04.00\r\nb\r\n"
                                         "[STYLE]no\r\n00:00:05.00,00:00:06.00\r\nc\r\n",
         true,
         {{1000, 2000, L"{\\fnTahoma\\c&H0000FF\\fs24\\i1}a"},
          {3000, 4000, L"{\\fnTahoma\\c&H0000FF\\fs24\\i1}b"},
          {5000, 6000, L"{\\fnTahoma\\c&H0000FF\\fs24}c"}}},
        {"style words: bold adds nothing over the bold default",
         "[STYLE]bd,ud,st\n0:00:01.00,0:00:02.00\nx\n", true, {{1000, 2000, L"{\\s1\\u1}x"}}},
        {"font and size values cannot inject tags",
         "[FONT]Ari}{\\pos(1,1)al\n[SIZE]30}{\\an8\n0:00:01.00,0:00:02.00\nx\n", true,
         {{1000, 2000, L"{\\fnAripos(1,1)al\\fs30an8}x"}}},
        {"short and unreadable values", "[COLF]&\n[SIZE]big\n[COLF]&Hzz\n0:00:01.00,0:00:02.00\nx\n", true,
         {{1000, 2000, L"x"}}},
        {"a '[' without ']' ends the header line", "[COLF\n[FONT]Tahoma[SIZE\n0:00:01.00,0:00:02.00\nx\n", true,
         {{1000, 2000, L"{\\fnTahoma}x"}}},
        {"centiseconds", "01:02:03.04,01:02:03.99\nx\n", true, {{3723040, 3723990, L"x"}}},
        {"a time line at the end of the file", "0:00:01.00,0:00:02.00\n", false, {}},
        {"a broken line", "0:00:01.00,0:00:02.00\nx\nnot a time\n", false, {{1000, 2000, L"x"}}},
        {"huge hours clamp", "99999999999:00:00.00,99999999999:00:00.01\nx\n", true, {{kMax, kMax, L"x"}}},
    });
}

// Start and end are frame numbers here, not milliseconds. A cue with empty second braces is open:
// it ends where the next kept cue starts, and as the last cue it runs 60 frames, so {20}{}b ends
// at 80. Cues dropped for having no text neither end an open cue nor shorten a closed one.
TEST(LineReaders, MicroDvdCues)
{
    // If the next cue starts earlier, the open cue keeps its 60 frames: {100}{} before {50}{60}
    // ends at 160. That default end saturates too, as 2147483600 + 60 is above INT32_MAX. Clock
    // times in braces are also accepted, as frame 0 with an open end, so this reader cannot tell
    // the braced-time format from its own.
    RunCases(ReadFrameNumberFormat, {
        {"open cues end at the next cue", "{10}{}a\n{20}{}b\n", true, {{10, 20, L"a"}, {20, 80, L"b"}}},
        {"an open cue followed by a closed one", "{10}{}a\n{15}{40}b\n", true, {{10, 15, L"a"}, {15, 40, L"b"}}},
        {"a dropped cue does not end an open one", "{10}{}a\n{12}{14}\n{30}{40}c\n", true,
         {{10, 30, L"a"}, {30, 40, L"c"}}},
        {"a dropped open cue does not shorten another cue", "{10}{20}a\n{15}{}\n{40}{50}b\n", true,
         {{10, 20, L"a"}, {40, 50, L"b"}}},
        {"a next cue that starts earlier keeps the open cue whole", "{100}{}a\n{50}{60}b\n", true,
         {{100, 160, L"a"}, {50, 60, L"b"}}},
        // The first line gives the file's frame rate; it is no cue.
        {"the frame-rate line is no cue", "{1}{1}23.976\n{25}{50}x\n", true, {{25, 50, L"x"}}},
        {"a frame-rate-like line after a cue is a cue", "{25}{50}x\n{1}{1}23.976\n", true,
         {{25, 50, L"x"}, {1, 1, L"23.976"}}},
        {"braced clock times read as an open cue", "{0:00:01}{0:00:03}text\n", true, {{0, 60, L"text"}}},
        {"no second brace: no text", "{10}{20\n{30}{40}x\n", true, {{30, 40, L"x"}}},
        {"bars and line-only codes", "{1}{2}{y:i}a|{Y:b}b|c\n", true, {{1, 2, L"{\\i1}a{\\i0}\\N{\\b1}b\\Nc"}}},
        {"a line of no shape ends the reader", "{10}{}a\nplain\n", false, {{10, 70, L"a"}}},
        {"huge frame numbers clamp", "{99999999999}{99999999999}x\n{2147483600}{}y\n", true,
         {{kMax, kMax, L"x"}, {2147483600, kMax, L"y"}}},
        {"not this format", "Hello\n", false, {}},
    });
}

// A line whose first brace holds a name instead of a frame number defines a style and gives no
// cue. The name's case is normalised, so {dEFAULT} changes "Default" and {sign} creates "Sign",
// which the cue after it uses.
TEST(LineReaders, MicroDvdStyleDefinitions)
{
    // The styles are stored in the document and not in ReadResult, so the test passes in its own
    // document to query after the read.
    CSubtitleDocument document;
    ReadResult result = ReadBytes(ReadFrameNumberFormat,
                                  "{10}{20}before\n{dEFAULT}{Y:i}{C:$0000FF}{s:24}{h:128}{f:Tahoma}\n"
                                  "{30}{40}after\n{sign}{y:b}{p:0}\n{50}{60}sign\n",
                                  1, &document);
    EXPECT_TRUE(result.accepted);
    // Three records from five lines show that the two definition lines were not taken as cues.
    ASSERT_EQ(result.records.size(), 3u);
    EXPECT_EQ(result.records[0].style, L"Default");
    EXPECT_EQ(result.records[1].style, L"Default");
    EXPECT_EQ(result.records[2].style, L"Sign");

    StyleRecord style;
    ASSERT_TRUE(document.GetCueStyle(1, style));
    EXPECT_TRUE(style.italic);
    EXPECT_EQ(style.colors[kColorPrimary], 0x0000FFu);
    EXPECT_EQ(style.fontSize, 24.0);
    EXPECT_EQ(style.charset, 128);
    EXPECT_EQ(style.faceName, L"Tahoma");
    ASSERT_TRUE(document.GetCueStyle(2, style));
    EXPECT_EQ(style.weight, FW_BOLD);
    // The 8 comes from {p:0} in the {sign} line.
    EXPECT_EQ(style.alignment, 8);
}

// A cue ends at the start of the next sync, and the last one runs to INT32_MAX. A sync holding
// just &nbsp; still ends the cue before it and is then dropped itself. Acceptance depends on the
// <SAMI> marker: with it a file without cues is accepted, without it a valid sync is not.
TEST(LineReaders, Sami)
{
    // The title, the style sheet and its comment stand before the first sync, and none of that
    // text may turn up in a cue.
    const std::string head = "<SAMI>\n<HEAD>\n<TITLE>Title text</TITLE>\n<STYLE TYPE=\"text/css\">\n<!--\n"
                             "P { margin-left: 8pt; }\n.ENCC { Name: English; }\n-->\n</STYLE>\n</HEAD>\n<BODY>\n";
    // A line end in the source becomes a space and <br> becomes \N, so "word", "next<br>" and
    // "line" join to "word next\Nline". An End attribute has no effect: the cue with End=2000
    // lasts until the next sync at 3000.
    RunCases(ReadSyncTagFormat, {
        {"two syncs", head + "<SYNC Start=1000><P Class=ENCC>One\n<SYNC Start=3000><P Class=ENCC>Two\n</BODY></SAMI>\n",
         true, {{1000, 3000, L"One"}, {3000, kMax, L"Two"}}},
        {"clearing cues are dropped",
         head + "<SYNC Start=1000><P>One\n<SYNC Start=2000><P>&nbsp;\n<SYNC Start=3000><P>Two<br>lines\n"
                "<SYNC Start=4000><P>&nbsp;\n</BODY>\n</SAMI>\n",
         true, {{1000, 2000, L"One"}, {3000, 4000, L"Two\\Nlines"}}},
        {"the sync marker anywhere on the line",
         "<SAMI><BODY>\n<P><SYNC Start=1000>a\n  <p class=x><sync start=\"2000\">b\n<SYNC Start=3000>&nbsp;\n", true,
         {{1000, 2000, L"a"}, {2000, 3000, L"b"}}},
        {"the number ends at its first non-digit",
         "<SAMI>\n<SYNC Start=1000 End=2000>a\n<SYNC Start=3000ms>b\n<SYNC Start=5000>&nbsp;\n", true,
         {{1000, 3000, L"a"}, {3000, 5000, L"b"}}},
        {"huge times clamp", "<SAMI>\n<SYNC Start=1000>a\n<SYNC Start=99999999999999>b\n", true,
         {{1000, kMax, L"a"}, {kMax, kMax, L"b"}}},
        {"lines of one cue", "<SAMI>\n<SYNC Start=1000><P>word\nnext<br>\nline\n<SYNC Start=2000>&nbsp;\n", true,
         {{1000, 2000, L"word next\\Nline"}}},
        {"a comment in the body", "<SAMI>\n<SYNC Start=1000>a\n<!-- hidden\nstill hidden -->\n<SYNC Start=2000>&nbsp;\n",
         true, {{1000, 2000, L"a"}}},
        {"the marker alone is enough", "<sami>\n<body>\n</body>\n", true, {}},
        {"no marker", "<SYNC Start=1000>a\n", false, {}},
    });
}

TEST(LineReaders, SamiStartsWhereTheFileStands)
{
    // The second pass rereads from the position the reader was given.
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"a.smi", "junk line\n<SAMI>\n<SYNC Start=1000>a\n<SYNC Start=2000>&nbsp;\n");
    CSubtitleTextFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    std::wstring line;
    // Reading the junk line moves the position off the start of the file, so the reader has a
    // place other than 0 to return to.
    ASSERT_TRUE(file.ReadLine(line));
    CSubtitleDocument document;
    EXPECT_TRUE(ReadSyncTagFormat(file, document, 1));
    ASSERT_EQ(document.GetCueCount(), 1);
    EXPECT_EQ(document.GetCue(0).start, 1000);
}

// The format has no end time, so the length is computed as 1000 ms plus 50 ms per character.
// "hello" at 1 s ends at 1000 + 1000 + 5 * 50 = 2250, and "a|b" counts three characters. Only the
// first three colons separate fields, which keeps "x:y" whole.
TEST(LineReaders, TmPlayer)
{
    RunCases(ReadColonTimeFormat, {
        {"one second and 50 ms a character", "0:0:1:hello\n", true, {{1000, 2250, L"hello"}}},
        {"bars count as characters", "00:00:01:a|b\n01:02:03:x:y\n", true,
         {{1000, 2150, L"a\nb"}, {3723000, 3724150, L"x:y"}}},
        {"no third colon: no text", "0:0:1 hello\n0:0:5:x\n", true, {{5000, 6050, L"x"}}},
        {"a line of no shape", "0:0:1:a\nhello\n", false, {{1000, 2050, L"a"}}},
        {"huge hours clamp", "99999999999:0:0:x\n", true, {{kMax, kMax, L"x"}}},
    });
}

// Times are tenths of a second, so [5][25] is 500 to 2500 ms. A leading slash makes only its own
// part between bars italic, but neighbouring italic parts share one pair of tags.
TEST(LineReaders, Mpl2)
{
    RunCases(ReadBracketTimeFormat, {
        {"italic line and bar", "[5][25]/x|y\n", true, {{500, 2500, L"{\\i1}x{\\i0}\ny"}}},
        {"consecutive italic lines make one run", "[10][20]/a|/b|c\n", true,
         {{1000, 2000, L"{\\i1}a\nb{\\i0}\nc"}}},
        {"no second bracket: no text", "[5][25\n[30][40]z\n", true, {{3000, 4000, L"z"}}},
        {"a line of no shape", "[5][25]a\nplain\n", false, {{500, 2500, L"a"}}},
        {"huge tenths clamp", "[99999999999][99999999999]x\n", true, {{kMax, kMax, L"x"}}},
    });
}

// Every reader takes the is-Unicode flag of the file, and uses its fixed
// style and empty name and effect.
TEST(LineReaders, CueFieldsFromTheFile)
{
    // Each body is a small input that gives exactly one cue in its format, so the checks below can
    // look at records[0].
    struct Case {
        LineReaderFn reader;
        std::string body;
    } cases[] = {
        {ReadNumberedBlockFormat, "1\n00:00:01,000 --> 00:00:02,000\nx\n"},
        {ReadBracedTimeFormat, "{0:00:01}{0:00:02}x\n"},
        {ReadBracketHeaderFormat, "0:00:01.00,0:00:02.00\nx\n"},
        {ReadFrameNumberFormat, "{1}{2}x\n"},
        {ReadSyncTagFormat, "<SAMI>\n<SYNC Start=1>x\n"},
        {ReadColonTimeFormat, "0:0:1:x\n"},
        {ReadBracketTimeFormat, "[1][2]x\n"},
    };
    for (const Case& c : cases) {
        for (bool bom : {false, true}) {
            // The three bytes are the UTF-8 byte order mark. The same body is read with and
            // without it, so the mark alone decides the expected isUnicode.
            ReadResult result = ReadBytes(c.reader, (bom ? "\xEF\xBB\xBF" : "") + c.body);
            ASSERT_EQ(result.records.size(), 1u) << c.body;
            const CueRecord& cue = result.records[0];
            EXPECT_EQ(cue.isUnicode, bom) << c.body;
            EXPECT_EQ(cue.style, kDefaultStyleName) << c.body;
            EXPECT_TRUE(cue.name.empty());
            EXPECT_TRUE(cue.effect.empty());
            EXPECT_EQ(cue.layer, 0);
            EXPECT_EQ(cue.readOrder, 0);
            // The OR of the four margins is 0 only if each of them is 0.
            EXPECT_EQ(cue.margins.left | cue.margins.top | cue.margins.right | cue.margins.bottom, 0);
        }
    }
}

} // namespace

namespace {

// "{1}{1}23.976" first: the rate the file was timed for, kept for hosts
// that know no video rate; anything else of that shape stays a cue.
TEST(LineReaders, FrameNumbersFrameRateLine)
{
    // A rate of 0.0 means that none was taken; the first line then counts as a cue and the row
    // expects two. Both frames must be 0 or both 1, and the text must be a plausible number:
    // blanks around 29.97 are accepted, while 0, 999 and 1e9 are not.
    const struct {
        const char* input;
        double rate;
        size_t cues;
    } cases[] = {
        {"{1}{1}23.976\n{25}{50}x\n", 23.976, 1},
        {"{0}{0}25\n{25}{50}x\n", 25.0, 1},
        {"{1}{1} 29.97 \n{25}{50}x\n", 29.97, 1},
        {"{1}{1}0\n{25}{50}x\n", 0.0, 2},
        {"{1}{1}1e9\n{25}{50}x\n", 0.0, 2},
        {"{1}{1}999\n{25}{50}x\n", 0.0, 2},
        {"{1}{1}Hello\n{25}{50}x\n", 0.0, 2},
        {"{2}{2}25\n{25}{50}x\n", 0.0, 2},
        {"{1}{2}25\n{25}{50}x\n", 0.0, 2},
    };
    for (const auto& c : cases) {
        // A new document for each row keeps a rate taken in one row from showing up in a later row
        // that expects 0.0.
        sl::CSubtitleDocument document;
        sltest::ReadBytes(sl::ReadFrameNumberFormat, c.input, 1, &document);
        EXPECT_DOUBLE_EQ(document.fileFrameRate, c.rate) << c.input;
        EXPECT_EQ(static_cast<size_t>(document.GetCueCount()), c.cues) << c.input;
    }
}

} // namespace
