// The sectioned script reader: style and event lines of the three versions,
// header keys, play resolution, versions, and a font section that ends at
// the next section header.
#include "subtitles/scripts/script_reader_lines.h"
#include "tests/subtitles/test_script_helpers.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;
using sltest::ReadScriptBytes;

// Parses the fields of one style line, the part after "Style:", and returns a copy of the record,
// as the parser's own result ends with this function. A bad line leaves through the parser's
// CFieldError. Pass name only where the test looks at the style's name.
StyleRecord ParseStyle(const wchar_t* fields, int version, std::wstring* name = nullptr)
{
    std::wstring parsedName;
    auto style = ParseSectionedStyleLine(fields, version, parsedName);
    if (name)
        *name = parsedName;
    return *style;
}

TEST(ScriptSectioned, Version4AlignmentCodesBecomeKeypadCodes)
{
    // v4 codes: 1..3 bottom, +4 top, +8 middle.
    const struct {
        // The keypad code is found by removing the offset and adding the row's start: 6 is 4 + 2,
        // top centre, so 8; 10 is 8 + 2, middle centre, so 5. A code of 0 stays 0.
        int code;
        int keypad;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {5, 7}, {6, 8}, {7, 9}, {9, 4}, {10, 5}, {11, 6}, {0, 0}};
    for (const auto& c : cases) {
        std::wstring line = L"S,Arial,20,16777215,65535,65535,0,0,0,1,2,3," + std::to_wstring(c.code) + L",10,10,10,0,0";
        EXPECT_EQ(ParseStyle(line.c_str(), kScriptVersion4).alignment, c.keypad) << c.code;
        // v4.00+ codes are keypad codes already.
        std::wstring plus = L"S,Arial,20,&H0,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,2,3," + std::to_wstring(c.code)
            + L",10,10,10,0";
        // The same numbers go through unchanged here, even 10 and 11, which are no keypad
        // positions. So the version passed in decides what a 5 or a 6 means.
        EXPECT_EQ(ParseStyle(plus.c_str(), kScriptVersion5).alignment, c.code) << c.code;
    }
}

TEST(ScriptSectioned, Version4StyleFieldsColoursAndAlpha)
{
    std::wstring name;
    // This version has 18 fields: four decimal colours, no underline, strikeout, scale, spacing or
    // angle, and a separate alpha level before the charset.
    StyleRecord s = ParseStyle(L"**Main,Times New Roman,28.5,65280,255,123,8421504,-1,1,3,1.5,-2,6,11,12,13,300,128",
                               kScriptVersion4, &name);
    // Leading asterisks are not part of the stored name.
    EXPECT_EQ(name, L"Main");
    EXPECT_EQ(s.faceName, L"Times New Roman");
    EXPECT_EQ(s.fontSize, 28.5);
    EXPECT_EQ(s.colors[kColorPrimary], 65280u);
    EXPECT_EQ(s.colors[kColorSecondary], 255u);
    // The third colour in the line, 123, is dropped; the fourth one serves both border and shadow.
    EXPECT_EQ(s.colors[kColorBorder], 8421504u); // the shadow ("back") colour
    EXPECT_EQ(s.colors[kColorShadow], 8421504u);
    // The bold field is a flag, not a weight: -1 gives 700, and the 0 in the last check of this
    // test gives 400.
    EXPECT_EQ(s.weight, 700);
    EXPECT_TRUE(s.italic);
    EXPECT_EQ(s.borderStyle, 1); // 3, the opaque box
    EXPECT_EQ(s.borderWidthX, 1.5);
    EXPECT_EQ(s.borderWidthY, 1.5);
    EXPECT_EQ(s.shadowDepthX, 0.0); // negative
    // Code 6 in this version is top centre, keypad 8.
    EXPECT_EQ(s.alignment, 8);
    EXPECT_EQ(s.margins.left, 11);
    EXPECT_EQ(s.margins.right, 12);
    EXPECT_EQ(s.margins.top, 13);
    EXPECT_EQ(s.margins.bottom, 13);
    EXPECT_EQ(s.alphas[kColorPrimary], 255); // alpha level 300, clamped
    EXPECT_EQ(s.alphas[kColorSecondary], 255);
    EXPECT_EQ(s.alphas[kColorBorder], 255);
    // The shadow's alpha does not follow the alpha level field: it is 0x80 here while the other
    // three get 255.
    EXPECT_EQ(s.alphas[kColorShadow], 0x80);
    EXPECT_EQ(s.charset, 128);

    // The lower end of the clamp: an alpha level of -7 becomes 0.
    EXPECT_EQ(ParseStyle(L"M,Arial,20,0,0,0,0,0,0,1,2,2,2,0,0,0,-7,0", kScriptVersion4).alphas[kColorPrimary], 0);
    EXPECT_EQ(ParseStyle(L"M,Arial,20,0,0,0,0,0,0,1,2,2,2,0,0,0,0,0", kScriptVersion4).weight, 400);
}

