// The line steps of the definition-language layout on fragments of known
// widths: hard lines, wrapping by both break rules and balanced, trimming,
// reversal and line metrics.
#include <cwchar>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/layout_lines.h"
#include "subtitles/definition/definition_style_vocabulary.h"

namespace {

using namespace sl;
namespace words = definition_words;

// One fragment per character of text, each advance wide (K units).
std::vector<std::unique_ptr<CTextFragment>> Fragments(const std::wstring& text, int32_t advance,
                                                      const wchar_t* breakRule = words::kBreakAtSpacesWord)
{
    std::vector<std::unique_ptr<CTextFragment>> out;
    for (wchar_t c : text) {
        auto f = std::make_unique<CTextFragment>();
        f->character = c;
        f->advance = c == L'\n' ? 0 : advance;
        f->ascent = 10;
        f->descent = 4;
        f->style.breakRule = breakRule;
        out.push_back(std::move(f));
    }
    return out;
}

FragmentLine Line(const std::wstring& text, int32_t advance,
                  const wchar_t* breakRule = words::kBreakAtSpacesWord)
{
    FragmentLine line;
    line.fragments = Fragments(text, advance, breakRule);
    return line;
}

std::wstring Text(const FragmentLine& line)
{
    std::wstring text;
    for (const auto& f : line.fragments)
        text += static_cast<wchar_t>(f->character);
    return text;
}

std::vector<std::wstring> Texts(const FragmentLines& lines)
{
    std::vector<std::wstring> texts;
    for (const FragmentLine& line : lines)
        texts.push_back(Text(line));
    return texts;
}

TEST(DefinitionLayoutLines, HardLinesEndAfterEveryLineBreak)
{
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"ab\n\ncd", {L"ab\n", L"\n", L"cd"}},
        {L"ab\n", {L"ab\n"}},
        {L"\n", {L"\n"}},
        {L"abc", {L"abc"}},
        {L"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(SplitHardLines(Fragments(c.text, 100))), c.lines)
            << std::string(c.text, c.text + wcslen(c.text));
}

TEST(DefinitionLayoutLines, WrappingFollowsTheBreakRules)
{
    struct Case {
        const char* name;
        const wchar_t* text;
        int32_t advance;
        int64_t avail;
        bool balanced;
        const wchar_t* rule;
        std::vector<std::wstring> lines; // before trimming
    } cases[] = {
        {"at spaces", L"aaa bbb ccc", 100, 500, false, words::kBreakAtSpacesWord, {L"aaa ", L"bbb ", L"ccc"}},
        {"fits", L"aaa bbb", 100, 700, false, words::kBreakAtSpacesWord, {L"aaa bbb"}},
        {"no space: not broken", L"aaaaaaaa", 100, 300, false, words::kBreakAtSpacesWord, {L"aaaaaaaa"}},
        // The space at 600 crosses 550 but only the 'c' after it breaks, at
        // that space.
        {"a crossing space breaks nothing",
         L"aa bb cc",
         100,
         550,
         false,
         words::kBreakAtSpacesWord,
         {L"aa bb ", L"cc"}},
        {"any character", L"abcdef", 100, 250, false, words::kBreakAnyCharacterWord, {L"ab", L"cd", L"ef"}},
        {"unknown rule never breaks", L"aaa bbb", 100, 300, false, L"none", {L"aaa bbb"}},
        // 550 into 400: two lines of about 275, broken at the first space at
        // or after 275 instead of as late as 400 allows.
        {"balanced", L"a a a a a a", 50, 400, true, words::kBreakAtSpacesWord, {L"a a a ", L"a a a"}},
        {"unbalanced", L"a a a a a a", 50, 400, false, words::kBreakAtSpacesWord, {L"a a a a ", L"a a"}},
        {"balanced, fits", L"a a a", 50, 400, true, words::kBreakAtSpacesWord, {L"a a a"}},
        // No width at all: nothing to wrap into (and no division by zero).
        {"balanced into no width", L"a a a", 50, 0, true, words::kBreakAtSpacesWord, {L"a a a"}},
        {"no width", L"a a a", 50, 0, false, words::kBreakAtSpacesWord, {L"a a a"}},
        {"negative width counts by size",
         L"aaa bbb",
         100,
         -500,
         false,
         words::kBreakAtSpacesWord,
         {L"aaa ", L"bbb"}},
    };
    for (const Case& c : cases) {
        FragmentLines out;
        WrapLine(Line(c.text, c.advance, c.rule), c.avail, c.balanced, out);
        EXPECT_EQ(Texts(out), c.lines) << c.name;
    }
}

TEST(DefinitionLayoutLines, TrimmingRemovesOuterSpacesOnly)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* trimmed;
    } cases[] = {
        {L"  ab  ", L"ab"}, {L"a b", L"a b"}, {L"ab \n", L"ab \n"}, {L"   ", L""}, {L"", L""},
    };
    for (const Case& c : cases) {
        FragmentLine line = Line(c.text, 100);
        TrimSpaces(line);
        EXPECT_EQ(Text(line), c.trimmed);
    }
}

TEST(DefinitionLayoutLines, MeasuringSumsAdvancesAndTakesTheTallestFragment)
{
    FragmentLine line = Line(L"abc", 100);
    for (size_t i = 0; i < 3; ++i)
        line.fragments[i]->spacing = 10;
    line.fragments[1]->ascent = 30;
    line.fragments[2]->descent = 12;
    line.fragments[0]->style.borderWidth = 2.5f; // 2.5 x 64 = 160
    MeasureLine(line, true);
    EXPECT_EQ(Text(line), L"cba");
    EXPECT_EQ(line.length, 320); // spacing after the last fragment is not counted
    EXPECT_EQ(line.maxAscent, 30);
    EXPECT_EQ(line.maxDescent, 12);
    EXPECT_EQ(LineHeight(line), 42);
    EXPECT_EQ(line.borderWidth, 160);
    for (const auto& f : line.fragments) {
        EXPECT_EQ(f->lineAscent, 30);
        EXPECT_EQ(f->lineDescent, 12);
    }
    // A line of only a line break is half as tall as the font but still
    // counts; an empty line measures nothing.
    FragmentLine empty;
    MeasureLine(empty, false);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(LineHeight(empty), 0);
}

TEST(DefinitionLayoutLines, HostileWidthsStayInRange)
{
    FragmentLine line = Line(L"abc", INT32_MAX);
    line.fragments[0]->style.borderWidth = std::numeric_limits<float>::quiet_NaN();
    line.fragments[1]->style.borderWidth = 1e30f;
    MeasureLine(line, false);
    EXPECT_EQ(line.length, 1 << 26);
    EXPECT_EQ(line.borderWidth, 1 << 26);
    FragmentLines out;
    WrapLine(Line(L"a a a a", INT32_MAX), 1000, true, out);
    EXPECT_EQ(out.size(), 4u);
}

} // namespace
