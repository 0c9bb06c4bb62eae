// The USF reader over whole files: a real-shaped sample with every part of
// the format, style completion and conversion, inline formatting, wrap and
// layout overrides, encodings and file names, and the files it must refuse.
#include "tests/subtitles/test_xml_helpers.h"

#include "subtitles/style_record.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;
using sltest::ReadXmlBytes;
using sltest::UsfFile;
using sltest::UsfSubtitle;

// Looks a style up for the tests below. A missing style is reported as a non-fatal failure,
// because the fatal macros cannot be used in a function that returns a value, and the caller gets
// an empty record so its own checks can go on.
const StyleRecord& StyleOf(const CSubtitleDocument& document, const wchar_t* name)
{
    // Static, because the function returns a reference that has to outlive the call.
    static const StyleRecord missing;
    const StyleRecord* style = document.GetStyles().Find(name);
    EXPECT_NE(style, nullptr) << testing::PrintToString(std::wstring(name));
    return style ? *style : missing;
}

// Reads the fixture from disk through the reader's own entry point, without the scratch file the
// other tests use, and checks the document, its cues and its styles in turn.
TEST(XmlReader, RealShapedSampleFile)
{
    CSubtitleDocument document;
    CSubtitleTextFile file;
    ASSERT_TRUE(file.Open(sltest::FixturePath(L"usf/sample.usf").c_str()));
    ASSERT_TRUE(ReadXmlCaptionFormat(file, document, DEFAULT_CHARSET));

    EXPECT_EQ(document.name, L"English"); // the metadata language
    // 1 is the value of DEFAULT_CHARSET, which the call above passes in.
    EXPECT_EQ(document.encoding, 1);
    // These two sizes are what percentage margins are taken from: width for horizontal ones,
    // height for vertical ones.
    EXPECT_EQ(document.playResX, 640);
    EXPECT_EQ(document.playResY, 480);
    EXPECT_TRUE(document.scaleBorderAndShadow);
    EXPECT_EQ(document.lineWrapMode, 1);

    // Times are in milliseconds. The text is what the reader makes of the markup: a line break
    // becomes \N, and an inline element becomes an override block before its content and a block
    // with the bare tag name after it.
    struct Cue {
        int32_t start, end;
        const wchar_t* style;
        const wchar_t* text;
    } expected[] = {
        {1500, 4000, L"Default", L"The lamp has to be lit\\Nbefore the tide turns."},
        {4500, 6750, L"Narrator", L"Nobody had come up the cliff path in years."},
        {7000, 9500, L"Default", L"Salt & iron, {\\b1}always{\\b} {\\i1}salt{\\i} & iron."},
        {10000, 12000, L"Sign", L"{\\an9}KEEP OUT <no visitors>"},
        {12500, 15000, L"Default", L"She said {\\fnGeorgia}{\\1c&H0000FF&}never{\\fn}{\\1c} {\\u1}again{\\u}."},
        {16000, 19000, L"Default", L"{\\k50}Light {\\k75}the {\\k100}lamp"},
    };
    // Fatal, because the loop indexes the expected table by the document's cue number.
    ASSERT_EQ(document.GetCueCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < document.GetCueCount(); ++i) {
        const CueRecord& cue = document.GetCue(i);
        EXPECT_EQ(cue.start, expected[i].start) << i;
        EXPECT_EQ(cue.end, expected[i].end) << i;
        EXPECT_EQ(cue.style, expected[i].style) << i;
        EXPECT_EQ(cue.text, expected[i].text) << i;
        EXPECT_TRUE(cue.isUnicode);
        EXPECT_EQ(cue.layer, 0);
        EXPECT_EQ(cue.name, L"");
        EXPECT_EQ(cue.effect, L"");
    }

    ASSERT_EQ(document.GetStyles().Count(), 3u);
    const StyleRecord& base = StyleOf(document, L"Default");
    EXPECT_EQ(base.faceName, L"Arial");
    EXPECT_EQ(base.fontSize, 24.0);
    EXPECT_EQ(base.colors[kColorPrimary], 0xFFFFFFu);
    EXPECT_EQ(base.colors[kColorSecondary], 0xAAAAAAu);
    EXPECT_EQ(base.colors[kColorBorder], 0u);
    EXPECT_EQ(base.borderWidthX, 2.0);
    EXPECT_EQ(base.borderWidthY, 2.0);
    EXPECT_EQ(base.shadowDepthX, 1.0);
    EXPECT_EQ(base.weight, 400);
    EXPECT_FALSE(base.italic);
    EXPECT_EQ(base.alphas[kColorPrimary], 0);
    EXPECT_EQ(base.alignment, 2);
    EXPECT_EQ(base.margins.top, 20);
    EXPECT_EQ(base.margins.bottom, 20);
    EXPECT_EQ(base.margins.left, 20); // no horizontal margin: the record default
    EXPECT_EQ(base.placementReference, 0); // relative to the window
    EXPECT_EQ(base.borderStyle, 0);
    EXPECT_EQ(base.charset, 1);

    // Completed from Default where it says nothing itself.
    const StyleRecord& narrator = StyleOf(document, L"Narrator");
    // Face, italic, colour, alignment and horizontal margins differ from Default here; the size,
    // border and top margin checked last are equal to Default's.
    EXPECT_EQ(narrator.faceName, L"Times New Roman");
    EXPECT_TRUE(narrator.italic);
    EXPECT_EQ(narrator.colors[kColorPrimary], 0x00FFFFu); // "Yellow", 0x00BBGGRR
    EXPECT_EQ(narrator.alignment, 8);
    EXPECT_EQ(narrator.margins.left, 64); // 10 % of 640
    EXPECT_EQ(narrator.margins.right, 64);
    EXPECT_EQ(narrator.fontSize, 24.0);
    EXPECT_EQ(narrator.borderWidthX, 2.0);
    EXPECT_EQ(narrator.margins.top, 20);

    const StyleRecord& sign = StyleOf(document, L"Sign");
    EXPECT_EQ(sign.weight, 700);
    EXPECT_EQ(sign.fontSize, 30.0);
    // The leading alpha byte is split off, and the remaining RRGGBB is turned round to the
    // record's 0x00BBGGRR order.
    EXPECT_EQ(sign.colors[kColorPrimary], 0x0000FFu);  // #80FF0000: red, alpha 0x80
    // The style's percentage acts on what is left between the colour's own alpha and 255, with the
    // fraction cut: 127 * 50 / 100 gives 63, and 128 + 63 is 191. A colour with alpha 0 therefore
    // ends at 127, not 128.
    EXPECT_EQ(sign.alphas[kColorPrimary], 191);         // 0x80 + 0x7F * 50 / 100
    EXPECT_EQ(sign.alphas[kColorSecondary], 127);       // 0 + 255 * 50 / 100
    EXPECT_EQ(sign.alignment, 5);
    EXPECT_EQ(sign.placementReference, kPlacementVideo);
    EXPECT_EQ(sign.angleZ, 5.0);
}