TEST(ScriptSectioned, Version5StyleFieldsColoursAndAlpha)
{
    // From this version on, each colour carries its own alpha in the top byte: &H80FF0000 splits
    // into alpha 0x80 and colour 0xFF0000. There is no alpha level field any more, which makes 23
    // fields in all.
    StyleRecord s = ParseStyle(L"Sign,DejaVu Serif,40,&H80FF0000,&H000000FF,&HFF202020,&H96000000,0,-1,-1,1,"
                               L"90,110,-1.5,-4,3,-2,1.5,8,20,21,24,0",
                               kScriptVersion5);
    EXPECT_EQ(s.colors[kColorPrimary], 0xFF0000u);
    EXPECT_EQ(s.alphas[kColorPrimary], 0x80);
    EXPECT_EQ(s.colors[kColorSecondary], 0x0000FFu);
    EXPECT_EQ(s.alphas[kColorSecondary], 0);
    EXPECT_EQ(s.colors[kColorBorder], 0x202020u);
    EXPECT_EQ(s.alphas[kColorBorder], 0xFF);
    EXPECT_EQ(s.alphas[kColorShadow], 0x96);
    EXPECT_EQ(s.weight, 400);
    // Both -1 and 1 count as set: italic and underline are -1 in the line, strikeout is 1.
    EXPECT_TRUE(s.italic && s.underline && s.strikeOut);
    EXPECT_EQ(s.scaleX, 90.0);
    EXPECT_EQ(s.scaleY, 110.0);
    EXPECT_EQ(s.letterSpacing, 0.0); // negative spacing becomes 0
    // Unlike spacing and border width, the angle keeps its sign.
    EXPECT_EQ(s.angleZ, -4.0);
    EXPECT_EQ(s.borderStyle, 1);
    // The line asks for a width of -2, which is raised to 0.
    EXPECT_EQ(s.borderWidthX, 0.0);
    EXPECT_EQ(s.shadowDepthY, 1.5);
    EXPECT_EQ(s.alignment, 8);
    EXPECT_EQ(s.margins.left, 20);
    EXPECT_EQ(s.margins.right, 21);
    EXPECT_EQ(s.margins.top, 24);
    // One vertical margin field, 24, fills both top and bottom.
    EXPECT_EQ(s.margins.bottom, 24);
    EXPECT_EQ(s.charset, 0);

    // Border styles other than 3 are outlines; negative scales become 0.
    StyleRecord outline = ParseStyle(L"O,Arial,20,0,0,0,0,0,0,0,0,-100,-5,0,0,1,2,2,2,0,0,0,1", kScriptVersion5);
    EXPECT_EQ(outline.borderStyle, 0);
    EXPECT_EQ(outline.scaleX, 0.0);
    EXPECT_EQ(outline.scaleY, 0.0);
    EXPECT_EQ(ParseStyle(L"O,Arial,20,0,0,0,0,0,0,0,0,100,100,0,0,4,2,2,2,0,0,0,1", kScriptVersion5).borderStyle, 0);
}

TEST(ScriptSectioned, Version6StyleHasTopBottomMarginsAndPlacementReference)
{
    // Two fields more than v4.00+: a bottom margin of its own after the top one, and the placement
    // reference after the charset. The four margins all differ, so a swapped pair would show.
    StyleRecord s = ParseStyle(L"T,Arial,20,&H0,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,2,2,2,5,6,7,8,1,1", kScriptVersion6);
    EXPECT_EQ(s.margins.left, 5);
    EXPECT_EQ(s.margins.right, 6);
    EXPECT_EQ(s.margins.top, 7);
    EXPECT_EQ(s.margins.bottom, 8);
    EXPECT_EQ(s.charset, 1);
    EXPECT_EQ(s.placementReference, 1);
}

