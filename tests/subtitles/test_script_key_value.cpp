// The key=value script reader: its style and event lines, play resolution,
// acceptance only with cues, and its font section.
#include "subtitles/scripts/script_reader_lines.h"
#include "tests/subtitles/test_script_helpers.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;

// The first two of the 31 comma-separated fields only make up the name; everything after them
// lands in the StyleRecord. Nearly every field gets a value that differs from its neighbours', so
// a field read one place off shows up as a wrong value.
TEST(ScriptKeyValue, StyleLineFieldsInOrder)
{
    std::wstring name;
    auto style = ParseKeyValueStyleLine(L"Main,Film,Liberation Serif,30.5,&H00FFFFFF,&H0000FFFF,&H00101010,"
                                        L"&H00000000,0,16,0x180,128,1,0,1,1,5,95,105,2.5,10,20,30,3,2.5,1.5,"
                                        L"8,11,12,13,0",
                                        name);
    // s refers into the object that style holds, so style must stay in scope for all the checks
    // below.
    const StyleRecord& s = *style;
    // The second field comes first: "Main,Film" becomes "Film.Main", the form in which event lines
    // name the style too.
    EXPECT_EQ(name, L"Film.Main");
    EXPECT_EQ(s.faceName, L"Liberation Serif");
    EXPECT_EQ(s.fontSize, 30.5);
    EXPECT_EQ(s.colors[kColorPrimary], 0xFFFFFFu);
    EXPECT_EQ(s.colors[kColorSecondary], 0x00FFFFu);
    EXPECT_EQ(s.colors[kColorBorder], 0x101010u);
    EXPECT_EQ(s.colors[kColorShadow], 0u);
    EXPECT_EQ(s.alphas[kColorPrimary], 0);
    EXPECT_EQ(s.alphas[kColorSecondary], 16);
    EXPECT_EQ(s.alphas[kColorBorder], 0x80); // low byte of 0x180
    EXPECT_EQ(s.alphas[kColorShadow], 128);
    EXPECT_EQ(s.weight, 700);
    EXPECT_FALSE(s.italic);
    EXPECT_TRUE(s.underline);
    EXPECT_TRUE(s.strikeOut);
    // The field holds 5 but the record gets 1, while the 0 in the clamped line further down gives
    // 0.
    EXPECT_EQ(s.blurPasses, 1);
    EXPECT_EQ(s.scaleX, 95.0);
    EXPECT_EQ(s.scaleY, 105.0);
    EXPECT_EQ(s.letterSpacing, 2.5);
    EXPECT_EQ(s.angleX, 10.0);
    EXPECT_EQ(s.angleY, 20.0);
    EXPECT_EQ(s.angleZ, 30.0);
    // Field value 3 is stored as 1; the clamped line has 1 in this field and gets 0, so the
    // script's number is not kept as it stands.
    EXPECT_EQ(s.borderStyle, 1);
    // The line has a single border width, 2.5, which serves both axes.
    EXPECT_EQ(s.borderWidthX, 2.5);
    EXPECT_EQ(s.borderWidthY, 2.5);
    EXPECT_EQ(s.shadowDepthX, 1.5);
    EXPECT_EQ(s.alignment, 8);
    EXPECT_EQ(s.margins.left, 11);
    EXPECT_EQ(s.margins.right, 12);
    // Only three margins are given (11, 12, 13); the third one fills both top and bottom.
    EXPECT_EQ(s.margins.top, 13);
    EXPECT_EQ(s.margins.bottom, 13);
    EXPECT_EQ(s.charset, 0);

    // Negative scales (-1, -2), spacing (-3), border width (-1) and shadow depth (-2) are accepted
    // and raised to 0 instead of failing the line.
    auto clamped = ParseKeyValueStyleLine(L"A,B,Arial,20,0,0,0,0,0,0,0,0,0,0,0,0,0,-1,-2,-3,0,0,0,1,-1,-2,2,0,0,0,1",
                                          name);
    EXPECT_EQ(clamped->weight, 400);
    EXPECT_EQ(clamped->blurPasses, 0);
    EXPECT_EQ(clamped->scaleX, 0.0);
    EXPECT_EQ(clamped->scaleY, 0.0);
    EXPECT_EQ(clamped->letterSpacing, 0.0);
    EXPECT_EQ(clamped->borderStyle, 0);
    EXPECT_EQ(clamped->borderWidthX, 0.0);
    EXPECT_EQ(clamped->shadowDepthY, 0.0);

    // The line stops after the comma that follows the last margin, so the 31st field, the charset,
    // is missing. That throws; no default is filled in.
    EXPECT_THROW(ParseKeyValueStyleLine(L"A,B,Arial,20,0,0,0,0,0,0,0,0,0,0,0,0,0,100,100,0,0,0,0,1,2,2,2,0,0,0,", name),
                 CFieldError);
}

