/*
 * Holds the token lists as constant arrays private to this file and exposes each through a span
 * that other files can use. The spans copy nothing: they point at the arrays, which live as long
 * as the program. The include is needed for linkage as well as for the type, since a const object
 * at namespace scope stays private to its file unless an extern declaration comes first. Tokens
 * are made from plain literals, whose view ends at the first zero byte, so one containing a zero
 * byte would need an explicit length.
 */
#include "tools/fuzz/fuzz_dictionaries.h"

namespace slfuzz {

namespace {

// Well-formed pieces stand beside near misses, such as a time with a point for the comma and one
// with negative fields.
constexpr std::string_view kNumberedBlocks[] = {
    " --> ", "-->", "00:00:01,000", "99:59:59,999", "00:00:00,000 --> 00:00:00,000", "\r\n\r\n", "\n\n1\n",
    "<i>", "</i>", "<b>", "<u>", "<font color=\"#FF0000\">", "</font>", "{\\an8}", "-1:-1:-1,-1", "00:00:01.000",
    "X1:10 X2:20 Y1:5 Y2:9",
};
// The lone braces and "}{" let an insertion unbalance or split a time pair, which whole times
// alone would not do.
constexpr std::string_view kBracedTimes[] = {"{0:00:01}{0:00:03}", "{", "}", "}{", "{9:99:99}", "|", "{0:00:01}"};
constexpr std::string_view kBracketHeaders[] = {
    "[INFORMATION]", "[END INFORMATION]", "[TITLE]", "[AUTHOR]", "[SUBTITLE]", "[COLF]&HFFFFFF,[STYLE]bd,",
    "[SIZE]18,[FONT]Arial", "00:00:01.00,00:00:03.00", "[br]", "[DELAY]", "[CD TRACK]",
};
// Read as a frame rate, 0.000001 makes one frame last 1,000,000 seconds, so frame 25 falls at
// 25,000,000,000 ms, beyond 32 bits. "{99999999}{-1}" ends before it starts.
constexpr std::string_view kFrameNumbers[] = {
    "{1}{1}23.976", "{1}{1}", "{0}{25}", "{99999999}{-1}", "}{", "{y:i}", "{Y:b}", "{c:$0000FF}", "{f:Arial}",
    "{s:99999}", "{P:1}", "|", "/", "{", "}", "23.976", "0.000001", "1e9",
};
// "<SYNC Start=" is left open so that whatever follows in the input becomes its number. The
// complete one, in milliseconds, lies at 27 hours 46 minutes.
constexpr std::string_view kSyncTags[] = {
    "<SAMI>", "</SAMI>", "<HEAD>", "<BODY>", "<SYNC Start=", "<SYNC Start=99999999>", "<P Class=ENCC>", "</P>",
    "<STYLE TYPE=\"text/css\">", "<!--", "-->", ".ENCC {Name: English; lang: en-US;}", "&nbsp;", "<br>",
    "</SYNC>", "<font color=", "{", "}", "P {margin-left: 8pt;}",
};
constexpr std::string_view kColonTimes[] = {"00:00:01:", "0:00:01=", "00:00:01,1=", "|", "99:99:99:", ":"};
// Times are in tenths of a second, so "[10][20]" runs from 1 s to 2 s, while "[99999999][0]" ends
// before it starts.
constexpr std::string_view kBracketTenths[] = {"[10][20]", "[", "]", "][", "/", "|", "[99999999][0]", "[-5]"};
// Mixes ordinary tags with extremes: unclosed nested transforms, coordinates of 1e9, zero and huge
// scales, angles close to 90 degrees. The last token has equal start and end times, so code that
// divides by their difference would divide by zero.
constexpr std::string_view kOverrideTags[] = {
    "{\\t(", "\\t(0,1000,", "\\t(\\t(\\t(", "{\\t(\\t(\\t(\\t(", ")", "{\\p1}m 0 0 l 100000 0 100000 100000 0 100000{\\p0}",
    "{\\p1}m 0 0 l 2 0 2 2 0 2{\\p0}", "b 0 0 1e9 1e9 -1e9 1e9 ", "s 0 0 5 5 9 9 c ", "\\p4", "\\p-1",
    "\\blur100", "\\blur99999", "\\be100", "\\be99999", "\\bord407", "\\xbord999", "\\shad407", "\\fscx99999",
    "\\fscy99999", "\\fscx0", "\\frz407", "\\frx89.999", "\\fry-90", "\\fsp407", "\\fs100", "\\fs99999",
    "\\fax99", "\\clip(", "\\clip(0,0,99999,99999)", "\\iclip(m 0 0 l 9999 0 9999 9999)", "\\move(0,0,9999,9999)",
    "\\pos(1e9,-1e9)", "\\org(99999,99999)", "\\fad(100,100)", "\\fade(", "\\k100", "\\kf100", "\\ko", "\\K",
    "\\fnArial", "\\r", "\\rDefault", "\\an5", "\\a7", "\\q2", "\\N", "\\n", "\\h", "\\c&H0000FF&", "\\1a&HFF&",
    "\\alpha&H80&", "&HFFFFFFFF&", "\\b1", "\\i1", "\\u1", "\\s1", "\\fe128", "Banner;5;0;", "Scroll up;0;360;5;",
    "Scroll down;", "{\\", "}", "\\t(0,0,0.0001,\\fscx99999)",
};
constexpr std::string_view kSectionedScript[] = {
    "[Script Info]", "[V4+ Styles]", "[V4 Styles]", "[V4++ Styles]", "[Events]", "[Fonts]", "[Graphics]",
    "Format: ", "Style: ", "Dialogue: ", "Comment: ", "PlayResX:", "PlayResY:", "PlayResX: 8", "ScriptType: v4.00+",
    "Timer: 100.0000", "WrapStyle: 2", "ScaledBorderAndShadow: yes", "0:00:00.00", "9:59:59.99", ",Default,",
    "Style: Default,Arial,100,&H00FFFFFF,&H00FFFFFF,&H6A6 --> 00:12:34,863", "Layer, Start, End, Style, Text",
    "Marked=0,", ",0,0,0,,",
};
// Four characters encode three bytes in this text form, so "!!!!" is a whole group, while "M" and
// "!!!!!" leave an incomplete one. "[Events]" ends the font data in mid-stream.
constexpr std::string_view kEmbeddedFonts[] = {
    "[Fonts]", "fontname: a.ttf", "fontname: b_0.ttf", "!!!!", "````", "M", "\r\n\r\n", "[Events]", "!!!!!",
    "0!!\"", "!!!1", "!%!!",
};
// The "line=", times and style pieces join into one dialogue line when inserted in that order;
// keys without a value test the empty case.
constexpr std::string_view kKeyValueScript[] = {
    "[XSS]", "version=1.0", "screenhorizontal=", "screenvertical=", "style=", "line=Dialogue,0,0,",
    "0:00:01.000,0:00:03.500,", ",Main,Film,,0,0,0,", "=", "\\N",
};
// "&#0;" and "&#xFFFF;" name characters that XML 1.0 forbids, and the UTF-16 declaration
// contradicts the single-byte text it is written in.
constexpr std::string_view kXmlCaption[] = {
    "<USFSubtitles version=\"1.0\">", "</USFSubtitles>", "<subtitles>", "</subtitles>", "<subtitle start=\"",
    "\" stop=\"", "\" duration=\"", "<text>", "</text>", "<styles>", "<style name=\"", "<fontstyle face=\"",
    "size=\"99999\"", "color=\"#FFFFFF\"", "<position alignment=\"", "<karaoke", "<br/>", "<font",
    "<![CDATA[", "]]>", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>", "&amp;", "&#0;", "&#xFFFF;", "<a><a><a><a><a><a>",
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "99:99:99.999", "-1",
};
constexpr std::string_view kTagMarkup[] = {
    "<window", "</window>", "<time begin=\"", "\" end=\"", "\"/>", "<clear/>", "<font color=\"", "face=\"", "<b>",
    "</b>", "<i>", "<u>", "<br/>", "<center>", "</center>", "<!--", "-->", "<ol>", "<li>", "<pos x=", "<required>",
    "duration=\"", "99:99:99.99", "<", ">", "/>",
};
// Besides keys and punctuation there are numbers at the limits: a prefix "0x" without digits, an
// integer far beyond 64 bits and a tiny fraction. The longer tokens are whole statements, so one
// insertion can add a complete definition.
constexpr std::string_view kDefinition[] = {
    "{", "}", "};", ";", ": ", "=", "#", "@", "@ {", "*", "!", "\"", "'", "\\", "//", "/*", "*/", ".", "0x", "0x1F",
    "1:30.5", "+", "-", "+0.5", "ms", " s", "h", "99999999999999999999999999999999999999999", "0.000000000001",
    "subtitle", "style", "time {start: 0; stop: 1;};", "start", "stop", "id", "scale", "frame", "resolution", "cx",
    "cy", "reference", "direction", "wrap", "layer", "font", "face", "size", "weight", "color", "a", "r", "g", "b",
    "placement", "clip", "margin", "align", "pos", "org", "path", "offset", "angle", "background", "shadow", "fill",
    "linebreak", "white", "red", "\"bold\"", "\"frame\"", "\"top\"", "\"yes\"", "ï»¿", "ÿþ",
    "þÿ", "ð", "ø", "À¯", "í ", "color#white {r: 0;};",
    "style#s {font.size: 0;};", "subtitle {time {start: +1; stop: +2;}; @ {x};};",
};
// The s in these references is the id that the "style#s" token of kDefinition defines, so the two
// lists work together.
constexpr std::string_view kDefinitionMarkup[] = {
    "[", "]", "[s]", "[{", "}]", ",", "\\n", "\\h", "[{font.size: 40;}]{", "[{fill {width: 1;};}]",
    "time {start: 0; stop: \"stop\"; loop: 99999; mode: \"alternate\"; transition: 0.5;};", "@ {[s]}",
    "[{@: \"[s]\";}]",
};

} // namespace

// Each span takes its length from its array, so a token can be added above without changing
// anything here.
const FuzzTokens g_definitionTokens = kDefinition;
const FuzzTokens g_definitionMarkupTokens = kDefinitionMarkup;
const FuzzTokens g_numberedBlockTokens = kNumberedBlocks;
const FuzzTokens g_bracedTimeTokens = kBracedTimes;
const FuzzTokens g_bracketHeaderTokens = kBracketHeaders;
const FuzzTokens g_frameNumberTokens = kFrameNumbers;
const FuzzTokens g_syncTagTokens = kSyncTags;
const FuzzTokens g_colonTimeTokens = kColonTimes;
const FuzzTokens g_bracketTenthTokens = kBracketTenths;
const FuzzTokens g_sectionedScriptTokens = kSectionedScript;
const FuzzTokens g_embeddedFontTokens = kEmbeddedFonts;
const FuzzTokens g_keyValueScriptTokens = kKeyValueScript;
const FuzzTokens g_xmlCaptionTokens = kXmlCaption;
const FuzzTokens g_tagMarkupTokens = kTagMarkup;
const FuzzTokens g_overrideTagTokens = kOverrideTags;

} // namespace slfuzz
