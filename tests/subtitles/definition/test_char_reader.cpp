/*
 * Feeds short texts to the character readers and writers and compares what comes out with
 * hand-written expectations. Input runs through ReadBytes or ReadString into ReadAll, which drains
 * a reader into a list of ints, while Chars puts the expected text into the same form. Both lists
 * close with kEnd, so one comparison covers the characters and the place where the text ends. The
 * writer tests check bytes or units collected in memory, and one test reads back what the writers
 * produced.
 */
#include "subtitles/definition/char_reader.h"
#include "subtitles/definition/char_writer.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <string>
#include <vector>

namespace {

using namespace sl;
using deftest::CatchError;

// Reads through GetChar, so comments are already dropped from the result. The end marker is stored
// before returning: an empty text gives a list of one element.
std::vector<int> ReadAll(CCharReader& reader)
{
    std::vector<int> chars;
    for (;;) {
        int c = reader.GetChar();
        chars.push_back(c);
        if (c == CCharReader::kEnd)
            return chars;
    }
}

std::vector<int> ReadBytes(const std::string& bytes)
{
    CBufferCharReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    return ReadAll(reader);
}

std::vector<int> ReadString(const std::wstring& text)
{
    CStringCharReader reader(text);
    return ReadAll(reader);
}

std::vector<int> Chars(const std::wstring& text)
{
    std::vector<int> chars(text.begin(), text.end());
    chars.push_back(CCharReader::kEnd);
    return chars;
}

TEST(DefinitionCharReader, ByteOrderMarksSelectTheEncoding)
{
    struct Case {
        const char* name;
        // Texts with zero bytes need the explicit length, because a string made from a bare
        // literal stops at the first zero. The literals are split after the mark so that the
        // letter a is not read as one more hex digit of the escape.
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"utf-8", std::string("\xEF\xBB\xBF" "a\xC3\xA9", 6), L"a\u00E9"},
        {"utf-16 le", std::string("\xFF\xFE" "a\0\xE9\0", 6), L"a\u00E9"},
        {"utf-16 be", std::string("\xFE\xFF" "\0a\0\xE9", 6), L"a\u00E9"},
        {"utf-16 le odd byte dropped", std::string("\xFF\xFE" "a\0b", 5), L"a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadBytes(c.bytes), Chars(c.expected)) << c.name;
}

TEST(DefinitionCharReader, TextWithoutMarkIsRefusedWithoutPosition)
{
    // The last two inputs are a UTF-8 mark cut short by a letter and half of a UTF-16 mark.
    for (const std::string& bytes : {std::string("abc"), std::string(), std::string("\xEF\xBB" "a"), std::string("\xFE")}) {
        auto error = CatchError([&] { ReadBytes(bytes); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, DefinitionErrorKind::NoByteOrderMark);
        EXPECT_EQ(error->line, 0);
        EXPECT_EQ(error->text.find(L"Line"), std::wstring::npos);
    }
}

TEST(DefinitionCharReader, Utf8DecodingIsBoundedAndMarksBadBytes)
{
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string bytes;
        // A sequence with a valid lead gives one U+FFFD however many of its bytes were used, and
        // the byte that broke it is read again: E2 82 followed by a gives one mark and then a. F8
        // is no valid lead, so it and its four continuation bytes are marked one by one, five in
        // all.
        std::wstring expected;
    } cases[] = {
        {"four-byte becomes a surrogate pair", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"three-byte", "\xE2\x82\xAC", L"\u20AC"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80" "a", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDa"},
        {"all-ones lead", "\xFF" "a", L"\uFFFDa"},
        {"stray continuation", "\x80" "a", L"\uFFFDa"},
        {"truncated before ascii", "\xE2\x82" "a", L"\uFFFDa"},
        {"truncated at the end", "a\xE2\x82", L"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadBytes(mark + c.bytes), Chars(c.expected)) << c.name;
}

TEST(DefinitionCharReader, Utf8AndUtf16OfOneTextReadAlike)
{
    std::wstring text = L"x\U0001F600\u00E9\U00020000y";
    std::string utf8 = "\xEF\xBB\xBF";
    std::string utf16 = "\xFF\xFE";
    // The writers leave the mark out, so it is put in front by hand; the buffer reader refuses
    // text without one.
    CMemoryCharWriter writer8(CharStreamState::Utf8, false);
    CMemoryCharWriter writer16(CharStreamState::Utf16Le, false);
    writer8.PutText(text);
    writer16.PutText(text);
    EXPECT_EQ(ReadBytes(utf8 + writer8.Bytes()), Chars(text));
    EXPECT_EQ(ReadBytes(utf16 + writer16.Bytes()), Chars(text));
}

TEST(DefinitionCharReader, CommentsAreSkipped)
{
    struct Case {
        std::wstring input;
        // A line comment takes its newline with it, so a and b end up adjacent. An unclosed block
        // comment runs to the end without an error, and a slash that opens no comment stays in the
        // text.
        std::wstring expected;
    } cases[] = {
        {L"a//x\nb", L"ab"},
        {L"a/*x*/b", L"ab"},
        {L"a/b", L"a/b"},
        {L"/*x", L""},
        {L"a/**/b", L"ab"},
        {L"a/* * / **/b", L"ab"},
        {L"a/*/*x*/b*/", L"ab*/"}, // block comments do not nest
        {L"a//x", L"a"},
        {L"a/", L"a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadString(c.input), Chars(c.expected)) << testing::PrintToString(c.input);
}

TEST(DefinitionCharReader, RawReadsKeepCommentOpeners)
{
    CStringCharReader reader(L"\"http://x\" y");
    EXPECT_EQ(reader.GetChar(), L'"');
    std::wstring raw;
    // The loop looks for the closing quote alone, so the input must contain one. GetChar in its
    // place would take the two slashes for a comment and swallow the quote.
    for (int c = reader.GetRawChar(); c != L'"'; c = reader.GetRawChar())
        raw += static_cast<wchar_t>(c);
    EXPECT_EQ(raw, L"http://x");
    EXPECT_EQ(reader.SkipSpace(), L'y');
}

TEST(DefinitionCharReader, ErrorsCarryLineAndColumnFromOne)
{
    struct Case {
        std::wstring input;
        int reads;
        int line;
        int column;
    } cases[] = {
        {L"ab\nc", 4, 2, 2},
        {L"abc", 1, 1, 1},
        {L"abc", 0, 1, 0},
        {L"a\n\nb", 4, 3, 2},
        {L"a//c\nb", 2, 2, 2},
    };
    for (const Case& c : cases) {
        CStringCharReader reader(c.input);
        for (int i = 0; i < c.reads; ++i)
            reader.GetChar();
        auto error = CatchError([&] { reader.ThrowError(DefinitionErrorKind::UnexpectedCharacter, L"x %d", 5); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->line, c.line) << testing::PrintToString(c.input);
        EXPECT_EQ(error->column, c.column) << testing::PrintToString(c.input);
        EXPECT_EQ(error->text, L"Line " + std::to_wstring(c.line) + L", column " + std::to_wstring(c.column) +
                                   L": x 5");
    }
}

TEST(DefinitionCharReader, SkipSpaceKeepsTheHardSpace)
{
    CStringCharReader plain(L" \t\n\u00A0x");
    EXPECT_EQ(plain.SkipSpace(), 0xA0);
    CStringCharReader commas(L" , ,x");
    EXPECT_EQ(commas.SkipSpace(L","), L'x');
    CStringCharReader hard(L"\u00A0x");
    EXPECT_EQ(hard.SkipSpace(L"\u00A0"), L'x');
    // The end marker must not count as space, or a skip would run on at the end of the text. Zero
    // needs its own check because a search of a null-terminated set for 0 finds the terminator.
    EXPECT_FALSE(CCharReader::IsPropSpace(CCharReader::kEnd, L","));
    EXPECT_FALSE(CCharReader::IsPropSpace(0, L","));
}

TEST(DefinitionCharReader, StringReaderKeepsALeadingMark)
{
    EXPECT_EQ(ReadString(L"\uFEFFa"), Chars(L"\uFEFFa"));
}

TEST(DefinitionCharReader, BufferArgumentsAreChecked)
{
    auto null = CatchError([] { CBufferCharReader reader(nullptr, 3); });
    ASSERT_TRUE(null.has_value());
    EXPECT_EQ(null->kind, DefinitionErrorKind::NullBuffer);
    const uint8_t byte = 0;
    auto negative = CatchError([&] { CBufferCharReader reader(&byte, -1); });
    ASSERT_TRUE(negative.has_value());
    EXPECT_EQ(negative->kind, DefinitionErrorKind::BadBufferLength);
    // A null file is accepted by the constructor and reported at the first access, unlike the
    // buffer reader, which throws while it is being constructed.
    CFileCharReader file(nullptr);
    auto noFile = CatchError([&] { file.PeekChar(); });
    ASSERT_TRUE(noFile.has_value());
    EXPECT_EQ(noFile->kind, DefinitionErrorKind::NullFile);
}

TEST(DefinitionCharReader, OwnedBufferIsFreed)
{
    uint8_t* bytes = new uint8_t[4]{0xEF, 0xBB, 0xBF, 'z'};
    CBufferCharReader reader(bytes, 4);
    // From here the reader is responsible for the array, so the test must not delete it.
    reader.SetOwnsBuffer(true);
    EXPECT_EQ(reader.GetChar(), L'z');
}

TEST(DefinitionCharWriter, EncodesEachState)
{
    struct Case {
        const char* name;
        CharStreamState state;
        bool mark;
        std::wstring text;
        // A surrogate without its partner becomes EF BF BD, the UTF-8 form of U+FFFD, and the
        // letter after it is still written.
        std::string bytes;
    } cases[] = {
        {"utf-8 with mark", CharStreamState::Utf8, true, L"a", "\xEF\xBB\xBF" "a"},
        {"utf-8 e-acute", CharStreamState::Utf8, false, L"\u00E9", "\xC3\xA9"},
        {"utf-8 U+FFFF", CharStreamState::Utf8, false, L"\uFFFF", "?"},
        {"utf-8 pair is one sequence", CharStreamState::Utf8, false, L"\U0001F600", "\xF0\x9F\x98\x80"},
        {"utf-8 lone low surrogate", CharStreamState::Utf8, false, std::wstring(1, 0xDC00), "\xEF\xBF\xBD"},
        {"utf-8 lone high surrogate", CharStreamState::Utf8, false, std::wstring(1, 0xD800) + L"a",
         "\xEF\xBF\xBD" "a"},
        {"utf-16 le with mark", CharStreamState::Utf16Le, true, L"a", std::string("\xFF\xFE" "a\0", 4)},
        {"utf-16 be", CharStreamState::Utf16Be, false, L"\u20AC", "\x20\xAC"},
    };
    for (const Case& c : cases) {
        CMemoryCharWriter writer(c.state, c.mark);
        writer.PutText(c.text);
        writer.Finish();
        EXPECT_EQ(writer.Bytes(), c.bytes) << c.name;
    }
}

TEST(DefinitionCharWriter, UnitsAndFormatting)
{
    // A mark is asked for here, yet none may appear among the units.
    CMemoryCharWriter writer(CharStreamState::Utf16Units, true);
    writer.Format(L"%d-%ls", 12, L"\U0001F600");
    EXPECT_EQ(writer.Units(), L"12-\U0001F600");
}

TEST(DefinitionCharWriter, RefusesAnUnsetState)
{
    for (CharStreamState state : {CharStreamState::Undetermined, CharStreamState::NoMark}) {
        auto error = CatchError([&] { CMemoryCharWriter writer(state, false); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, DefinitionErrorKind::WriterStateUnset);
    }
}

} // namespace