// Each row holds one subtitle that must give exactly one cue. The styles section is left empty, so
// nothing but the subtitle itself affects the result.
TEST(XmlReader, EdgeCasesOfTimesAndText)
{
    struct Case {
        const char* name;
        // The complete element, not just its attributes, so that a row can use upper-case names,
        // put karaoke directly under the subtitle or wrap the paragraph in another element.
        std::string subtitle;
        // Expected milliseconds. Digits after a point are a fraction of a second, so "2.25" is
        // 2250, while a fourth colon-separated part counts milliseconds and a bare "2000" is
        // milliseconds too. "01:02:03.004" is 3600000 + 120000 + 3000 + 4 = 3723004. 596 hours is
        // 2145600000 and still fits in int32; adding the same duration does not, so only the end
        // is clamped.
        int32_t start, end;
        // Expected text after conversion. Runs of white space shrink to one blank, and entities
        // are decoded once, so "&amp;amp;" leaves "&amp;", while CDATA content is taken as written
        // except that its trailing blank goes. Karaoke values are divided by ten with the fraction
        // cut: 125 gives \k12, and -40 gives \k0.
        const wchar_t* text;
    } cases[] = {
        {"colon-separated milliseconds and a bare duration",
         UsfSubtitle("start=\"00:00:01:500\" duration=\"2000\"", "a"), 1500, 3500, L"a"},
        {"fraction of a second", UsfSubtitle("start=\"00:00:01.5\" stop=\"00:00:02.25\"", "a"), 1500, 2250, L"a"},
        {"fraction cut to milliseconds", UsfSubtitle("start=\"1.23456\" stop=\"2.0009\"", "a"), 1234, 2000, L"a"},
        {"two blanks and a line feed between words",
         UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "one  \r\n two"), 1000, 2000, L"one two"},
        {"blank between inline elements kept",
         UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "<b>a</b> <i>b</i>"), 1000, 2000, L"{\\b1}a{\\b} {\\i1}b{\\i}"},
        {"entities and CDATA decoded",
         UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "&lt;a&gt; &amp;amp; &#233;<![CDATA[ &amp; <b> ]]>"), 1000,
         2000, L"<a> &amp; \u00e9 &amp; <b>"},
        {"underline, nested", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "<u>x<b>y</b></u>"), 1000, 2000,
         L"{\\u1}x{\\b1}y{\\b}{\\u}"},
        {"upper-case element names",
         "<SUBTITLE START=\"1.000\" STOP=\"2.000\"><TEXT>x<BR/>y</TEXT></SUBTITLE>", 1000, 2000, L"x\\Ny"},
        {"karaoke timing in centiseconds, negative clamped",
         "<subtitle start=\"1.000\" stop=\"2.000\"><karaoke><k t=\"125\"/>a<k t=\"-40\"/>b</karaoke></subtitle>",
         1000, 2000, L"{\\k12}a{\\k0}b"},
        {"karaoke timing element holding its syllable",
         "<subtitle start=\"1.000\" stop=\"2.000\"><karaoke><k t=\"300\">Ka</k><k t=\"200\">ra</k></karaoke></subtitle>",
         1000, 2000, L"{\\k30}Ka{\\k20}ra"},
        {"paragraph nested in an unknown element",
         "<subtitle start=\"1.000\" stop=\"2.000\"><group><text>deep</text></group></subtitle>", 1000, 2000,
         L"deep"},
        {"hours and minutes", UsfSubtitle("start=\"01:02:03.004\" stop=\"01:02:04.000\"", "a"), 3723004, 3724000,
         L"a"},
        {"time beyond int32 clamped", UsfSubtitle("start=\"99999999:00:00.000\" stop=\"99999999:00:01.000\"", "a"),
         INT32_MAX, INT32_MAX, L"a"},
        {"start plus duration clamped", UsfSubtitle("start=\"596:00:00.000\" duration=\"596:00:00.000\"", "a"),
         2145600000, INT32_MAX, L"a"},
    };
    // A new document for each row keeps the cue count and index 0 independent of the rows before.
    for (const Case& c : cases) {
        CSubtitleDocument document;
        ASSERT_TRUE(ReadXmlBytes(UsfFile("", c.subtitle), document)) << c.name;
        ASSERT_EQ(document.GetCueCount(), 1) << c.name;
        const CueRecord& cue = document.GetCue(0);
        EXPECT_EQ(cue.start, c.start) << c.name;
        EXPECT_EQ(cue.end, c.end) << c.name;
        EXPECT_EQ(cue.text, c.text) << c.name;
        // No row names a style and the file declares none, yet the cue still refers to Default.
        EXPECT_EQ(cue.style, L"Default") << c.name;
    }
}