TEST(ScriptSectioned, StyleLineWithMissingOrBadFieldsFails)
{
    // A line that stops after any of the first fields, a font size that is no number and a missing
    // last field all fail alike. The parser throws and does not fill the gaps with defaults.
    const wchar_t* bad[] = {
        L"", L"OnlyName", L"S,Arial", L"S,Arial,abc,0,0,0,0,0,0,0,0,100,100,0,0,1,2,2,2,0,0,0,1",
        L"S,Arial,20,&H0,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,2,2,2,0,0,0,", // charset missing
    };
    for (const wchar_t* fields : bad) {
        std::wstring name;
        EXPECT_THROW(ParseSectionedStyleLine(fields, kScriptVersion5, name), CFieldError) << fields;
    }
}

TEST(ScriptSectioned, EventLines)
{
    // Each row gives the text after the "Dialogue:" key, the version to read it as, and the full
    // expected event. The version is passed directly, so no section or ScriptType line takes part.
    struct Case {
        const wchar_t* fields;
        // 3 stands for no version seen, 4 for v4.00, 5 for v4.00+ and 6 for v4.00++. The first
        // field becomes the layer for 5 and 6; for 3 and 4 the layer stays 0.
        int version;
        // Times are in milliseconds and the fraction counts hundredths, whatever its length:
        // 1:02:03.04 is 3600000 + 120000 + 3000 + 40 = 3723040, and the ".5" in 1:02:04.5 adds 50,
        // not 500.
        int32_t layer, start, end;
        // Asterisks before the name are removed, and "Default" in any letter case is stored in
        // this one spelling.
        const wchar_t* style;
        const wchar_t* name;
        // RECT lists left, top, right, bottom, but the script lists left, right, vertical. So
        // 0120,0080,0044 is expected as {120, 44, 80, 44}; the leading zeros do not make the
        // numbers octal.
        RECT margins;
        const wchar_t* effect;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L" 0,0:00:01.50,0:00:04.20,Default,Mira,0,0,0,,Hello, world", 5, 0, 1500, 4200, L"Default", L"Mira",
         {0, 0, 0, 0}, L"", L"Hello, world"},
        {L"3,1:02:03.04,1:02:04.5,*Sign,,0120,0080,0044,Banner;12,{\\i1}A,B{\\i0}", 5, 3, 3723040, 3724050, L"Sign",
         L"", {120, 44, 80, 44}, L"Banner;12", L"{\\i1}A,B{\\i0}"},
        // v4: the first field is "Marked=..."; an '=' in the text is text.
        {L"Marked=0,0:00:00.50,0:00:03.00,DEFAULT,,0000,0000,0000,,a=b, c", 4, 0, 500, 3000, L"Default", L"",
         {0, 0, 0, 0}, L"", L"a=b, c"},
        // No version line at all: read the v4 way, a layer in the first field.
        {L"0,0:00:02.00,0:00:03.00,default,,0,0,0,,x=1", 3, 0, 2000, 3000, L"Default", L"", {0, 0, 0, 0}, L"",
         L"x=1"},
        // v4.00++: separate top and bottom margins.
        {L"1,0:00:01.00,0:00:02.00,S,N,1,2,3,4,Fx,Text", 6, 1, 1000, 2000, L"S", L"N", {1, 3, 2, 4}, L"Fx",
         L"Text"},
        // No field after the effect: that field is the text.
        {L"0,0:00:01.00,0:00:02.00,S,,0,0,0,Only text", 5, 0, 1000, 2000, L"S", L"", {0, 0, 0, 0}, L"",
         L"Only text"},
        // Times saturate instead of wrapping: 99999999 hours, negative seconds.
        {L"0,99999999:00:00.00,99999999:59:59.99,S,,0,0,0,,Late", 5, 0, INT_MAX, INT_MAX, L"S", L"", {0, 0, 0, 0},
         L"", L"Late"},
        {L"0,0:00:-5.00,0:00:01.00,S,,0,0,0,,Early", 5, 0, 0, 1000, L"S", L"", {0, 0, 0, 0}, L"", L"Early"},
    };
    for (const Case& c : cases) {
        ScriptEvent e = ParseSectionedEventLine(c.fields, c.version);
        EXPECT_EQ(e.layer, c.layer) << c.fields;
        EXPECT_EQ(e.start, c.start) << c.fields;
        EXPECT_EQ(e.end, c.end) << c.fields;
        EXPECT_EQ(e.style, c.style) << c.fields;
        EXPECT_EQ(e.name, c.name) << c.fields;
        EXPECT_EQ(e.margins.left, c.margins.left) << c.fields;
        EXPECT_EQ(e.margins.top, c.margins.top) << c.fields;
        EXPECT_EQ(e.margins.right, c.margins.right) << c.fields;
        EXPECT_EQ(e.margins.bottom, c.margins.bottom) << c.fields;
        EXPECT_EQ(e.effect, c.effect) << c.fields;
        EXPECT_EQ(e.text, c.text) << c.fields;
    }
    // Nothing follows the last margin, so there is not even a single field that could serve as the
    // text, as in the "Only text" row.
    EXPECT_THROW(ParseSectionedEventLine(L"0,0:00:01.00,0:00:02.00,S,,0,0,0,", 5), CFieldError);
    EXPECT_THROW(ParseSectionedEventLine(L"0,", 5), CFieldError);
    // An hour that is not a number throws; only numbers out of range are saturated.
    EXPECT_THROW(ParseSectionedEventLine(L"0,x:00:01.00,0:00:02.00,S,,0,0,0,,T", 5), CFieldError);
}

