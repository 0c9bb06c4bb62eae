// Hostile markup: truncated files, very long lines, NUL characters, deep
// nesting and huge numbers must give false or clamped values, never a crash
// or a hang.
#include "subtitles/markup/markup_parser.h"
#include "subtitles/markup/markup_parser_reader.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using namespace sl;

std::wstring Repeat(std::wstring_view piece, size_t count)
{
    std::wstring out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

std::wstring WidenAscii(const std::string& bytes)
{
    return std::wstring(bytes.begin(), bytes.end());
}

// Every entry of a successful parse is well-formed.
void ExpectSane(const CTagMarkupParser& parser)
{
    for (const auto& [key, text] : parser.Result().entries) {
        EXPECT_GE(key.first, 0);
        EXPECT_GE(key.second, 0);
        EXPECT_FALSE(text.empty());
    }
}

TEST(MarkupHostile, TruncationAtEveryCharacter)
{
    const std::wstring markup = WidenAscii(sltest::ReadFileBytes(sltest::FixturePath(L"markup/sample.rt")));
    ASSERT_FALSE(markup.empty());
    size_t succeeded = 0;
    for (size_t n = 0; n <= markup.size(); ++n) {
        CTagMarkupParser parser;
        if (parser.Parse(std::wstring_view(markup).substr(0, n))) {
            ++succeeded;
            ExpectSane(parser);
            EXPECT_LE(parser.Result().entries.size(), 5u);
        }
    }
    EXPECT_GT(succeeded, 10u); // cuts in text or between tags parse
}

TEST(MarkupHostile, TruncationAtEveryLine)
{
    const std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(L"markup/sample.rt"));
    sltest::CScratchFolder folder;
    size_t previousCues = 0;
    for (size_t end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', end + 1)) {
        std::wstring path = folder.Write(L"cut.rt", bytes.substr(0, end + 1));
        CSubtitleTextFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        CSubtitleDocument document;
        bool ok = ReadTagMarkupFormat(file, document, 1);
        file.Close();
        EXPECT_EQ(ok, document.GetCueCount() > 0);
        // Whole lines only ever add blocks.
        EXPECT_GE(static_cast<size_t>(document.GetCueCount()), previousCues);
        previousCues = document.GetCueCount();
    }
    EXPECT_EQ(previousCues, 5u);
}

TEST(MarkupHostile, TenMegabyteLines)
{
    sltest::CScratchFolder folder;
    const size_t size = 10u << 20;
    struct Case {
        const char* what;
        std::string line;
        bool ok;
    } cases[] = {
        {"text", "<time begin=\"1\" end=\"2\"/>" + std::string(size, 'a'), true},
        {"tag name", "<time begin=\"1\" end=\"2\"/>x<" + std::string(size, 'n') + ">", true},
        {"attribute value", "<time begin=\"1\" end=\"2\"/>x<font face=\"" + std::string(size, 'v') + "\">", true},
        {"unclosed quote", "<time begin=\"1\" end=\"2\"/>x<font face=\"" + std::string(size, 'v'), false},
        {"unclosed comment", "<time begin=\"1\" end=\"2\"/>x<!--" + std::string(size, '-'), true},
        {"blanks inside a tag", "<time begin=\"1\" end=\"2\"/>x<b" + std::string(size, ' ') + ">", true},
    };
    for (const Case& c : cases) {
        std::wstring path = folder.Write(L"long.rt", c.line + "\n");
        CSubtitleTextFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        CSubtitleDocument document;
        EXPECT_EQ(ReadTagMarkupFormat(file, document, 1), c.ok) << c.what;
        file.Close();
        if (c.ok) {
            ASSERT_EQ(document.GetCueCount(), 1) << c.what;
            EXPECT_EQ(document.GetCueStart(0, 0), 1000) << c.what;
        }
    }
}

TEST(MarkupHostile, NulCharacters)
{
    sltest::CScratchFolder folder;
    static const char kBytes[] = "<time begin=\"1\" end=\"2\"/>a\0b\n<time begin=3\0 end=4/>c\0\n<\0>\n";
    const std::string bytes(kBytes, sizeof(kBytes) - 1);
    std::wstring path = folder.Write(L"zeros.rt", bytes);
    CSubtitleTextFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    CSubtitleDocument document;
    ASSERT_TRUE(ReadTagMarkupFormat(file, document, 1));
    file.Close();
    ASSERT_EQ(document.GetCueCount(), 2);
    EXPECT_EQ(document.GetCue(0).text, std::wstring(L"a\0b", 3));
    EXPECT_EQ(document.GetCueStart(1, 0), 3000);
    EXPECT_EQ(document.GetCueEnd(1, 0), 4000);
}

