/*
 * Pins the string helpers to literal results, with the weight on edge cases: blank or empty text,
 * a suffix longer than the text, and characters outside ASCII. ReplaceAll changes its argument in
 * place and returns the number of replacements, so both are checked.
 */
#include "platform/wide_string.h"

#include <gtest/gtest.h>

namespace {

using namespace sl;

TEST(WideString, TrimAndCase)
{
    EXPECT_EQ(Trim(L" \t a b \r\n"), L"a b");
    EXPECT_EQ(TrimLeft(L"  x "), L"x ");
    EXPECT_EQ(TrimRight(L"  x "), L"  x");
    EXPECT_EQ(Trim(L"   "), L"");
    EXPECT_EQ(ToLower(L"ÀBC"), L"àbc");
    // Compares two results with each other, which leaves open what ß itself becomes.
    EXPECT_EQ(ToUpper(L"straße"), ToUpper(L"STRAßE"));
    EXPECT_TRUE(EqualsNoCase(L"[V4+ Styles]", L"[v4+ STYLES]"));
    EXPECT_LT(CompareNoCase(L"abc", L"ABD"), 0);
    EXPECT_GT(CompareNoCase(L"abcd", L"ABC"), 0);
    EXPECT_TRUE(StartsWithNoCase(L"Dialogue: 0", L"dialogue:"));
    EXPECT_TRUE(EndsWithNoCase(L"movie.EN.SRT", L".srt"));
    // The suffix is longer than the text, which must give false and not a look before its start.
    EXPECT_FALSE(EndsWithNoCase(L"rt", L".srt"));
}

TEST(WideString, ReplaceAndSplit)
{
    std::wstring text = L"a\\Nb\\Nc";
    EXPECT_EQ(ReplaceAll(text, L"\\N", L"\n"), 2u);
    EXPECT_EQ(text, L"a\nb\nc");
    std::wstring grow = L"aaa";
    EXPECT_EQ(ReplaceAll(grow, L"a", L"aa"), 3u); // no re-scan of what was put in
    EXPECT_EQ(grow, L"aaaaaa");
    // An empty search string counts as never found; it would otherwise match at every position.
    EXPECT_EQ(ReplaceAll(grow, L"", L"x"), 0u);
    // Four separators always make five fields, so empty ones at the ends and in the middle are
    // kept.
    EXPECT_EQ(Split(L",a,,b,", L','), (std::vector<std::wstring>{L"", L"a", L"", L"b", L""}));
    EXPECT_EQ(Split(L"", L','), (std::vector<std::wstring>{L""}));
}

TEST(WideString, FormatAndCodePages)
{
    EXPECT_EQ(Format(L"%d-%ls-%02x", 7, L"wide", 10), L"7-wide-0a");
    std::wstring longer(1000, L'x');
    EXPECT_EQ(Format(L"%ls!", longer.c_str()), longer + L"!");
    // The second character takes four bytes in UTF-8 and a surrogate pair in 16-bit wchar_t.
    EXPECT_EQ(Utf8ToWide("\xC3\xA9\xF0\x9F\x98\x80"), L"\u00E9\U0001F600");
    EXPECT_EQ(WideToUtf8(L"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(CodePageToWide("\x80", 1252), L"\u20AC");
}

} // namespace