// A subtitle without a usable time range or paragraph is dropped on its own; it does not make the
// file fail.
TEST(XmlReader, TimedElementsThatPlaceNothing)
{
    // The first rows have broken timing in a correct element. The last two have good timing, but
    // one holds no text element and the other is not a subtitle element. Four colon-separated
    // parts are the most a time can have, so five do not read.
    const std::string cases[] = {
        UsfSubtitle("start=\"1.000\"", "no end and no duration"),
        UsfSubtitle("stop=\"2.000\"", "no start"),
        UsfSubtitle("start=\"soon\" stop=\"2.000\"", "start does not read"),
        UsfSubtitle("start=\"-1.000\" stop=\"2.000\"", "negative start"),
        UsfSubtitle("start=\"1.000\" duration=\"x\"", "duration does not read"),
        UsfSubtitle("start=\"3.000\" stop=\"2.000\"", "end before start"),
        UsfSubtitle("start=\"1:2:3:4:5\" stop=\"9.000\"", "five parts"),
        "<subtitle start=\"1.000\" stop=\"2.000\"><p>not a paragraph element</p></subtitle>",
        "<cue start=\"1.000\" stop=\"2.000\"><text>not a timed element</text></cue>",
    };
    for (const std::string& subtitle : cases) {
        CSubtitleDocument document;
        // The result must be true even with no cue placed, since the file itself is well formed.
        EXPECT_TRUE(ReadXmlBytes(UsfFile("", subtitle), document)) << subtitle;
        EXPECT_EQ(document.GetCueCount(), 0) << subtitle;
    }
}