// ok has no initial value, so Read must fill the result before a test looks at it.
struct ReadResult {
    bool ok;
    CSubtitleDocument document;
};

// The document is filled in place and can be inspected after a refusal too, which the tests of
// refused files rely on.
void Read(const std::string& text, ReadResult& out)
{
    out.ok = ReadScriptBytes(ReadSectionedScriptFormat, text, out.document);
}

TEST(ScriptSectioned, HeaderOnlyFileLoadsWithoutCues)
{
    // Any one of these headers is enough for acceptance, in any letter case and also behind a
    // UTF-8 byte order mark.
    const char* files[] = {"[V4+ Styles]\r\n", "[Script Info]\n", "[events]\n", "\xEF\xBB\xBF[V4 Styles]\n"};
    for (const char* text : files) {
        ReadResult r;
        Read(text, r);
        EXPECT_TRUE(r.ok) << text;
        EXPECT_EQ(r.document.GetCueCount(), 0);
    }
    ReadResult notScript;
    // Numbered subtitle blocks have no section header, so this reader must leave them to others.
    Read("1\n00:00:01,000 --> 00:00:02,000\nHello\n", notScript);
    EXPECT_FALSE(notScript.ok);
    ReadResult fontsOnly;
    // A font section alone does not mark a file as a script, though it may come before the
    // sections that do.
    Read("[Fonts]\n", fontsOnly);
    EXPECT_FALSE(fontsOnly.ok);
}

// A missing side is worked out from the given one at 4:3, except that 1280 and 1024 belong
// together: width 640 gives height 480, height 720 gives width 960, but width 1280 gives 1024.
// Values from 1 to 16384 count; with no usable value on either side both stay 0.
TEST(ScriptSectioned, PlayResolutionCompletionAndRange)
{
    const struct {
        const char* lines;
        bool ok;
        int32_t x, y;
    } cases[] = {
        {"PlayResX: 1280\n", true, 1280, 1024},
        {"PlayResY: 480\n", true, 640, 480},
        {"PlayResY: 1024\n", true, 1280, 1024},
        {"PlayResX: 640\n", true, 640, 480},
        {"PlayResX: 1920\nPlayResY: 1080\n", true, 1920, 1080},
        {"playresy: 720\nPLAYRESX: 1280\n", true, 1280, 720},
        {"PlayResX: 16384\n", true, 16384, 12288},
        {"PlayResY: 16384\n", true, 16384, 16384}, // width 21845 clamped
        // Out of range: ignored.
        {"PlayResX: 0\n", true, 0, 0},
        {"PlayResX: -640\nPlayResY: 480\n", true, 640, 480},
        {"PlayResX: 16385\n", true, 0, 0},
        {"PlayResX: 99999999999999999999\n", true, 0, 0},
        // Empty or not a number: as if the key were absent.
        {"PlayResX: 640\nPlayResY: abc\n", true, 640, 480},
        {"PlayResX:\n", true, 0, 0},
        {"PlayResX:\nPlayResY:\n", true, 0, 0},
        {"PlayResX:\nPlayResY: 720\n", true, 960, 720},
    };
    for (const auto& c : cases) {
        ReadResult r;
        // The header alone gets the file accepted, so ok being true in each row shows that a bad
        // resolution value never causes a refusal.
        Read(std::string("[Script Info]\n") + c.lines, r);
        EXPECT_EQ(r.ok, c.ok) << c.lines;
        EXPECT_EQ(r.document.playResX, c.x) << c.lines;
        EXPECT_EQ(r.document.playResY, c.y) << c.lines;
    }
}