TEST(ScriptKeyValue, EventLines)
{
    ScriptEvent e;
    // The text is whatever follows the third margin, so the comma inside "Hi, there" does not
    // split it.
    ASSERT_TRUE(ParseKeyValueEventLine(L"Dialogue,0,2,0:00:01.50,0:00:03.250,Main,Film,Ann,10,20,30,Hi, there", e));
    EXPECT_EQ(e.layer, 2);
    EXPECT_EQ(e.start, 1050); // the fraction counts as milliseconds
    EXPECT_EQ(e.end, 3250);
    EXPECT_EQ(e.style, L"Film.Main");
    EXPECT_EQ(e.name, L"Ann");
    EXPECT_EQ(e.margins.left, 10);
    EXPECT_EQ(e.margins.right, 20);
    EXPECT_EQ(e.margins.top, 30);
    EXPECT_EQ(e.margins.bottom, 30);
    // An event line has no effect field: the text follows the margins directly, and the parser
    // puts in this constant.
    EXPECT_EQ(e.effect, kKeyValueEffect);
    EXPECT_EQ(e.text, L"Hi, there");

    ScriptEvent star;
    ASSERT_TRUE(ParseKeyValueEventLine(L"dialogue,0,0,0:00:00.5,0:00:01.0,x,**,,0,0,0,T", star));
    // The digits after the point are taken as a plain number of milliseconds, so ".5" is 5 and not
    // 500.
    EXPECT_EQ(star.start, 5);
    // The asterisks are removed from the group "**", which leaves it empty, but the joining dot
    // stays: "" + "." + "x".
    EXPECT_EQ(star.style, L".x");

    ScriptEvent other;
    // A line of another kind is reported by false, not by an exception, so a caller can skip it
    // and go on.
    EXPECT_FALSE(ParseKeyValueEventLine(L"Comment,0,0,0:00:00.50,0:00:01.00,S,G,,0,0,0,T", other));
    // A Dialogue line that ends before its third margin throws, unlike a line of another kind.
    EXPECT_THROW(ParseKeyValueEventLine(L"Dialogue,0,0,0:00:00.50,0:00:01.00,S,G,,0,0,", other), CFieldError);
}

// Runs this one reader alone, so false means that this format does not take the text, whatever
// other readers would do.
bool Read(const std::string& text, CSubtitleDocument& document)
{
    return sltest::ReadScriptBytes(ReadKeyValueScriptFormat, text, document);
}

TEST(ScriptKeyValue, ReaderAcceptsFilesWithCues)
{
    CSubtitleDocument document;
    // Keys match in any letter case ("ScreenHorizontal", "LINE"), and neither the header line,
    // which has no '=', nor the ';' line keeps the file from being accepted.
    ASSERT_TRUE(Read("[XSS]\r\n"
                     "version=1.0\r\n"
                     "; comment=1\r\n"
                     "ScreenHorizontal=1280\r\n"
                     "style=Main,Film,Arial,30,&HFFFFFF,0,0,0,0,0,0,128,1,0,0,0,0,100,100,0,0,0,0,1,2,2,2,10,10,20,1\r\n"
                     "line=Dialogue,0,0,0:00:01.50,0:00:03.00,Main,Film,,0,0,0,First\r\n"
                     "line=Comment,0,0,0:00:04.00,0:00:05.00,Main,Film,,0,0,0,Hidden\r\n"
                     "LINE=Dialogue,0,1,0:00:06.00,0:00:07.00,Main,Film,,0,0,0,Second\r\n",
                     document));
    EXPECT_EQ(document.playResX, 1280);
    // Only the width is given. 1280 is completed to 1024, not to the 960 that a 4:3 ratio would
    // give.
    EXPECT_EQ(document.playResY, 1024);
    ASSERT_EQ(document.GetCueCount(), 2);
    EXPECT_EQ(document.GetCue(0).start, 1050);
    EXPECT_EQ(document.GetCue(0).style, L"Film.Main");
    // The Comment line between the two Dialogue lines adds no cue, so "Second" has index 1.
    EXPECT_EQ(document.GetCue(1).text, L"Second");
    EXPECT_EQ(document.GetCue(1).layer, 1);
    ASSERT_NE(document.GetStyles().Find(L"Film.Main"), nullptr);
    EXPECT_EQ(document.GetStyles().Find(L"Film.Main")->alphas[kColorShadow], 128);

    CSubtitleDocument height;
    // Neither a header nor a version line is required; a cue is enough. The missing width comes
    // from the height: 480 * 4 / 3 = 640.
    EXPECT_TRUE(Read("screenvertical=480\nline=Dialogue,0,0,0:00:01.00,0:00:02.00,S,G,,0,0,0,T\n", height));
    EXPECT_EQ(height.playResX, 640);
    EXPECT_EQ(height.playResY, 480);

    // Without a cue the file is not taken (unlike the sectioned script).
    CSubtitleDocument empty;
    EXPECT_FALSE(Read("version=1.0\nscreenhorizontal=640\n", empty));
    CSubtitleDocument badVersion;
    // The cue line is a good one, so it is the unreadable version that makes the reader refuse the
    // file.
    EXPECT_FALSE(Read("version=x\nline=Dialogue,0,0,0:00:01.00,0:00:02.00,S,G,,0,0,0,T\n", badVersion));
    CSubtitleDocument badWidth;
    EXPECT_FALSE(Read("screenhorizontal=wide\n", badWidth));
    // A width that is not a number leaves the play width at 0.
    EXPECT_EQ(badWidth.playResX, 0);
    // A sectioned script is not a key=value script.
    CSubtitleDocument sectioned;
    // No line here contains '=', so there is no key to act on and no cue is added.
    EXPECT_FALSE(Read("[Script Info]\nPlayResX: 640\n[Events]\n"
                      "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,T\n",
                      sectioned));
}

TEST(ScriptKeyValue, FontSectionHandsItsEndingHeaderBack)
{
    CSubtitleDocument document;
    // The [Events] header is what ends the font data here. The line after it must be read as an
    // ordinary key=value line again; if it were still taken as font data, the document would have
    // no cue.
    EXPECT_TRUE(Read("[Fonts]\nfontname: a.ttf\n!!!!\n[Events]\n"
                     "line=Dialogue,0,0,0:00:01.00,0:00:02.00,S,G,,0,0,0,After fonts\n",
                     document));
    ASSERT_EQ(document.GetCueCount(), 1);
    EXPECT_EQ(document.GetCue(0).text, L"After fonts");
}

} // namespace
