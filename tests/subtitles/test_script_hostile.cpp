// Outside input never crashes the script readers or leaves values out of
// range: every prefix of a real script (truncated lines), huge numbers,
// missing fields, a 10 MB line, binary garbage and hostile font sections.
// Each read must end (true or false) with the play resolution in range,
// every cue's times in 0..INT32_MAX with end >= start.
#include "subtitles/scripts/embedded_fonts.h"
#include "tests/subtitles/test_script_helpers.h"

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;
using sltest::ScriptReaderFn;

// Feeds truncated, extreme, oversized and random input to both script readers and checks limits on
// the resulting document rather than its exact content. The tests mostly differ in how they build
// the bytes; ReadWithBoth then runs each reader into a fresh document and passes it to ExpectSane,
// whether or not the reader accepted the input. A label travels along so that a failure names the
// input behind it. Two tests go further, one checking that a huge text arrives whole and one that
// no embedded font is left installed.
const ScriptReaderFn kReaders[] = {ReadSectionedScriptFormat, ReadKeyValueScriptFormat};

void ExpectSane(const CSubtitleDocument& document, const std::string& what)
{
    EXPECT_GE(document.playResX, 0) << what;
    EXPECT_LE(document.playResX, kMaxPlayResolution) << what;
    EXPECT_GE(document.playResY, 0) << what;
    EXPECT_LE(document.playResY, kMaxPlayResolution) << what;
    for (int i = 0; i < document.GetCueCount(); ++i) {
        const CueRecord& cue = document.GetCue(i);
        EXPECT_GE(cue.start, 0) << what;
        // Together with the check on start, this also proves that end is not negative.
        EXPECT_GE(cue.end, cue.start) << what;
    }
}

void ReadWithBoth(const std::string& bytes, const std::string& what)
{
    // Static, so the thousands of calls from the truncation test share one folder instead of
    // making one each.
    static const sltest::CScratchFolder folder;
    for (ScriptReaderFn reader : kReaders) {
        CSubtitleDocument document;
        // The result is dropped because accepting and refusing are both valid here; only the state
        // of the document counts.
        sltest::ReadScriptBytes(reader, bytes, document, folder);
        ExpectSane(document, what);
    }
}