TEST(ScriptSectioned, HeaderKeys)
{
    ReadResult r;
    Read("[Script Info]\n"
         "; a comment: PlayResX: 100\n"
         "Title: x\n"
         "WrapStyle: 2\n"
         "ScaledBorderAndShadow: Yes\n"
         "PlayDepth: 32\n"
         "Collisions: Normal\n",
         r);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.document.lineWrapMode, 2);
    EXPECT_TRUE(r.document.scaleBorderAndShadow);
    // The only PlayResX stands in a ';' line, which must not be read as a key even though it
    // contains colons.
    EXPECT_EQ(r.document.playResX, 0);

    ReadResult no;
    Read("[Script Info]\nScaledBorderAndShadow: no\n", no);
    EXPECT_FALSE(no.document.scaleBorderAndShadow);

    ReadResult badWrap;
    Read("[Script Info]\nWrapStyle: x\n", badWrap);
    // A wrap style that is not a number refuses the whole file, unlike a bad PlayResX, and the
    // document's wrap mode stays at 1.
    EXPECT_FALSE(badWrap.ok);
    EXPECT_EQ(badWrap.document.lineWrapMode, 1);
}

TEST(ScriptSectioned, ScriptTypeSetsStyleAndEventVersions)
{
    // The same style line means different things in different versions.
    const std::string events = "[Events]\nDialogue: 1,0:00:01.00,0:00:02.00,S,,1,2,3,4,,Text\n";
    // Read as v4.00++, the numbers 1,2,3,4 after the empty name are four margins, the next field
    // is an empty effect, and "Text" is the text.
    ReadResult plusPlus;
    Read("[Script Info]\nScriptType: v4.00++\n[V4++ Styles]\n"
         "Style: S,Arial,20,&H0,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,2,2,2,5,6,7,8,1,1\n"
             + events,
         plusPlus);
    ASSERT_TRUE(plusPlus.ok);
    ASSERT_EQ(plusPlus.document.GetCueCount(), 1);
    EXPECT_EQ(plusPlus.document.GetCue(0).margins.bottom, 4);
    EXPECT_EQ(plusPlus.document.GetCue(0).text, L"Text");
    EXPECT_EQ(plusPlus.document.GetStyles().Find(L"S")->margins.bottom, 8);

    ReadResult plus;
    // There is no style section here, so ScriptType alone sets the event version, and its value
    // matches in any letter case.
    Read("[Script Info]\nscripttype: V4.00+\n" + events, plus);
    ASSERT_EQ(plus.document.GetCueCount(), 1);
    EXPECT_EQ(plus.document.GetCue(0).layer, 1);
    EXPECT_EQ(plus.document.GetCue(0).margins.bottom, 3);
    // With only three margins in v4.00+, the 4 moves on to the effect, and the text begins right
    // after the next comma and so keeps the comma that follows.
    EXPECT_EQ(plus.document.GetCue(0).effect, L"4");
    EXPECT_EQ(plus.document.GetCue(0).text, L",Text");

    // ScriptType after the style header wins for the following lines.
    ReadResult four;
    Read("[V4+ Styles]\n[Script Info]\nScriptType: v4.00\n[Events]\n"
         "Dialogue: Marked=0,0:00:01.00,0:00:02.00,S,,0,0,0,,T\n",
         four);
    ASSERT_EQ(four.document.GetCueCount(), 1);
    // The first field is "Marked=0", the v4.00 form, which gives no layer.
    EXPECT_EQ(four.document.GetCue(0).layer, 0);

    // An unknown version value is ignored.
    ReadResult unknown;
    Read("[Script Info]\nScriptType: v5.00\n[Events]\nDialogue: 2,0:00:01.00,0:00:02.00,S,,0,0,0,,T\n", unknown);
    ASSERT_EQ(unknown.document.GetCueCount(), 1);
    // The first field is 2. Had v5.00 been taken for one of the newer versions, the layer would be
    // 2; the events are read as if no version had been given.
    EXPECT_EQ(unknown.document.GetCue(0).layer, 0);
}