TEST(MarkupHostile, DeepNesting)
{
    // A quarter of a million opening tags in one block: the block renders
    // them once, later blocks carry only the capped stack.
    const size_t depth = 256u << 10;
    for (const wchar_t* tag : {L"<b>", L"<font color=red>", L"<unknown>"}) {
        std::wstring markup = L"<time begin=1 end=2/>" + Repeat(tag, depth) + L"x<time begin=3 end=4/>y";
        CTagMarkupParser parser;
        ASSERT_TRUE(parser.Parse(markup));
        const auto& entries = parser.Result().entries;
        ASSERT_EQ(entries.size(), 2u);
        const std::wstring& second = entries.rbegin()->second;
        EXPECT_EQ(second.back(), L'y');
        EXPECT_LE(second.size(), 64u * 32u);
    }
}

// A tag of many thousands of names without values (the fuzz find
// tests/fixtures/fuzz/markup_parser/many_valueless_attribute_names.rt once
// took seconds): read whole, names dropped, the text after it kept; a value
// after the names is still found.
TEST(MarkupHostile, ManyValuelessAttributeNames)
{
    const std::wstring names = Repeat(L" <", 1u << 16);
    CTagMarkupParser parser;
    ASSERT_TRUE(parser.Parse(L"<time begin=1 end=2/><b" + names + L">x"));
    ASSERT_EQ(parser.Result().entries.size(), 1u);
    EXPECT_EQ(parser.Result().entries.begin()->second.back(), L'x');

    CTagMarkupParser valued;
    ASSERT_TRUE(valued.Parse(L"<window" + names + L" width=320>" + L"<time begin=1 end=2/>x"));
    EXPECT_EQ(valued.Result().headTag.name, L"window");
}

TEST(MarkupHostile, ManyBlocksAndClears)
{
    // A quarter of a million blocks and clears under a large carried tag
    // stay linear or fail at the text budget; they never grow without bound.
    std::wstring big = L"<font face=\"" + std::wstring(64 * 1024, L'f') + L"\">";
    {
        CTagMarkupParser parser;
        EXPECT_FALSE(parser.Parse(big + Repeat(L"<time begin=1/>x", 1u << 18)));
    }
    {
        CTagMarkupParser parser;
        ASSERT_TRUE(parser.Parse(big + Repeat(L"<clear/><b></b>", 1u << 18) + L"<time begin=1 end=2/>x"));
        EXPECT_EQ(parser.Result().entries.size(), 1u);
    }
    {
        CTagMarkupParser parser;
        ASSERT_TRUE(parser.Parse(Repeat(L"<time begin=1/>x", 1u << 18)));
        EXPECT_EQ(parser.Result().entries.size(), 1u); // all share one key; the last text wins
    }
}

TEST(MarkupHostile, HugeNumbers)
{
    struct Case {
        const wchar_t* markup;
        int32_t start;
        int32_t end;
    } cases[] = {
        {L"<time begin=\"99999999999999999999999999\" end=\"99999999999999999999999\"/>x", INT32_MAX, INT32_MAX},
        {L"<time begin=\"-99999999999\" end=\"1\"/>x", 0, 1000},
        {L"<time begin=\"596:31:23.647\" end=\"596:31:24\"/>x", INT32_MAX, INT32_MAX},
        {L"<time begin=\"596:31:23.646\"/>x", INT32_MAX - 1, INT32_MAX},
        {L"<time begin=\"1:2:3:4:5:6:7:8:9\" end=\"2\"/>x", 0, 2000},
        {L"<time begin=\"1." L"99999999999999999999\" end=\"2\"/>x", 1999, 2000},
    };
    for (const auto& c : cases) {
        CTagMarkupParser parser;
        ASSERT_TRUE(parser.Parse(c.markup)) << testing::PrintToString(std::wstring(c.markup));
        ASSERT_EQ(parser.Result().entries.size(), 1u);
        EXPECT_EQ(parser.Result().entries.begin()->first, std::make_pair(c.start, c.end))
            << testing::PrintToString(std::wstring(c.markup));
    }
    // A huge size attribute is dropped like any size above the range.
    CTagMarkupParser parser;
    ASSERT_TRUE(parser.Parse(L"<time begin=1 end=2/><font size=\"99999999999999999999\">x"));
    EXPECT_EQ(parser.Result().entries.begin()->second, L"<font>x");
}

} // namespace