// The comma inside the pos override comes after the nine that separate the fields, so it belongs
// to the text. Some prefixes end within that override.
const char kSectionedScript[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1280\r\nPlayResY: 720\r\nWrapStyle: 0\r\n\r\n"
    "[V4+ Styles]\r\n"
    "Style: Default,Arial,52,&H00FFFFFF,&H000000FF,&H00202020,&H96000000,-1,0,0,0,100,100,0,0,1,2.5,1,2,60,60,38,1\r\n"
    "\r\n[Events]\r\n"
    "Dialogue: 0,0:00:01.50,0:00:04.20,Default,Mira,0,0,0,,We should have left.\r\n"
    "Dialogue: 1,0:00:05.00,0:00:09.99,Default,,0,0,0,,{\\pos(640,90)}SIGN\r\n";

// Lines end in a bare LF here and in CR LF above, so the truncations also cover a cut between CR
// and LF.
const char kKeyValueScript[] =
    "version=1.0\nscreenhorizontal=640\nscreenvertical=480\n"
    "style=Main,Film,Arial,30,&HFFFFFF,0,0,0,0,0,0,128,1,0,0,0,0,100,100,0,0,0,0,1,2,2,2,10,10,20,1\n"
    "line=Dialogue,0,0,0:00:01.50,0:00:03.00,Main,Film,,0,0,0,First\n";

TEST(ScriptHostile, EveryTruncationOfARealScript)
{
    for (const std::string& script : {std::string(kSectionedScript), std::string(kKeyValueScript)}) {
        // The bounds are inclusive: n = 0 gives an empty file and n = size the whole script.
        for (size_t n = 0; n <= script.size(); ++n)
            ReadWithBoth(script.substr(0, n), "prefix " + std::to_string(n));
    }
}

TEST(ScriptHostile, HugeNumbersAndMissingFields)
{
    // The values go past 32 and 64 bits, below zero and into floating-point specials. For example,
    // 999999999999 hours is about 3.6e18 milliseconds, which fits 64 bits but is far beyond
    // INT32_MAX. A nan compares false with everything, so a check for too small or too large does
    // not catch it.
    const char* lines[] = {
        "PlayResX: 99999999999999999999999999",
        "PlayResY: -2147483648",
        "PlayResX: 2147483647\nPlayResY: 2147483647",
        "PlayResY: 16384",
        "WrapStyle: 99999999999999",
        "Style: S,Arial,1e38,&HFFFFFFFFFF,99999999999,-99999999999,0,0,0,0,0,1e38,1e38,1e38,1e38,3,1e38,1e38,"
        "2147483647,2147483647,-2147483648,2147483647,2147483647",
        "Style: S,Arial,nan,0,0,0,0,0,0,0,0,100,100,0,0,1,2,2,2,0,0,0,1",
        "Style: S,Arial,inf,0,0,0,0,0,0,0,0,100,100,0,0,1,2,2,2,0,0,0,1",
        "Style: ,,,,,,,,,,,,,,,,,,,,,,",
        "Style:",
        "Dialogue: 2147483647,2147483647:2147483647:2147483647.2147483647,-2147483648:0:0.0,S,,9,9,9,,Huge",
        "Dialogue: 0,999999999999:00:00.00,999999999999:00:00.01,S,,0,0,0,,Huge",
        "Dialogue: 0,0:00:01.00",
        "Dialogue: ,,,,,,,,,",
        "Dialogue:",
        "Dialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,",
        "screenhorizontal=99999999999999999999",
        "screenvertical=-5",
        "line=Dialogue,0,0,99999999999:00:00.99999999999,99999999999:00:00.99999999999,S,G,,0,0,0,T",
        "line=Dialogue",
        "line=",
        "style=",
        "style=A,B,Arial,1e38",
        "version=1e99999",
    };
    for (const char* line : lines) {
        // Each line lands after the Events header, even style and resolution lines, so some keys
        // turn up in a section where they do not belong. The two reads below add a ScriptType, to
        // cover handling that depends on the declared version.
        ReadWithBoth(std::string("[Script Info]\n[V4+ Styles]\n[Events]\n") + line + "\n", line);
        ReadWithBoth(std::string("[Script Info]\nScriptType: v4.00\n[Events]\n") + line + "\n", line);
        ReadWithBoth(std::string("[Script Info]\nScriptType: v4.00++\n[Events]\n") + line + "\n", line);
    }
}

TEST(ScriptHostile, TenMegabyteLines)
{
    // 10 << 20 is 10485760 characters.
    const std::string big(10 << 20, 'x');
    const std::string commas(10 << 20, ',');
    const std::string bigLines[] = {
        "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,," + big + "\n",
        "[Events]\nDialogue: " + commas + "\n",
        "[Script Info]\n" + big + "\n",
        "[V4+ Styles]\nStyle: " + big + "\n",
        "[Script Info]\nScaledBorderAndShadow: " + big + "yes\n",
        "line=Dialogue,0,0,0:00:01.50,0:00:03.00,Main,Film,,0,0,0," + big + "\n",
        big,
    };
    // The label is cut to 40 characters, or a failure message would print ten megabytes.
    for (const std::string& bytes : bigLines)
        ReadWithBoth(bytes, bytes.substr(0, 40));

    // Surviving is not enough for the first input: its cue must keep all 10485760 characters of
    // text.
    CSubtitleDocument document;
    EXPECT_TRUE(sltest::ReadScriptBytes(ReadSectionedScriptFormat, bigLines[0], document));
    ASSERT_EQ(document.GetCueCount(), 1);
    EXPECT_EQ(document.GetCue(0).text.size(), big.size());
}

TEST(ScriptHostile, BinaryGarbage)
{
    // The standard fixes the sequence of mt19937 for a given seed, so a failing round can be
    // repeated.
    std::mt19937 random(20261221);
    // Sizes grow from 4096 to 7879 bytes before any prefix. Rounds 1, 5, 9 and so on get the
    // sectioned prefix, and rounds 3, 7, 11 and so on the key-value one.
    for (int round = 0; round < 40; ++round) {
        std::string bytes(4096 + round * 97, '\0');
        // Keeps the low eight bits, so null bytes and line ends can occur anywhere in the data.
        for (char& b : bytes)
            b = static_cast<char>(random());
        // Half the rounds look like a script so that the readers get past
        // the first lines.
        if (round % 2)
            bytes = std::string(round % 4 == 1 ? "[Events]\nDialogue: " : "line=Dialogue,") + bytes;
        ReadWithBoth(bytes, "garbage round " + std::to_string(round) + " seed 20261221");
    }
}

TEST(ScriptHostile, FontSectionsInstallNothingBroken)
{
    std::string garbage;
    std::mt19937 random(7);
    for (int i = 0; i < 16; ++i) {
        garbage += "fontname: f" + std::to_string(i) + ".ttf\n";
        std::string line(1 + random() % 120, ' ');
        // Gives codes 33 to 96, the range in which script files store font data at six bits per
        // character. The text therefore looks like font data although it is random.
        for (char& c : line)
            c = static_cast<char>(33 + random() % 64);
        garbage += line + "\n";
    }
    for (const char* header : {"[Script Info]\n[Fonts]\n", "[Fonts]\n"}) {
        CSubtitleDocument document;
        sltest::ReadScriptBytes(ReadSectionedScriptFormat, header + garbage + "[Events]\n", document);
        CSubtitleDocument keyValue;
        sltest::ReadScriptBytes(ReadKeyValueScriptFormat, header + garbage, keyValue);
    }
    EXPECT_EQ(GetEmbeddedFontCount(), 0u);
    // A font line without a name, text without a font name, and nothing at all.
    ReadWithBoth("[Fonts]\nfontname:\n\n", "empty font");
    // A backquote is code 96, and 96 - 33 = 63 sets all six bits, so 5000 of them stand for 3750
    // bytes of 0xFF, with no font name before them.
    ReadWithBoth("[Fonts]\n" + std::string(5000, '`') + "\n", "anonymous font");
    // The file ends right after the header, without even a line end, so the section is opened but
    // never filled.
    ReadWithBoth("[Fonts]", "bare header");
    EXPECT_EQ(GetEmbeddedFontCount(), 0u);
}

} // namespace