TEST(ScriptSectioned, CuesGetFileFlagsStylesAndReadOrder)
{
    ReadResult r;
    Read("[Events]\n"
         "Dialogue: 0,0:00:05.00,0:00:06.00,*default,Ann,0,0,0,,Second\n"
         "Comment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,Not shown\n"
         "DIALOGUE: 0,0:00:01.00,0:00:02.00,Other,,0,0,0,,First\n"
         "Dialogue: 0,0:00:03.00,0:00:02.00,Default,,0,0,0,,Ends before it starts\n",
         r);
    ASSERT_TRUE(r.ok);
    // Of the four lines, the Comment is skipped and the cue that ends at 2 s but starts at 3 s is
    // dropped.
    ASSERT_EQ(r.document.GetCueCount(), 2);
    // Cues keep the order of the file: the one starting at 5 s stays ahead of the one starting at
    // 1 s.
    EXPECT_EQ(r.document.GetCue(0).style, L"Default");
    EXPECT_EQ(r.document.GetCue(0).name, L"Ann");
    EXPECT_FALSE(r.document.GetCue(0).isUnicode);
    EXPECT_EQ(r.document.GetCue(0).readOrder, 0);
    EXPECT_EQ(r.document.GetCue(1).style, L"Other");
    // The skipped Comment line between the two cues uses up no read order number.
    EXPECT_EQ(r.document.GetCue(1).readOrder, 1);

    ReadResult utf8;
    Read("\xEF\xBB\xBF[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xC3\xA9t\xC3\xA9\n", utf8);
    ASSERT_EQ(utf8.document.GetCueCount(), 1);
    // The flag follows the file's encoding: this text begins with a UTF-8 byte order mark, the one
    // above had none and gave false.
    EXPECT_TRUE(utf8.document.GetCue(0).isUnicode);
    EXPECT_EQ(utf8.document.GetCue(0).text, L"\u00E9t\u00E9");
}

TEST(ScriptSectioned, BrokenStyleLineEndsTheReader)
{
    ReadResult r;
    // The style line ends before its font size. The parser's error must end the whole read, so the
    // valid cue after it is never added.
    Read("[V4+ Styles]\nStyle: S,Arial\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,,T\n", r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.document.GetCueCount(), 0);
}

TEST(ScriptSectioned, FontSectionHandsItsEndingHeaderBack)
{
    // The font data is followed straight by a style section: its header must
    // still switch the style version, or the v4.00+ line is misread.
    const char* v4PlusStyle = "Style: S,Arial,20,&H80FF0000,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,2,2,7,0,0,0,1\n";
    ReadResult r;
    // [V4 Styles] comes first on purpose: it sets the older version, so only the header that ends
    // the font data can switch it to v4.00+.
    Read(std::string("[V4 Styles]\n[Fonts]\nfontname: a.ttf\n!!!!!!!!\n[V4+ Styles]\n") + v4PlusStyle, r);
    ASSERT_TRUE(r.ok);
    StyleRecord* s = r.document.GetStyles().Find(L"S");
    ASSERT_NE(s, nullptr);
    // 7 is kept as a keypad code, as v4.00+ has it.
    EXPECT_EQ(s->alignment, 7);
    EXPECT_EQ(s->colors[kColorPrimary], 0xFF0000u);
    // This alpha comes from the top byte of &H80FF0000, which only the newer versions split off.
    EXPECT_EQ(s->alphas[kColorPrimary], 0x80);

    // An empty line ends the section too; a line of encoded text that
    // begins with '[' does not.
    ReadResult blank;
    // The line "[!!!!!!" has no closing bracket and is still font data. After the blank line the
    // reader is back to normal and finds [Events], which also makes the file acceptable.
    Read("[Fonts]\nfontname: a.ttf\n[!!!!!!\n\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,,T\n", blank);
    EXPECT_TRUE(blank.ok);
    EXPECT_EQ(blank.document.GetCueCount(), 1);
}

} // namespace
