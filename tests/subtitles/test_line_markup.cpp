// The markup converters of the line-based formats: MicroDVD codes, SAMI
// markup and MPL2 lines into override-tag text.

#include "subtitles/line_formats/line_readers.h"

#include "subtitles/style_record.h"
#include "tests/subtitles/test_line_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace sl;
using sltest::Widen;

struct ConvertCase {
    const wchar_t* input;
    const wchar_t* expected;
};

TEST(LineMarkup, FrameFormatCodes)
{
    const ConvertCase cases[] = {
        {L"plain", L"plain"},
        {L"a|b|c", L"a\\Nb\\Nc"},
        {L"{c:$0000FF}red|plain", L"{\\c&H0000FF&}red{\\c}\\Nplain"},
        {L"{C:$ff0000}blue|still", L"{\\c&HFF0000&}blue\\Nstill"},
        {L"{f:Tahoma}x|y", L"{\\fnTahoma}x{\\fn}\\Ny"},
        {L"{F:Ari}{\\pos(1,1)al}x", L"{\\fnAri}{\\pos(1,1)al}x"}, // the face ends at its '}'
        {L"{f:Ari\\an8}x", L"{\\fnArian8}x"},                      // no tag from a face name
        {L"{s:24}x|{S:30.5}y|z", L"{\\fs24}x{\\fs}\\N{\\fs30.5}y\\Nz"},
        {L"{h:128}x|y", L"{\\fe128}x{\\fe}\\Ny"},
        {L"{y:b,i}x|{y:u}{y:s}y|z", L"{\\b1\\i1}x{\\b0\\i0}\\N{\\u1}{\\s1}y{\\u0\\s0}\\Nz"},
        {L"{Y:i}x|y", L"{\\i1}x\\Ny"},
        {L"{p:10,20}x|y", L"{\\pos(10,20)}x\\Ny"},
        {L"{c:$00FF00}{y:i}{s:20}{h:1}{f:A}x|y",
         L"{\\c&H00FF00&}{\\i1}{\\fs20}{\\fe1}{\\fnA}x{\\c\\fn\\fs\\fe\\i0}\\Ny"},
        // Blocks that are no code, or whose value does not read, stay whole.
        {L"{unknown}x", L"{unknown}x"},
        {L"{c:$zz}x{s:big}{p:1}", L"{c:$zz}x{s:big}{p:1}"},
        {L"{\\an8}top", L"{\\an8}top"},
        {L"{}x", L"{}x"},
        // A '{' without '}' is text and ends the walk of its line.
        {L"a{c:$FF|b", L"a{c:$FF\\Nb"},
        {L"{", L"{"},
        {L"", L""},
    };
    for (const ConvertCase& c : cases)
        EXPECT_EQ(ConvertFrameFormatCodes(c.input, true, 1), c.expected) << testing::PrintToString(std::wstring(c.input));
}

TEST(LineMarkup, FrameFormatCodesInByteText)
{
    // 0x95 0x7C is one Shift-JIS character: its trail byte is no line break.
    const std::wstring text = Widen("\x95\x7C|b");
    EXPECT_EQ(ConvertFrameFormatCodes(text, false, 128), Widen("\x95\x7C\\Nb"));
    EXPECT_EQ(ConvertFrameFormatCodes(text, false, 0), Widen("\x95\\N\\Nb"));
}

TEST(LineMarkup, FrameFormatStyleCodes)
{
    StyleRecord defaults;
    StyleRecord style = ParseFrameFormatStyleCodes(L"{C:$0000FF}{f: Tahoma }{s:24.5}{h:128}{y:ius}{p:0}");
    EXPECT_EQ(style.colors[kColorPrimary], 0x0000FFu);
    EXPECT_EQ(style.faceName, L"Tahoma");
    EXPECT_EQ(style.fontSize, 24.5);
    EXPECT_EQ(style.charset, 128);
    EXPECT_TRUE(style.italic);
    EXPECT_TRUE(style.underline);
    EXPECT_TRUE(style.strikeOut);
    EXPECT_EQ(style.weight, defaults.weight);
    EXPECT_EQ(style.alignment, 8);

    struct AlignmentCase {
        const wchar_t* codes;
        int alignment;
    } alignments[] = {{L"{p:0}", 8}, {L"{P:1}", 2}, {L"{p:x}", 2}, {L"", defaults.alignment}};
    for (const AlignmentCase& c : alignments)
        EXPECT_EQ(ParseFrameFormatStyleCodes(c.codes).alignment, c.alignment) << testing::PrintToString(std::wstring(c.codes));

    // Unreadable values leave the defaults; a block without '}' runs to the
    // end; text outside blocks is ignored.
    style = ParseFrameFormatStyleCodes(L"junk{s:big}{c:$}{h:x}{y:b");
    EXPECT_EQ(style.fontSize, defaults.fontSize);
    EXPECT_EQ(style.colors[kColorPrimary], defaults.colors[kColorPrimary]);
    EXPECT_EQ(style.charset, defaults.charset);
    EXPECT_EQ(style.weight, FW_BOLD);
}

TEST(LineMarkup, SyncMarkup)
{
    const ConvertCase cases[] = {
        {L"<P Class=ENCC>Hello", L"Hello"},
        {L"one<br>two<BR/>three", L"one\\Ntwo\\Nthree"},
        {L"a &NBSP;b", L"a  b"},
        {L"&nbsp;", L" "},
        {L"&quot;q&quot; &amp; &amp;nbsp;", L"\"q\" & &nbsp;"},
        {L"<i>it</i>", L"{\\i1}it{\\i0}"},
        {L"<font color=\"#FF0000\">red</font>", L"{\\c&H0000FF&}red{\\c}"},
        {L"<font color=\"#000000\">black</font>", L"{\\c&H000000&}black{\\c}"},
        {L"<FONT COLOR=Lime face='Arial'>x", L"{\\c&H00FF00&}x"},
        {L"<font face=Arial color = 'navy'>x", L"{\\c&H800000&}x"},
        {L"<font color=zzz>x", L"{\\c&HFFFFFF&}x"}, // unreadable: white
        {L"<font face=Arial>x</font>", L"x{\\c}"},
        {L"<fontx color=red>x", L"x"}, // not a font tag
        {L"a < b", L"a < b"},           // a '<' without '>' ends the walk
        {L"<b>x</b> <unknown attr=1>y", L"x y"},
        {L"x <br> y", L"x\\Ny"},
        {L"", L""},
    };
    for (const ConvertCase& c : cases)
        EXPECT_EQ(ConvertSyncMarkup(c.input), c.expected) << testing::PrintToString(std::wstring(c.input));
}

TEST(LineMarkup, BarSeparatedLines)
{
    const ConvertCase cases[] = {
        {L"/x|y", L"{\\i1}x{\\i0}\ny"},
        {L" a | /b ", L"a\n{\\i1}b{\\i0}"},
        {L"/a|/b", L"{\\i1}a\nb{\\i0}"},
        {L"/", L"{\\i1}{\\i0}"},
        {L"", L""},
    };
    for (const ConvertCase& c : cases)
        EXPECT_EQ(ConvertBarSeparatedLines(c.input), c.expected) << testing::PrintToString(std::wstring(c.input));
}

} // namespace
