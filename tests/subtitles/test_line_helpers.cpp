/*
 * Pins the small scanning, parsing and text-editing helpers that the line readers are built from.
 * Field scanning is checked twice, first against tabulated counts and values, then against the
 * runtime's own swscanf, so a reader may treat the count as a scanf result. The searches outside
 * override blocks are checked on random byte text, where the one-pass search must give the same
 * positions as repeated single searches. Byte text is held one byte per wide character, which is
 * why double-byte characters depend on the charset passed in.
 */
#include "subtitles/line_formats/line_reader_helpers.h"

#include "subtitles/charset_helpers.h"
#include "tests/subtitles/test_line_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sl;
using sltest::Widen;

// Seven numbers and six separators would not fill this pattern: it has eight %d and six %c, hence
// 14 fields for a complete time line. Separators are read as %c, so both ',' and '.' pass.
constexpr wchar_t kSubRipPattern[] = L"%d%c%d%c%d%c%d --> %d%c%d%c%d%c%d";

TEST(LineHelpers, ScanFieldsFollowsScanfCounting)
{
    // A %c field lands in the same array as the numbers, as its character code. "12 apples" gives
    // 2: %d takes 12, %c takes the space, and the next %d fails on 'a'. Input that runs out before
    // the first field gives kScanEndOfInput, while a mismatch there gives 0.
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        int fields;
        std::vector<int64_t> values; // the leading values to check
    } cases[] = {
        {kSubRipPattern, L"00:00:01,000 --> 00:00:04,500", 14, {0, ':', 0, ':', 1, ',', 0, 0, ':', 0, ':', 4, ',', 500}},
        {kSubRipPattern, L"01:02:03.5-->1:2:3,25", 14, {1, ':', 2, ':', 3, '.', 5, 1, ':', 2, ':', 3, ',', 25}},
        {kSubRipPattern, L"17", 1, {17}},
        {kSubRipPattern, L"Hello", 0, {}},
        {kSubRipPattern, L"", kScanEndOfInput, {}},
        {kSubRipPattern, L"12 apples", 2, {12, ' '}},
        {kSubRipPattern, L"00:00:01,000 -> 00:00:02,000", 7, {0, ':', 0, ':', 1, ',', 0}},
        {L"{%d}{%d}", L"{1}{2", 2, {1, 2}},
        {L"{%d}{%d}", L"{10}{}text", 1, {10}},
        {L"{%d}{%d}", L"{", kScanEndOfInput, {}},
        {L"{%d}{%d}", L"{-", 0, {}},
        {L"{%d}{%d}", L"{-x}", 0, {}},
        {L"{%d}{%d}", L"{DEFAULT}{y:i}", 0, {}},
        {L"{%d}{%d}", L"{ 5}{ -6}", 2, {5, -6}},
        {L"%d:%d:%d", L"99999999999:1:1", 3, {INT32_MAX, 1, 1}},
        {L"%d:%d:%d", L"-99999999999:1:1", 3, {INT32_MIN, 1, 1}},
        {L"%d:%d:%d", L"0:0:1:hello", 3, {0, 0, 1}},
        {L"[%d][%d]", L"[5][25]/x", 2, {5, 25}},
        {L"[%d][%d]", L"[5]", 1, {5}},
        {L"%d %d", L"1   2", 2, {1, 2}},
        {L"%d%c%d", L"1 2", 3, {1, ' ', 2}},
    };
    for (const Case& c : cases) {
        int64_t values[16] = {};
        EXPECT_EQ(ScanFields(c.text, c.pattern, values, 16), c.fields) << testing::PrintToString(std::wstring(c.text));
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(values[i], c.values[i]) << testing::PrintToString(std::wstring(c.text)) << " field " << i;
    }
}

TEST(LineHelpers, ScanFieldsCountsAsTheRuntimeScanfDoes)
{
    // Without overflow the count is the runtime's swscanf's, end of input
    // before the first field included.
    const wchar_t* texts[] = {
        L"00:00:01,000 --> 00:00:04,500", L"1", L"", L"x", L"1:", L"1:2", L"1 2 3", L" 7 -->",
        L"00:00:01,000 -->", L"00:00:01,000 --> 1", L"-", L"+5", L"0:0:1:hello", L"1,2,3,4",
    };
    for (const wchar_t* text : texts) {
        int a[14];
        wchar_t c[14];
        // The arguments must follow the pattern's order. No separator slot stands between a[3] and
        // a[4], since the literal arrow divides them. Only the counts are compared, so unfilled
        // slots do no harm.
        int expected = swscanf(text, L"%d%c%d%c%d%c%d --> %d%c%d%c%d%c%d", &a[0], &c[0], &a[1], &c[1], &a[2],
                               &c[2], &a[3], &a[4], &c[3], &a[5], &c[4], &a[6], &c[5], &a[7]);
        int64_t values[14];
        EXPECT_EQ(ScanFields(text, kSubRipPattern, values, 14), expected) << testing::PrintToString(std::wstring(text));
        int b[3];
        expected = swscanf(text, L"%d:%d:%d", &b[0], &b[1], &b[2]);
        EXPECT_EQ(ScanFields(text, L"%d:%d:%d", values, 3), expected) << testing::PrintToString(std::wstring(text));
    }
}

