#include "subtitles/charset_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace sl;

// Byte text as the text reader keeps it: one file byte per character.
std::wstring Bytes(std::string_view bytes)
{
    std::wstring text;
    for (char b : bytes)
        text += static_cast<wchar_t>(static_cast<unsigned char>(b));
    return text;
}

std::string Show(const std::wstring& text)
{
    return testing::PrintToString(text);
}

constexpr int kShiftJis = 128; // SHIFTJIS_CHARSET
constexpr int kHangul = 129;
constexpr int kGb2312 = 134;
constexpr int kBig5 = 136;
constexpr int kAnsi = 0;

TEST(CharsetHelpers, CodePageFromCharset)
{
    struct Case {
        int charset;
        UINT codePage;
    } cases[] = {
        {kShiftJis, 932}, {kHangul, 949}, {kGb2312, 936}, {kBig5, 950}, {kAnsi, 1252},
        {1, 0}, {-1, 0}, {256, 0}, {100000, 0},
    };
    for (int round = 0; round < 2; ++round) { // the second round comes from the cache
        for (const Case& c : cases)
            EXPECT_EQ(CodePageFromCharset(c.charset), c.codePage) << "charset " << c.charset;
    }
}

TEST(CharsetHelpers, FindCharSkipsTrailBytes)
{
    // 0x95 0x5C is one Shift-JIS character whose trail byte is a backslash.
    const std::wstring text = Bytes("\x95\x5C" "a\\b");
    EXPECT_EQ(FindCharOutsideOverrides(text, L'\\', 0, false, kShiftJis), 3);
    EXPECT_EQ(FindCharOutsideOverrides(text, L'\\', 0, false, kAnsi), 1);
    EXPECT_EQ(FindCharOutsideOverrides(text, L'\\', 0, true, kShiftJis), 1); // Unicode: plain
    EXPECT_EQ(FindCharOutsideOverrides(text, L'\\', 2, true, kShiftJis), 3);
    EXPECT_EQ(FindCharOutsideOverrides(text, L'\\', 4, false, kShiftJis), -1);
    EXPECT_EQ(FindCharOutsideOverrides(text, L'\\', 99, false, kShiftJis), -1);
    EXPECT_EQ(FindCharOutsideOverrides(text, L'a', -5, false, kShiftJis), 2);
    // A Big5 character whose trail byte is '{'.
    EXPECT_EQ(FindCharOutsideOverrides(Bytes("\xA4{x{"), L'{', 0, false, kBig5), 3);
    // A lead byte that ends the text skips nothing beyond it.
    EXPECT_EQ(FindCharOutsideOverrides(Bytes("ab\x95"), L'x', 0, false, kShiftJis), -1);
    EXPECT_EQ(FindCharOutsideOverrides(Bytes("ab\x95"), L'b', 0, false, kShiftJis), 1);
    // The wanted character is found inside blocks too.
    EXPECT_EQ(FindCharOutsideOverrides(Bytes("{\\b1}"), L'b', 0, false, kAnsi), 2);
}

TEST(CharsetHelpers, FindCharFollowsTheCharsetTag)
{
    struct Case {
        const char* bytes;
        int charset;
        int found; // index of the first '|'
    } cases[] = {
        // After \fe128 the '|' that follows 0x95 is a trail byte.
        {"{\\fe128}\x95|x|", kAnsi, 11},
        {"{\\fe0}\x95|x|", kAnsi, 7},
        // Without digits the tag goes back to the argument's charset.
        {"{\\fe128}{\\fe}\x95|x|", kAnsi, 14},
        {"{\\fe128}{\\fe}\x95|x|", kShiftJis, 16},
        {"{\\fe}\x95|x|", kShiftJis, 8},
        // Out-of-range digits are clamped to a charset, not wrapped to 128.
        {"{\\fe4294967424}\x95|x|", kAnsi, 16},
        // A '{' without '}' opens no block: the tag in it is text.
        {"{\\fe128\x95|x", kAnsi, 8},
        // A tag outside any block switches nothing.
        {"a\\fe128\x95|x|", kAnsi, 8},
    };
    for (const Case& c : cases) {
        std::wstring text = Bytes(c.bytes);
        EXPECT_EQ(FindCharOutsideOverrides(text, L'|', 0, false, c.charset), c.found) << Show(text);
    }
}

