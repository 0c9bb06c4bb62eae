// The USF value parsers and the document type blanking, as tables.
#include "subtitles/charset_helpers.h"
#include "subtitles/xml/xml_subtitle_reader.h"
#include "subtitles/xml/xml_subtitle_reader_document.h"
#include "subtitles/xml/xml_subtitle_reader_dom.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;

// A bare number is milliseconds, while a dot makes the part before it seconds. Up to four colon
// parts are read and a fifth is refused. Digits past the third after the dot are dropped, not
// rounded. The last rows pin the upper bound: 596 h 31 min 23.647 s is exactly 2147483647 ms, so
// .648 gives the same result and .646 gives one less.
TEST(XmlValues, ClockTimes)
{
    struct Case {
        const wchar_t* text;
        // Refused text gives -1, so a failure can be told from a time of zero.
        int32_t ms;
    } cases[] = {
        {L"00:00:01.500", 1500}, {L"00:00:01.5", 1500}, {L"00:00:01.05", 1050}, {L"00:00:01.0009", 1000},
        {L"00:00:01:500", 1500}, {L"00:00:01:5", 1005}, // after ':' the last part is milliseconds as written
        {L"2000", 2000},         {L"1.5", 1500},        {L"01:30.250", 90250},  {L"1:02:03.004", 3723004},
        {L" 1.5", 1500},         {L"1.5s", 1500},       {L"10:00:00:000", 36000000},
        {L"", -1},               {L"abc", -1},          {L"1::2", -1},          {L"-5", -1},
        {L"1:2:3:4:5", -1},      {L"1.", -1},           {L".5", -1},
        {L"999999999999999999999:00:00.000", INT32_MAX}, {L"596:31:23.648", INT32_MAX},
        {L"596:31:23.647", INT32_MAX}, {L"596:31:23.646", INT32_MAX - 1},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure. The text goes through
    // PrintToString because a wide string does not print directly into the narrow message.
    for (const Case& c : cases)
        EXPECT_EQ(ParseXmlClockTime(c.text), c.ms) << testing::PrintToString(std::wstring(c.text));
}

// The text is written red first and the result holds red in its lowest byte, so #123456 becomes
// 0x563412. With eight digits the leading pair lands in the top byte. Names match in either case
// and with blanks round them. Unreadable text gives 0, which is also black, so a caller cannot
// tell the two apart.
TEST(XmlValues, Colours)
{
    struct Case {
        const wchar_t* text;
        uint32_t bgr;
    } cases[] = {
        {L"#FF0000", 0x0000FFu},     {L"#80FF0000", 0x800000FFu}, {L"#00ff00", 0x00FF00u},
        {L"##0000FF", 0xFF0000u},    {L"#123456", 0x563412u},     {L"#FFFFFFFFFFFF", 0xFFFFFFFFu},
        {L"#zz", 0u},                {L"#", 0u},                  {L"red", 0x0000FFu},
        {L"Red", 0x0000FFu},         {L"YELLOW", 0x00FFFFu},      {L" navy ", 0x800000u},
        {L"Grey", 0x808080u},        {L"nocolour", 0u},           {L"", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseXmlColor(c.text), c.bgr) << testing::PrintToString(std::wstring(c.text));
}

// Alignments count from 1 at the bottom left, by row upwards, to 9 at the top right, and text that
// is not one of the names gives 2. Lengths are checked in the second half of the test.
TEST(XmlValues, AlignmentsAndLengths)
{
    struct AlignmentCase {
        const wchar_t* text;
        int32_t alignment;
    } alignments[] = {
        {L"BottomLeft", 1}, {L"BottomCenter", 2}, {L"BottomRight", 3}, {L"MiddleLeft", 4}, {L"MiddleCenter", 5},
        {L"MiddleRight", 6}, {L"TopLeft", 7},     {L"TopCenter", 8},    {L"TopRight", 9},   {L"TOPRIGHT", 9},
        {L"topcentre", 2},  {L"", 2},             {L"7", 2},
    };
    for (const AlignmentCase& c : alignments)
        EXPECT_EQ(ParseXmlAlignment(c.text), c.alignment) << testing::PrintToString(std::wstring(c.text));

    struct LengthCase {
        const wchar_t* text;
        // Only a percentage uses this: 33% of 640 is 211.2 and is cut to 211, while "12px" stays
        // 12 whatever the reference. Values out of range are held at the int32_t limits, with the
        // sign kept.
        int32_t reference;
        int32_t value;
    } lengths[] = {
        {L"", 640, 0},          {L"15", 640, 15},        {L"10%", 640, 64},  {L"10 %", 480, 48},
        {L"-5", 640, -5},       {L"12px", 640, 12},      {L"abc", 640, 0},   {L"33%", 640, 211},
        {L"99999999999", 640, INT32_MAX}, {L"99999999999%", 640, INT32_MAX}, {L"-99999999999%", 640, INT32_MIN},
    };
    for (const LengthCase& c : lengths)
        EXPECT_EQ(ParseXmlLength(c.text, c.reference), c.value) << testing::PrintToString(std::wstring(c.text));
}

// Only the braces and the backslash go. What stood between them stays as plain text, so a tag
// smuggled into a name loses its effect but not its letters.
TEST(XmlValues, OverrideCharactersStripped)
{
    EXPECT_EQ(StripOverrideSyntax(L"Arial"), L"Arial");
    EXPECT_EQ(StripOverrideSyntax(L"A}{\\pos(1,2)\\b1{"), L"Apos(1,2)b1");
    EXPECT_EQ(StripOverrideSyntax(L"{}\\"), L"");
}

// The file as 8-bit text, or as UTF-16 of either byte order.
std::string Encode(const std::string& text, int width, bool bigEndian)
{
    // Byte order means nothing for 8-bit text, so bigEndian is ignored here.
    if (width == 1)
        return text;
    std::string out;
    for (char c : text) {
        // The other byte of each unit is zero, which is right for the ASCII text in these tables:
        // '<' becomes 3C 00 in little-endian order and 00 3C in big-endian order.
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

// The call gets nothing but the bytes, so it has to find the character width and byte order from
// them, with or without a mark. Rows marked false must come back unchanged, which covers input
// that breaks off inside a declaration, quote or comment.
TEST(XmlValues, DocumentTypeDeclarationBlanked)
{
    // before + declaration + after; blanked: the declaration becomes blanks.
    struct Case {
        const char* what;
        std::string before;
        std::string declaration;
        std::string after;
        bool blanked;
    } cases[] = {
        {"external subset", "<?xml version=\"1.0\"?>\n", "<!DOCTYPE USFSubtitles SYSTEM \"USFV100.dtd\">", "\n<a/>",
         true},
        {"internal subset with '>' ']' and quotes inside", "",
         "<!DOCTYPE a [<!ENTITY e \"x>]'\"><!-- ]> --><?pi ]> ?>]>", "<a>&e;</a>", true},
        {"after a comment and a processing instruction", "<!-- c --><?xml-stylesheet href=\"u.xsl\"?>\n",
         "<!DOCTYPE a PUBLIC \"p\" 'q>'>", "<a/>", true},
        {"only in the prolog", "<?xml version=\"1.0\"?><a>", "<!DOCTYPE b>", "</a>", false},
        {"not ended", "", "<!DOCTYPE a [<!ENTITY e \"x\">", "", false},
        {"quote not ended", "", "<!DOCTYPE a SYSTEM \"x>", "", false},
        {"comment not ended", "<!-- ", "<!DOCTYPE a>", "", false},
        {"empty", "", "", "", false},
        {"lone '<'", "<", "", "", false},
    };
    for (const Case& c : cases) {
        for (int width : {1, 2}) {
            for (bool bigEndian : {false, true}) {
                if (width == 1 && bigEndian)
                    continue;
                const std::string input = c.before + c.declaration + c.after;
                // One blank stands for each character, not each byte, and Encode widens it
                // afterwards. The total size and the place of everything after the declaration
                // therefore stay the same.
                const std::string expected =
                    c.before + (c.blanked ? std::string(c.declaration.size(), ' ') : c.declaration) + c.after;
                std::string bytes = Encode(input, width, bigEndian);
                BlankDocumentTypeDeclaration(bytes);
                EXPECT_EQ(bytes, Encode(expected, width, bigEndian)) << c.what << " width " << width;
                // With a byte-order mark in front.
                std::string mark = width == 1 ? "\xEF\xBB\xBF" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
                bytes = mark + Encode(input, width, bigEndian);
                BlankDocumentTypeDeclaration(bytes);
                EXPECT_EQ(bytes, mark + Encode(expected, width, bigEndian)) << c.what << " marked, width " << width;
            }
        }
    }
    // An odd byte at the end of UTF-16 is not read.
    std::string odd = Encode("<!DOCTYPE a>", 2, false) + "x";
    // Twelve characters make 24 bytes, and the stray one makes 25. The pairs are blanked and the
    // last byte is left as it was.
    BlankDocumentTypeDeclaration(odd);
    EXPECT_EQ(odd, Encode("            ", 2, false) + "x");
}

// A version value longer than eight characters becomes 1.0, and blanks after the closing quote
// make up the lost length. Nine characters cut to three leave six blanks. Anything that is not a
// complete declaration at the very start must come back unchanged.
TEST(XmlValues, OverlongDeclarationVersionShortened)
{
    // With "1." in front the value has 102 characters. Cutting it to the three of "1.0" leaves the
    // 99 blanks in the expected text.
    const std::string zeros(100, '0');
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    } cases[] = {
        {"overlong, double quotes", "<?xml version=\"1." + zeros + "\" encoding=\"UTF-8\"?><a/>",
         "<?xml version=\"1.0\"" + std::string(99, ' ') + " encoding=\"UTF-8\"?><a/>"},
        {"overlong, single quotes, spaces round '='", "<?xml  version = '1." + zeros + "'?><a/>",
         "<?xml  version = '1.0'" + std::string(99, ' ') + "?><a/>"},
        {"nine characters", "<?xml version=\"1.0000000\"?><a/>", "<?xml version=\"1.0\"      ?><a/>"},
        {"eight characters stay", "<?xml version=\"1.000000\"?><a/>", "<?xml version=\"1.000000\"?><a/>"},
        {"a real version stays", "<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?><a/>"},
        {"quote not closed", "<?xml version=\"1." + zeros + "?><a/>", "<?xml version=\"1." + zeros + "?><a/>"},
        {"declaration not ended", "<?xml version=\"1." + zeros + "\"", "<?xml version=\"1." + zeros + "\""},
        {"not the declaration", "<?xmlx version=\"1." + zeros + "\"?><a/>",
         "<?xmlx version=\"1." + zeros + "\"?><a/>"},
        {"encoding first", "<?xml encoding=\"" + zeros + "\"?><a/>", "<?xml encoding=\"" + zeros + "\"?><a/>"},
        {"not at the start", " <?xml version=\"1." + zeros + "\"?><a/>", " <?xml version=\"1." + zeros + "\"?><a/>"},
        {"empty", "", ""},
        {"only the marker", "<?xml", "<?xml"},
    };
    for (const Case& c : cases) {
        for (int width : {1, 2}) {
            for (bool bigEndian : {false, true}) {
                if (width == 1 && bigEndian)
                    continue;
                std::string bytes = Encode(c.input, width, bigEndian);
                ShortenXmlDeclarationVersion(bytes);
                EXPECT_EQ(bytes, Encode(c.expected, width, bigEndian)) << c.what << " width " << width;
                // The marks hold no zero byte, so building a string from the literal keeps them
                // whole.
                const std::string mark = width == 1 ? "\xEF\xBB\xBF" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
                bytes = mark + Encode(c.input, width, bigEndian);
                ShortenXmlDeclarationVersion(bytes);
                EXPECT_EQ(bytes, mark + Encode(c.expected, width, bigEndian)) << c.what << " marked, width " << width;
            }
        }
    }
}

} // namespace