TEST(LineHelpers, ParsersAndTimes)
{
    // The position moves past the digits that were read, here six, and stays put when there are
    // none.
    size_t pos = 0;
    uint32_t hex = 0;
    EXPECT_TRUE(ParseHex(L"00ff00zz", pos, hex));
    EXPECT_EQ(hex, 0x00FF00u);
    EXPECT_EQ(pos, 6u);
    pos = 0;
    EXPECT_TRUE(ParseHex(L"123456789ABCDEF", pos, hex));
    EXPECT_EQ(hex, 0xFFFFFFFFu); // saturated
    pos = 0;
    EXPECT_FALSE(ParseHex(L"zz", pos, hex));
    EXPECT_EQ(pos, 0u);

    double real = 0;
    EXPECT_TRUE(ParseReal(L" 20.5px", real));
    EXPECT_EQ(real, 20.5);
    EXPECT_FALSE(ParseReal(L"abc", real));
    EXPECT_FALSE(ParseReal(L"1e999", real)); // not finite

    // Times are held to 0..INT32_MAX. Hours, minutes and seconds near INT32_MAX need a 64-bit sum
    // before clamping.
    EXPECT_EQ(ClampTime(-5), 0);
    EXPECT_EQ(ClampTime(INT64_C(1) << 40), INT32_MAX);
    EXPECT_EQ(ClockToMilliseconds(1, 2, 3, 4), 3723004);
    EXPECT_EQ(ClockToMilliseconds(597, 0, 0, 0), INT32_MAX); // 2149200000 ms overflows 32 bits
    EXPECT_EQ(ClockToMilliseconds(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), INT32_MAX);
    EXPECT_EQ(ClockToMilliseconds(INT32_MIN, 0, 0, 0), 0);

    // With fewer than n separators the result is empty, not the whole line; separators after the
    // nth stay in the text.
    EXPECT_EQ(TextAfterNth(L"{1}{2}text", L'}', 2), L"text");
    EXPECT_EQ(TextAfterNth(L"{1}{2", L'}', 2), L"");
    EXPECT_EQ(TextAfterNth(L"0:0:1:a:b", L':', 3), L"a:b");
}

TEST(LineHelpers, TextEdits)
{
    // Braces and backslashes go, so the remaining text cannot open a tag.
    EXPECT_EQ(StripOverrideSyntax(L"Ari}{\\pos(1,1)al"), L"Aripos(1,1)al");
    std::wstring text = L"a<BR>b<br>c<Br>d<b";
    EXPECT_EQ(ReplaceNoCase(text, L"<br>", L"\\N"), 3u);
    EXPECT_EQ(text, L"a\\Nb\\Nc\\Nd<b");
    // 0xC9 is a letter in Latin-1, and locale-aware folding could turn it into 0xE9, breaking a
    // double-byte character.
    std::wstring bytes = Widen("\xC9<BR>");
    EXPECT_EQ(AsciiLower(bytes), Widen("\xC9<br>")); // byte text keeps its bytes
    EXPECT_EQ(AsciiUpper(L"<sync start=1>"), L"<SYNC START=1>");
}

// FindAllOutsideOverrides finds what repeated FindCharOutsideOverrides
// calls find, in one pass: random byte text over characters that matter
// (braces, charset tags, lead bytes whose trail is '|' or '{').
TEST(LineHelpers, FindAllMatchesRepeatedFind)
{
    std::string alphabet = "{}|\\fe128 ab\x81\x95\xA4\x7C";
    // Appended separately because building a string from a literal stops at its first NUL.
    alphabet += '\0';
    const int charsets[] = {0, 1, 128, 136, 134};
    // A fixed seed makes each run use the same texts.
    std::mt19937 random(20260101);
    SCOPED_TRACE("seed 20260101");
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i)
            bytes += alphabet[random() % alphabet.size()];
        // Charset tags that really switch now and then.
        if (round % 3 == 0)
            bytes.insert(random() % (bytes.size() + 1), "{\\fe128}");
        std::wstring text = Widen(bytes);
        // The tag is inserted every third round and the charset cycles every fifth, so each
        // charset meets texts with the inserted tag.
        int charset = charsets[round % 5];
        for (wchar_t ch : {L'|', L'{', L'}'}) {
            for (bool isUnicode : {false, true}) {
                std::vector<size_t> expected;
                for (int at = FindCharOutsideOverrides(text, ch, 0, isUnicode, charset); at >= 0;
                     at = FindCharOutsideOverrides(text, ch, at + 1, isUnicode, charset))
                    expected.push_back(static_cast<size_t>(at));
                ASSERT_EQ(FindAllOutsideOverrides(text, ch, isUnicode, charset), expected)
                    << testing::PrintToString(bytes) << " charset " << charset << " unicode " << isUnicode;
            }
        }
    }
}

TEST(LineHelpers, ReplaceOutsideOverrides)
{
    // 0x95 0x7C is one Shift-JIS character whose trail byte is '|'.
    std::wstring text = Widen("a|\x95\x7C|b");
    // Under charset 128 the bars at 1 and 4 are replaced and the one at 3 is kept as a trail byte;
    // under charset 0 all three are replaced.
    EXPECT_EQ(ReplaceCharOutsideOverrides(text, L'|', L"\n", false, 128), Widen("a\n\x95\x7C\nb"));
    EXPECT_EQ(ReplaceCharOutsideOverrides(text, L'|', L"\n", false, 0), Widen("a\n\x95\n\nb"));
}

} // namespace