// Font attributes become override blocks in front of the content, and the same tags without values
// follow it, in the same order as the opening ones and not reversed.
TEST(XmlReader, SpanValuesAndColoursBecomeOverrides)
{
    struct Case {
        // Attributes as they stand inside the font element that surrounds the single letter x.
        const char* font;
        // Colours are written in blue, green, red order, so "#80102030" becomes &H302010& and its
        // alpha byte does not appear. Braces and backslashes are removed from pasted values but
        // parentheses stay: "Arial}{\pos(10,10)\b1" comes out as "Arialpos(10,10)b1", which is
        // then just an odd font name inside one block.
        const wchar_t* text;
    } cases[] = {
        {"face=\"Georgia\" size=\"30\"", L"{\\fnGeorgia}{\\fs30}x{\\fn}{\\fs}"},
        {"outline-level=\"3\" shadow-level=\"4\"", L"{\\bord3}{\\shad4}x{\\bord}{\\shad}"},
        {"color=\"RED\" back-color=\"#00FF00\" outline-color=\"Blue\" shadow-color=\"#80102030\"",
         L"{\\1c&H0000FF&}{\\2c&H00FF00&}{\\3c&HFF0000&}{\\4c&H302010&}x{\\1c}{\\2c}{\\3c}{\\4c}"},
        // Values pasted into override text cannot close the block or add tags.
        {"face=\"Arial}{\\pos(10,10)\\b1\"", L"{\\fnArialpos(10,10)b1}x{\\fn}"},
        {"size=\"20}{\\an8\" outline-level=\"{\\blur9}\"", L"{\\fs20an8}{\\bordblur9}x{\\fs}{\\bord}"},
        {"weight=\"bold\" italic=\"yes\"", L"x"}, // not span overrides
    };
    for (const Case& c : cases) {
        CSubtitleDocument document;
        std::string subtitle =
            UsfSubtitle("start=\"1.000\" stop=\"2.000\"", std::string("<font ") + c.font + ">x</font>");
        ASSERT_TRUE(ReadXmlBytes(UsfFile("", subtitle), document)) << c.font;
        ASSERT_EQ(document.GetCueCount(), 1) << c.font;
        EXPECT_EQ(document.GetCue(0).text, c.text) << c.font;
    }
}