TEST(CharsetHelpers, ReDecodeWithCharset)
{
    struct Case {
        const char* bytes;
        int charset;
        std::wstring decoded;
    } cases[] = {
        {"\x95\x5C", kShiftJis, L"\u8868"},
        {"a\x82\xA0z", kShiftJis, L"a\u3042z"},
        {"\xC4\xE3", kGb2312, L"\u4F60"},
        {"\xC7\xD1", kHangul, L"\uD55C"},
        {"\xA4\xA4", kBig5, L"\u4E2D"},
        {"\x80\xE9", kAnsi, L"\u20AC\u00E9"},
        {"ab\x95", kShiftJis, L"ab\x95"}, // a final lead byte keeps its raw value
        {"", kShiftJis, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReDecodeWithCharset(Bytes(c.bytes), c.charset), c.decoded) << c.bytes;
    // Characters already above the byte range pass through.
    EXPECT_EQ(ReDecodeWithCharset(L"\x95\u3042", kShiftJis), L"\x95\u3042");
}

TEST(CharsetHelpers, ReDecodeOverrideSegments)
{
    struct Case {
        const char* bytes;
        int charset;
        std::wstring decoded;
    } cases[] = {
        {"{\\fe128}\x95\x5C", kAnsi, L"{\\fe128}\u8868"},
        {"\x95\x5C{\\fe0}\x80", kShiftJis, L"\u8868{\\fe0}\u20AC"},
        {"{\\fe128}\x95\x5C{\\fe}\x80", kAnsi, L"{\\fe128}\u8868{\\fe}\u20AC"},
        {"{\\b1\\fe128\\fe136}\xA4\xA4", kAnsi, L"{\\b1\\fe128\\fe136}\u4E2D"}, // the last tag wins
        // The block itself is decoded with the style's charset.
        {"{\\fe0\\fn\x82\xA0}\x82\xA0", kShiftJis, L"{\\fe0\\fn\u3042}\u201A\u00A0"},
        // No '}': the rest is text in the current charset, the tag ignored.
        {"\x95\x5C{\\fe0\x95\x5C", kShiftJis, L"\u8868{\\fe0\u8868"},
        {"plain", kAnsi, L"plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReDecodeOverrideSegments(Bytes(c.bytes), c.charset), c.decoded) << c.bytes;
}

TEST(CharsetHelpers, StripOverrideBlocksUnicode)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* stripped;
    } cases[] = {
        {L"a{\\b1}b{\\b0}c", L"abc"},
        {L"Line1\\NLine2", L"Line1\nLine2"},
        {L"soft\\nbreak", L"soft\nbreak"},
        {L"hard\\hspace", L"hard space"},
        {L"{\\i1}Hello {\\i0}\\N world", L"Hello\nworld"},
        {L"a{b\\Nc", L"a{b\nc"},       // no '}': kept as text
        {L"x}y", L"x}y"},
        {L"a{x{y}b}c", L"ab}c"},        // a block ends at the first '}'
        {L"{}", L""},
        {L"\\{x}N", L"\\N"},            // an escape split by a block stays text
        {L"\\\\N", L"\\\n"},
        {L"a\\", L"a\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripOverrideBlocks(c.text, true, kShiftJis), c.stripped) << Show(c.text);
}

TEST(CharsetHelpers, StripOverrideBlocksByteText)
{
    struct Case {
        const char* bytes;
        int charset;
        const char* stripped;
    } cases[] = {
        // The trail byte 0x5C is not the backslash of an escape.
        {"\x95\x5CN", kShiftJis, "\x95\x5CN"},
        {"\x95\x5CN", kAnsi, "\x95\n"},
        // A trail byte '{' opens no block.
        {"\xA4{x}y", kBig5, "\xA4{x}y"},
        {"\xA4{x}y", kAnsi, "\xA4y"},
        // The tag of a removed block still decides how what follows is read.
        {"{\\fe128}\x95{x}y", kAnsi, "\x95{x}y"},
        {"{\\i1}a\\Nb{\\i0}", kShiftJis, "a\nb"},
    };
    for (const Case& c : cases) {
        std::wstring text = Bytes(c.bytes);
        EXPECT_EQ(StripOverrideBlocks(text, false, c.charset), Bytes(c.stripped)) << Show(text);
    }
}

TEST(CharsetHelpers, ReplaceTextEscapes)
{
    EXPECT_EQ(ReplaceTextEscapes(L"<i>a</i> <b>b</b> <u>c</u>"),
              L"{\\i1}a{\\i0} {\\b1}b{\\b0} {\\u1}c{\\u0}");
    EXPECT_EQ(ReplaceTextEscapes(L"<I>x</I> <font>"), L"<I>x</I> <font>");
}

TEST(CharsetHelpers, SplitAtCharAndJoin)
{
    std::vector<std::wstring> parts = {L"stale"};
    EXPECT_EQ(SplitAtChar(L" a , b, c ,d", L',', 2, parts), L"a");
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"a", L"b, c ,d"}));
    SplitAtChar(L" a , b, c ,d", L',', 0, parts);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
    SplitAtChar(L" a , b ", L',', 1, parts);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"a , b"}));
    SplitAtChar(L"a,,", L',', 0, parts);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"a", L"", L""}));
    EXPECT_EQ(SplitAtChar(L"", L',', 0, parts), L"");
    EXPECT_EQ(parts.size(), 1u);
    EXPECT_EQ(JoinWithNewlines({L"a", L"", L"b"}), L"a\n\nb");
    EXPECT_EQ(JoinWithNewlines({}), L"");
}

} // namespace