// Each row fills the two child elements of a style named S. There is no Default style in these
// files, so a value that S does not give comes from the reader's own defaults.
TEST(XmlReader, StyleFieldConversion)
{
    struct Case {
        // Weight words map to fixed numbers, with "bolder" at 600 below "bold" at 700, and a
        // weight of 0 counts as none given. Only "yes" in any letter case switches italic or
        // underline on; "true" and "1" do not. An alpha percentage is held to 0..100, so 250 acts
        // as 100 and gives 255, while -20 acts as 0 and leaves the colour's own 0x40.
        const char* fontstyle;
        // An alignment name that is not recognised falls back to 2, the same value as when none is
        // given.
        const char* position;
        // A plain function pointer, which the lambdas below convert to only as long as they
        // capture nothing.
        void (*check)(const StyleRecord&);
    } cases[] = {
        {"weight=\"normal\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.weight, 400); }},
        {"weight=\"Bold\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.weight, 700); }},
        {"weight=\"lighter\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.weight, 300); }},
        {"weight=\"bolder\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.weight, 600); }},
        {"weight=\"550\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.weight, 550); }},
        {"weight=\"0\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.weight, 400); }},
        {"", "", [](const StyleRecord& s) {
             // Both elements are present but carry no attributes, so these are the values a style
             // gets when it says nothing.
             EXPECT_EQ(s.weight, 400);
             EXPECT_EQ(s.fontSize, kDefaultFontSize); // no size: not 0
             EXPECT_EQ(s.alignment, 2);
             EXPECT_EQ(s.margins.left, 20);
             EXPECT_FALSE(s.italic || s.underline);
         }},
        {"italic=\"YES\" underline=\"yes\"", "", [](const StyleRecord& s) { EXPECT_TRUE(s.italic && s.underline); }},
        {"italic=\"true\" underline=\"1\"", "", [](const StyleRecord& s) { EXPECT_FALSE(s.italic || s.underline); }},
        {"alpha=\"100\" color=\"#FFFFFF\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.alphas[0], 255); }},
        {"alpha=\"250\" color=\"#FFFFFF\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.alphas[0], 255); }},
        {"alpha=\"-20\" color=\"#40FFFFFF\"", "", [](const StyleRecord& s) { EXPECT_EQ(s.alphas[0], 0x40); }},
        {"", "alignment=\"Somewhere\"", [](const StyleRecord& s) { EXPECT_EQ(s.alignment, 2); }},
        {"", "alignment=\"topleft\" vertical-margin=\"10%\"", [](const StyleRecord& s) {
             // Alignments are numbered like a numeric keypad: 7 is top left, 6 middle right and 2
             // bottom centre. A vertical margin sets top and bottom alike.
             EXPECT_EQ(s.alignment, 7);
             EXPECT_EQ(s.margins.top, 48); // 10 % of 480
             EXPECT_EQ(s.margins.bottom, 48);
         }},
        {"", "relative-to=\"VIDEO\"", [](const StyleRecord& s) { EXPECT_EQ(s.placementReference, 1); }},
        {"", "relative-to=\"screen\"", [](const StyleRecord& s) { EXPECT_EQ(s.placementReference, 0); }},
        {"", "rotate-x=\"10\" rotate-y=\"-20\" rotate-z=\"30\"", [](const StyleRecord& s) {
             // Angles keep their sign; they are not brought into 0..360.
             EXPECT_EQ(s.angleX, 10.0);
             EXPECT_EQ(s.angleY, -20.0);
             EXPECT_EQ(s.angleZ, 30.0);
         }},
    };
    for (const Case& c : cases) {
        CSubtitleDocument document;
        std::string style = std::string("<style name=\"S\"><fontstyle ") + c.fontstyle + "/><position " +
                            c.position + "/></style>";
        // A file with styles and no subtitles at all still counts as read.
        ASSERT_TRUE(ReadXmlBytes(UsfFile(style, ""), document)) << c.fontstyle << c.position;
        const StyleRecord* s = document.GetStyles().Find(L"S");
        // Fatal, because the check functions take the record by reference.
        ASSERT_NE(s, nullptr);
        c.check(*s);
    }
}

TEST(XmlReader, AttributesOnTheStyleElementAndCompletionRules)
{
    // A style may carry attributes itself; nested children add to them.
    // Completion comes only from the style named Default (any letter case).
    const std::string styles =
        "<style name=\"default\" face=\"Verdana\" size=\"28\"><position alignment=\"TopLeft\"/></style>"
        "<style name=\"Own\"><fontstyle face=\"Georgia\"/></style>";
    CSubtitleDocument document;
    ASSERT_TRUE(ReadXmlBytes(UsfFile(styles, ""), document));
    const StyleRecord* base = document.GetStyles().Find(L"default");
    const StyleRecord* own = document.GetStyles().Find(L"Own");
    // Both lookups must succeed before either pointer is used below.
    ASSERT_TRUE(base && own);
    // The face comes from the style element itself and the alignment from its position child, so
    // neither source replaces the other.
    EXPECT_EQ(base->faceName, L"Verdana");
    EXPECT_EQ(base->alignment, 7);
    EXPECT_EQ(own->faceName, L"Georgia");
    // Own gives only a face; size 28 and alignment 7 are taken from the base style, although its
    // name is written in lower case.
    EXPECT_EQ(own->fontSize, 28.0);
    EXPECT_EQ(own->alignment, 7);
}

// The Default style's wrap setting decides the mode of the whole document, and a cue gets its own
// wrap override only where its style differs from that.
TEST(XmlReader, WrapModesAndParagraphLayout)
{
    const std::string styles = "<style name=\"Default\"><fontstyle wrap=\"no\"/></style>"
                               "<style name=\"Wrapping\"><fontstyle wrap=\"yes\"/></style>"
                               "<style name=\"Plain\"><fontstyle face=\"Arial\"/></style>";
    // The third subtitle names no style. All three have the same times, and the checks below
    // expect them in file order.
    const std::string subtitles =
        UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "a", "style=\"Wrapping\"") +
        UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "b", "style=\"Plain\"") +
        UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "c",
                    "alignment=\"MiddleRight\" rotate-x=\"1\" rotate-y=\"0\" rotate-z=\"-3\" "
                    "horizontal-margin=\"10%\" vertical-margin=\"7\"");
    CSubtitleDocument document;
    ASSERT_TRUE(ReadXmlBytes(UsfFile(styles, subtitles), document));
    // wrap="no" is mode 2 and wrap="yes" is mode 1.
    EXPECT_EQ(document.lineWrapMode, 2); // the default style's wrap="no"
    ASSERT_EQ(document.GetCueCount(), 3);
    // Mode 1 from the style Wrapping differs from the document's 2, so the cue has to say so
    // itself.
    EXPECT_EQ(document.GetCue(0).text, L"{\\q1}a");
    // Plain inherits wrap="no" from Default: the document's mode already.
    EXPECT_EQ(document.GetCue(1).text, L"b");
    // Each override goes in front of what is there.
    EXPECT_EQ(document.GetCue(2).text, L"{\\frz-3}{\\frx1}{\\an6}c");
    // The file states no resolution, so 10 % is taken of the default width of 640, while the plain
    // 7 is used unchanged.
    const RECT& margins = document.GetCue(2).margins;
    EXPECT_EQ(margins.left, 64);
    EXPECT_EQ(margins.right, 64);
    EXPECT_EQ(margins.top, 7);
    EXPECT_EQ(margins.bottom, 7);
    // Without margin attributes on its paragraph a cue keeps margins of 0.
    EXPECT_EQ(document.GetCue(0).margins.left, 0);
}

// Every row must give the same accented word, which would come out differently if the bytes were
// decoded with the wrong encoding.
TEST(XmlReader, EncodingsAndFileNames)
{
    const std::string utf8 = UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "caf\xC3\xA9"));
    // UTF-16 of the same file, each byte order, with its byte-order mark
    // (the declaration's encoding removed, as a UTF-16 writer would).
    std::wstring wide = L"<?xml version=\"1.0\"?>\n<USFSubtitles><subtitles>"
                        L"<subtitle start=\"1.000\" stop=\"2.000\"><text>caf\u00e9</text></subtitle>"
                        L"</subtitles></USFSubtitles>\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // Writes each 16-bit unit by hand: the letter c, 0x0063, becomes 63 00 in the first string and
    // 00 63 in the second. This needs the 16-bit wchar_t of Windows.
    for (wchar_t c : wide) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
        be += static_cast<char>(c >> 8);
        be += static_cast<char>(c & 0xFF);
    }
    struct Case {
        const char* what;
        std::string bytes;
        // Scratch file name. It matters in the last row: # starts a fragment and % an escape in a
        // URL, so the file would not be found if its path were taken for one.
        const wchar_t* name;
    } cases[] = {
        {"UTF-8", utf8, L"plain.usf"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, L"mark.usf"},
        {"UTF-16 LE", le, L"le.usf"},
        {"UTF-16 BE", be, L"be.usf"},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<USFSubtitles><subtitles>"
                             "<subtitle start=\"1.000\" stop=\"2.000\"><text>caf\xE9</text></subtitle>"
                             "</subtitles></USFSubtitles>\n",
         L"latin.usf"},
        {"name with # and %", utf8, L"part #2 100%.usf"},
    };
    // Shared by all rows, which is why each has a file name of its own.
    sltest::CScratchFolder folder;
    for (const Case& c : cases) {
        CSubtitleDocument document;
        ASSERT_TRUE(ReadXmlBytes(c.bytes, document, folder, c.name)) << c.what;
        ASSERT_EQ(document.GetCueCount(), 1) << c.what;
        EXPECT_EQ(document.GetCue(0).text, L"caf\u00e9") << c.what;
    }
}

// A refused file must return false and also leave the document without cues. The unclosed row
// tests both at once: its one subtitle is complete, but the elements around it never end.
TEST(XmlReader, FilesThatAreNotThisFormat)
{
    struct Case {
        const char* what;
        // Finding the marker word is not enough: it may sit in a comment or in plain text, or be
        // only the beginning of a longer element name.
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"SubRip", "1\n00:00:01,000 --> 00:00:02,000\nHello\n"},
        {"marker only in a comment", "<?xml version=\"1.0\"?>\n<!-- USFSubtitles -->\n<tt><body/></tt>\n"},
        {"marker in text, not XML", "USFSubtitles are nice\n"},
        {"another XML vocabulary", "<USFSubtitlesX><subtitles/></USFSubtitlesX>\n"},
        {"unclosed", "<USFSubtitles><subtitles><subtitle start=\"1.000\" stop=\"2.000\"><text>a</text>"},
    };
    for (const Case& c : cases) {
        CSubtitleDocument document;
        EXPECT_FALSE(ReadXmlBytes(c.bytes, document)) << c.what;
        EXPECT_EQ(document.GetCueCount(), 0) << c.what;
    }
    // The marker is matched without regard to letter case, like the names.
    CSubtitleDocument document;
    // Start and end tag are both in lower case, since XML itself requires the two to match
    // exactly.
    EXPECT_TRUE(ReadXmlBytes("<usfsubtitles><subtitles>" + UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "a") +
                                 "</subtitles></usfsubtitles>",
                             document));
    EXPECT_EQ(document.GetCueCount(), 1);
}

// Reads some lines first, then hands the same open file to the reader.
TEST(XmlReader, ReadsFromTheFileStartWhateverLinesWereRead)
{
    // The marker may be found late (here on the last line, the end tag):
    // the XML is still read from the file's first byte.
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"late.usf", UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "a")));
    CSubtitleTextFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    std::wstring line;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(file.ReadLine(line));
    // Confirms the position, so that a change in the layout of UsfFile fails here and does not
    // quietly weaken the test.
    ASSERT_EQ(line, L"</subtitles>");
    CSubtitleDocument document;
    EXPECT_TRUE(ReadXmlCaptionFormat(file, document, DEFAULT_CHARSET));
    EXPECT_EQ(document.GetCueCount(), 1);
    // The language stands on the third line, which was already consumed, so the name shows that
    // reading began again at the top.
    EXPECT_EQ(document.name, L"English");
}

} // namespace
