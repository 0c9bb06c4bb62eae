// CSubtitleTextFile: encoding detection, line framing and decoding in every
// encoding, positions without the byte-order mark, and writing.
#include "common/byte_string.h"
#include "common/subtitle_text_file.h"

#include "platform/wide_string.h"
#include "tests/support/test_paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace sl;

// A byte string from a literal that may hold zero bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

std::vector<std::wstring> ReadAllLines(CEncodedTextFile& file)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    while (file.ReadLine(line))
        lines.push_back(line);
    return lines;
}

std::string Utf16(const std::wstring& text, bool bigEndian)
{
    std::string bytes;
    for (wchar_t c : text) {
        char low = static_cast<char>(c & 0xFF);
        char high = static_cast<char>(c >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// n byte pairs: big5Only in the Big5 range alone (A4 40), both in both
// ranges (B0 A1), gbOnly in the GB2312 ranges alone (A1 A1), the rest in
// neither (81 81), one pair per line.
std::string PairFile(int big5Only, int both, int gbOnly, int neither)
{
    std::string bytes;
    auto add = [&](int count, const char* pair) {
        for (int i = 0; i < count; ++i)
            bytes += std::string(pair) + "\r\n";
    };
    add(big5Only, "\xA4\x40");
    add(both, "\xB0\xA1");
    add(gbOnly, "\xA1\xA1");
    add(neither, "\x81\x81");
    return bytes;
}

TEST(SubtitleTextFile, EncodingDetectionTable)
{
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        int32_t markLength;
        std::wstring firstLine; // L"<none>" when there is no line
    };
    std::string highBytes;
    std::wstring highWide;
    for (int b = 0x80; b <= 0xFF; ++b) {
        highBytes += static_cast<char>(b);
        highWide += static_cast<wchar_t>(b);
    }
    // Valid UTF-8 up to the last sequence, cut short by the end.
    const Case cases[] = {
        {"empty", "", TextEncodingAnsi, 0, L"<none>"},
        {"one byte", "A", TextEncodingAnsi, 0, L"A"},
        {"two bytes EF BB", "\xEF\xBB", TextEncodingAnsi, 0, L"\xEF\xBB"},
        {"UTF-16 LE", "\xFF\xFE" + Utf16(L"h\u00E9\r\n", false), TextEncodingUtf16Le, 2, L"h\u00E9"},
        {"UTF-16 BE", "\xFE\xFF" + Utf16(L"h\u20AC\n", true), TextEncodingUtf16Be, 2, L"h\u20AC"},
        {"UTF-16 LE mark only", "\xFF\xFE", TextEncodingUtf16Le, 2, L"<none>"},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9\r\n", TextEncodingUtf8, 3, L"h\u00E9"},
        {"UTF-8 mark, ASCII", "\xEF\xBB\xBF" "abc", TextEncodingUtf8, 3, L"abc"},
        {"EF BB 41", "\xEF\xBB\x41", TextEncodingAnsi, 0, L"\xEF\xBB" L"A"},
        {"no mark, UTF-8", "caf\xC3\xA9 \xE2\x82\xAC\r\n", TextEncodingUtf8, 0, L"caf\u00E9 \u20AC"},
        {"no mark, UTF-8 emoji", "\xF0\x9F\x98\x80", TextEncodingUtf8, 0, L"\U0001F600"},
        {"no mark, ASCII", "plain text\n", TextEncodingAnsi, 0, L"plain text"},
        {"no mark, 0x80..0xFF", highBytes + "\n", TextEncodingAnsi, 0, highWide},
        {"no mark, Latin-1", "caf\xE9\n", TextEncodingAnsi, 0, L"caf\xE9"},
        {"no mark, truncated UTF-8", "caf\xC3\xA9\xC3", TextEncodingAnsi, 0, L"caf\xC3\xA9\xC3"},
        {"no mark, overlong UTF-8", "\xC3\xA9\xC0\x80", TextEncodingAnsi, 0, L"\xC3\xA9\xC0\x80"},
        {"no mark, UTF-8 surrogate", "\xC3\xA9\xED\xA0\x80", TextEncodingAnsi, 0,
         L"\xC3\xA9\xED\xA0\x80"},
        {"no mark, past U+10FFFF", "\xF4\x90\x80\x80", TextEncodingAnsi, 0, L"\xF4\x90\x80\x80"},
        // The Big5 test: more Big5 pairs than GB2312 pairs, more than 6/7
        // of all pairs Big5, and more than 500 pairs.
        {"600 pairs, 560 Big5, 100 GB2312", PairFile(500, 60, 40, 0), TextEncodingBig5, 0,
         L"\xA4\x40"},
        {"501 Big5 pairs", PairFile(501, 0, 0, 0), TextEncodingBig5, 0, L"\xA4\x40"},
        {"500 Big5 pairs", PairFile(500, 0, 0, 0), TextEncodingAnsi, 0, L"\xA4\x40"},
        // A last lead byte has no partner: it is not a pair.
        {"500 pairs and a lone lead", PairFile(500, 0, 0, 0) + "\xA4", TextEncodingAnsi, 0,
         L"\xA4\x40"},
        {"GB2312 as many as Big5", PairFile(0, 600, 0, 0), TextEncodingAnsi, 0, L"\xB0\xA1"},
        {"Big5 not above 6/7", PairFile(510, 0, 0, 90), TextEncodingAnsi, 0, L"\xA4\x40"},
    };
    sltest::CScratchFolder folder;
    for (const Case& c : cases) {
        std::wstring path = folder.Write(L"case.srt", c.bytes);
        CSubtitleTextFile file;
        ASSERT_TRUE(file.Open(path.c_str())) << c.name;
        EXPECT_EQ(file.GetEncoding(), c.encoding) << c.name;
        EXPECT_EQ(file.GetMarkLength(), c.markLength) << c.name;
        EXPECT_EQ(file.IsUnicode(), c.encoding >= TextEncodingUtf8 && c.encoding <= TextEncodingUtf16Be)
            << c.name;
        EXPECT_EQ(file.GetLength(), static_cast<int64_t>(c.bytes.size()) - c.markLength) << c.name;
        EXPECT_EQ(file.GetPosition(), 0) << c.name;
        std::wstring line;
        EXPECT_EQ(file.ReadLine(line) ? line : L"<none>", c.firstLine) << c.name;
    }
}

TEST(SubtitleTextFile, Big5AndGb2312FixturesOfOneText)
{
    struct Case {
        const wchar_t* fixture;
        TextEncoding encoding;
        unsigned codePage; // to compare with the source text
    };
    const Case cases[] = {
        {L"text_files/chinese_long.big5.srt", TextEncodingBig5, 950},
        {L"text_files/chinese_long.gb2312.srt", TextEncodingAnsi, 936},
        {L"text_files/chinese_short.big5.srt", TextEncodingAnsi, 950}, // too few pairs
        {L"text_files/chinese_short.gb2312.srt", TextEncodingAnsi, 936},
        {L"text_files/chinese_long.utf8.srt", TextEncodingUtf8, CP_UTF8},
    };
    for (const Case& c : cases) {
        std::wstring path = sltest::FixturePath(c.fixture);
        CSubtitleTextFile file;
        ASSERT_TRUE(file.Open(path.c_str())) << c.fixture;
        EXPECT_EQ(file.GetEncoding(), c.encoding) << c.fixture;
        EXPECT_EQ(file.GetFilePath(), path);
        std::vector<std::wstring> lines = ReadAllLines(file);
        ASSERT_GE(lines.size(), 3u) << c.fixture;
        EXPECT_EQ(lines[1], L"00:00:01,000 --> 00:00:02,500") << c.fixture;
        // Byte text keeps one byte per character; the charset decodes it
        // later into the same text as the source.
        std::wstring text = lines[2];
        if (c.codePage != CP_UTF8) {
            std::string bytes(text.begin(), text.end());
            EXPECT_EQ(WidenByteString(bytes), text); // every character is one byte
            text = CodePageToWide(bytes, c.codePage);
        }
        EXPECT_EQ(text, L"\u6211\u5728\u5C71\u4E2D\u770B\u65E5\u51FA") << c.fixture;
    }

    // The DVD index extension skips the Big5 test.
    sltest::CScratchFolder folder;
    std::string big5 = sltest::ReadFileBytes(sltest::FixturePath(L"text_files/chinese_long.big5.srt"));
    for (const wchar_t* name : {L"subs.idx", L"SUBS.IDX"}) {
        CSubtitleTextFile file;
        ASSERT_TRUE(file.Open(folder.Write(name, big5).c_str()));
        EXPECT_EQ(file.GetEncoding(), TextEncodingAnsi) << name;
    }
}

TEST(SubtitleTextFile, Utf8LineTable)
{
    struct Case {
        const char* name;
        std::string bytes; // after the mark EF BB BF
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {"CR LF", "a\r\n", {L"a"}},
        {"two bytes", "\xC3\xA9", {L"\u00E9"}},
        {"three bytes", "\xE2\x82\xAC", {L"\u20AC"}},
        {"four bytes", "x\xF0\x9F\x98\x80y", {L"x\U0001F600y"}},
        {"largest four bytes", "\xF4\x8F\xBF\xBF", {L"\U0010FFFF"}},
        {"lone F0", "\xF0", {L"?"}},
        {"truncated at the end", "ab\xE2\x82", {L"ab?"}},
        {"truncated before LF", "\xE2\x82\nb", {L"?", L"b"}},
        {"lead before CR LF", "a\xC3\r\nb", {L"a?", L"b"}},
        {"bad continuation kept", "\xC3" "A\xE2\x82" "B", {L"?A?B"}},
        {"stray continuation", "\x80\xBF", {L"??"}},
        {"not a lead byte", "\xF8\xFF", {L"??"}},
        {"four bytes cut short", "\xF0\x9F\x98" "A", {L"?A"}},
        {"overlong four bytes", "\xF0\x80\x80\x80", {L"????"}},
        {"lone CR ends a line", "a\rb\rc", {L"a", L"b", L"c"}},
        {"CR CR LF is one line end", "a\r\r\nb", {L"a", L"b"}},
        {"CR CR ends two lines", "a\r\rb", {L"a", L"", L"b"}},
        {"Ctrl-Z is text", "a\x1A" "b\nc", {L"a\x1A" L"b", L"c"}},
        {"empty lines", "\n\n", {L"", L""}},
        {"final CR", "a\r", {L"a"}},
        {"nothing", "", {}},
    };
    sltest::CScratchFolder folder;
    for (const Case& c : cases) {
        CSubtitleTextFile file;
        ASSERT_TRUE(file.Open(folder.Write(L"utf8.srt", "\xEF\xBB\xBF" + c.bytes).c_str())) << c.name;
        ASSERT_EQ(file.GetEncoding(), TextEncodingUtf8);
        EXPECT_EQ(ReadAllLines(file), c.lines) << c.name;
    }
}

// "a", the 2999 empty lines between the CRs of a 3000-CR run, "b", "c".
std::vector<std::wstring> LongRunLines()
{
    std::vector<std::wstring> lines(1, L"a");
    lines.resize(3000);
    lines.push_back(L"b");
    lines.push_back(L"c");
    return lines;
}

// "a" and the 2999 empty lines the CRs after the first end.
std::vector<std::wstring> RunToTheEndLines()
{
    std::vector<std::wstring> lines(1, L"a");
    lines.resize(3000);
    return lines;
}

TEST(SubtitleTextFile, LineEndsInEveryEncoding)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {"LF", L"one\ntwo\n", {L"one", L"two"}},
        {"CR LF", L"one\r\ntwo", {L"one", L"two"}},
        {"lone CR", L"one\rtwo\r\rthree", {L"one", L"two", L"", L"three"}},
        {"CR CR LF", L"one\r\r\ntwo", {L"one", L"two"}},
        {"Ctrl-Z", L"one\x1Atwo\n\x1A", {L"one\x1Atwo", L"\x1A"}},
        {"blank lines", L"\r\n\r\nx", {L"", L"", L"x"}},
        {"lone CRs, then a run before LF", L"x\r\r\ry\r\r\r\nz", {L"x", L"", L"", L"y", L"z"}},
        // Each lone CR of a long run is a line of its own (the run is
        // judged once, not once per CR).
        {"a long run of lone CRs", L"a" + std::wstring(3000, L'\r') + L"b\r\r\nc", LongRunLines()},
        // A run that the end of the file ends is lone CRs too.
        {"lone CRs up to the end", L"x\r\r", {L"x", L""}},
        {"a long run of lone CRs up to the end", L"a" + std::wstring(3000, L'\r'), RunToTheEndLines()},
    };
    struct Encoding {
        const char* name;
        std::string (*encode)(const std::wstring&);
        TextEncoding expected;
    };
    const Encoding encodings[] = {
        {"ANSI", [](const std::wstring& t) { return std::string(t.begin(), t.end()); },
         TextEncodingAnsi},
        {"UTF-8", [](const std::wstring& t) { return "\xEF\xBB\xBF" + WideToUtf8(t); },
         TextEncodingUtf8},
        {"UTF-16 LE", [](const std::wstring& t) { return "\xFF\xFE" + Utf16(t, false); },
         TextEncodingUtf16Le},
        {"UTF-16 BE", [](const std::wstring& t) { return "\xFE\xFF" + Utf16(t, true); },
         TextEncodingUtf16Be},
    };
    sltest::CScratchFolder folder;
    for (const Encoding& e : encodings) {
        for (const Case& c : cases) {
            CSubtitleTextFile file;
            ASSERT_TRUE(file.Open(folder.Write(L"lines.txt", e.encode(c.text)).c_str()));
            EXPECT_EQ(file.GetEncoding(), e.expected) << e.name << ", " << c.name;
            EXPECT_EQ(ReadAllLines(file), c.lines) << e.name << ", " << c.name;
        }
    }
    // A 16-bit file with an odd byte at the end drops that byte.
    CSubtitleTextFile file;
    ASSERT_TRUE(file.Open(folder.Write(L"odd.txt", Bytes("\xFF\xFE" "a\0b\0c")).c_str()));
    EXPECT_EQ(ReadAllLines(file), (std::vector<std::wstring>{L"ab"}));
}

// Files larger than the reader's block: lines, sequences and line ends that
// straddle block boundaries, and detection that must look at every block.
TEST(SubtitleTextFile, LongFilesAcrossBlocks)
{
    sltest::CScratchFolder folder;
    const size_t kBlock = 0x10000;

    // A CR at the last byte of a block and its LF at the first of the next.
    std::string crLf(kBlock - 1, 'a');
    crLf += "\r\nb\r\r\r\r\nc"; // and a run of CRs before an LF
    CSubtitleTextFile file;
    ASSERT_TRUE(file.Open(folder.Write(L"crlf.txt", crLf).c_str()));
    std::vector<std::wstring> lines = ReadAllLines(file);
    EXPECT_EQ(lines, (std::vector<std::wstring>{std::wstring(kBlock - 1, L'a'), L"b", L"c"}));

    // A 200 000-character line of two-byte sequences, one split between
    // blocks (the mark moves it off the even boundary).
    std::string utf8 = "\xEF\xBB\xBF";
    for (int i = 0; i < 100000; ++i)
        utf8 += "\xC3\xA9";
    utf8 += "\r\nend";
    ASSERT_TRUE(file.Open(folder.Write(L"long.txt", utf8).c_str()));
    lines = ReadAllLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::wstring(100000, L'\u00E9'));
    EXPECT_EQ(lines[1], L"end");

    // Without a mark: the only multibyte sequence, or the only bad byte,
    // lies in the third block.
    std::string ascii(3 * kBlock, 'x');
    ascii[100] = '\n';
    std::string lateUtf8 = ascii + "\xE2\x82\xAC";
    std::string lateBad = ascii;
    lateBad[5] = '\xC3';
    lateBad[6] = '\xA9';
    lateBad += "\xE9";
    ASSERT_TRUE(file.Open(folder.Write(L"late.txt", lateUtf8).c_str()));
    EXPECT_EQ(file.GetEncoding(), TextEncodingUtf8);
    std::wstring line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, std::wstring(100, L'x'));
    ASSERT_TRUE(file.Open(folder.Write(L"bad.txt", lateBad).c_str()));
    EXPECT_EQ(file.GetEncoding(), TextEncodingAnsi);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, L"xxxxx\xC3\xA9" + std::wstring(93, L'x'));

    // The Big5 test over several blocks: a first block that is not Big5 at
    // all does not end it while the rest can still turn the verdict
    // (170 000 pairs, 150 000 Big5: 7 x 150 000 > 6 x 170 000).
    std::string latinThenBig5 = PairFile(0, 0, 0, 0);
    for (int i = 0; i < 20000; ++i)
        latinThenBig5 += i % 20 ? "\xE9" "e" : "\n\xE9" "e";
    latinThenBig5 += PairFile(150000, 0, 0, 0);
    ASSERT_TRUE(file.Open(folder.Write(L"late_big5.txt", latinThenBig5).c_str()));
    EXPECT_EQ(file.GetEncoding(), TextEncodingBig5);
    // With 30 000 Big5 pairs fewer it just cannot: 7 x 120 000 = 6 x 140 000.
    latinThenBig5.resize(latinThenBig5.size() - 30000 * 4);
    ASSERT_TRUE(file.Open(folder.Write(L"late_big5_short.txt", latinThenBig5).c_str()));
    EXPECT_EQ(file.GetEncoding(), TextEncodingAnsi);
    std::string big5 = sltest::ReadFileBytes(sltest::FixturePath(L"text_files/chinese_long.big5.srt"));
    std::string manyBlocks;
    while (manyBlocks.size() < 4 * kBlock)
        manyBlocks += big5;
    ASSERT_TRUE(file.Open(folder.Write(L"many.srt", manyBlocks).c_str()));
    EXPECT_EQ(file.GetEncoding(), TextEncodingBig5);
    std::vector<std::wstring> big5Lines = ReadAllLines(file);
    // As a DVD index the same bytes skip the Big5 test; the lines are the
    // same, the first block read only once.
    CSubtitleTextFile index;
    ASSERT_TRUE(index.Open(folder.Write(L"many.idx", manyBlocks).c_str()));
    EXPECT_EQ(index.GetEncoding(), TextEncodingAnsi);
    EXPECT_EQ(ReadAllLines(index), big5Lines);
    EXPECT_GT(big5Lines.size(), 300u);
}

TEST(SubtitleTextFile, SeekToStartRereadsTheFirstLineInEveryEncoding)
{
    const std::wstring first = L"1 caf\u00E9";
    std::wstring body;
    for (int i = 0; i < 9000; ++i) // about 90 KB: more than one block
        body += L"\nline " + std::to_wstring(i);
    struct Case {
        const char* name;
        std::string mark;
        std::string (*encode)(const std::wstring&);
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"ANSI", "", [](const std::wstring& t) { return WideToCodePage(t, 1252); }, TextEncodingAnsi},
        {"UTF-8 mark", "\xEF\xBB\xBF", [](const std::wstring& t) { return WideToUtf8(t); },
         TextEncodingUtf8},
        {"UTF-8 no mark", "", [](const std::wstring& t) { return WideToUtf8(t); }, TextEncodingUtf8},
        {"UTF-16 LE", "\xFF\xFE", [](const std::wstring& t) { return Utf16(t, false); },
         TextEncodingUtf16Le},
        {"UTF-16 BE", "\xFE\xFF", [](const std::wstring& t) { return Utf16(t, true); },
         TextEncodingUtf16Be},
    };
    sltest::CScratchFolder folder;
    for (const Case& c : cases) {
        for (bool large : {false, true}) {
            std::string bytes = c.mark + c.encode(first + (large ? body : L"\nsecond"));
            CSubtitleTextFile file;
            ASSERT_TRUE(file.Open(folder.Write(L"seek.srt", bytes).c_str())) << c.name;
            EXPECT_EQ(file.GetEncoding(), c.encoding) << c.name;
            EXPECT_EQ(file.GetLength(), static_cast<int64_t>(bytes.size() - c.mark.size())) << c.name;
            std::wstring line;
            ASSERT_TRUE(file.ReadLine(line));
            EXPECT_EQ(line, first) << c.name;
            size_t count = ReadAllLines(file).size();
            EXPECT_EQ(count, large ? 9000u : 1u) << c.name;
            EXPECT_EQ(file.GetPosition(), file.GetLength()) << c.name;
            EXPECT_EQ(file.Seek(0, kSeekBegin), 0) << c.name;
            EXPECT_EQ(file.GetPosition(), 0) << c.name;
            ASSERT_TRUE(file.ReadLine(line)) << c.name;
            EXPECT_EQ(line, first) << c.name << (large ? " (large)" : "");
        }
    }
}

TEST(SubtitleTextFile, PositionsAndSeekOrigins)
{
    sltest::CScratchFolder folder;
    CSubtitleTextFile file;
    // Text positions exclude the mark: "ab\n" is 3 bytes, "cd\n" the next 3.
    ASSERT_TRUE(file.Open(folder.Write(L"pos.txt", "\xEF\xBB\xBF" "ab\ncd\nef").c_str()));
    std::wstring line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(file.GetPosition(), 3);
    struct Case {
        int64_t offset;
        int origin;
        int64_t result;
        const wchar_t* next; // the line read afterwards
    };
    const Case cases[] = {
        {3, kSeekBegin, 3, L"cd"},
        {-3, kSeekCurrent, 3, L"cd"},  // from 6, after reading "cd"
        {2, kSeekEnd, 6, L"ef"},       // back from the end
        {-1, kSeekBegin, 8, nullptr},  // below 0 becomes the length
        {100, kSeekBegin, 8, nullptr}, // past the end is the end
        {1, 5, 1, L"b"},               // unknown origins count from the start
    };
    for (const Case& c : cases) {
        if (c.origin == kSeekCurrent) {
            file.Seek(3, kSeekBegin);
            file.ReadLine(line);
        }
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        bool got = file.ReadLine(line);
        EXPECT_EQ(got, c.next != nullptr) << c.offset;
        if (c.next && got) {
            EXPECT_EQ(line, c.next) << c.offset;
        }
    }
    // Raw bytes continue where the lines stopped.
    file.Seek(0, kSeekBegin);
    file.ReadLine(line);
    char bytes[4] = {};
    EXPECT_EQ(file.Read(bytes, 3), 3u);
    EXPECT_STREQ(bytes, "cd\n");
    EXPECT_EQ(file.GetPosition(), 6);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, L"ef");
    wchar_t buffer[8];
    EXPECT_EQ(file.ReadLineIntoBuffer(buffer, 8), nullptr);
}

TEST(SubtitleTextFile, CreateAndWriteText)
{
    struct Case {
        TextEncoding encoding;
        std::wstring text;
        std::string bytes;
    };
    const Case cases[] = {
        {TextEncodingUtf8, L"a\n\u00E9\u20AC\U0001F600",
         "\xEF\xBB\xBF" "a\r\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {TextEncodingUtf8, std::wstring(L"x") + wchar_t(0xD800) + L"y\uFFFF", "\xEF\xBB\xBFx?y?"},
        {TextEncodingUtf16Le, L"a\n\u20AC", Bytes("\xFF\xFE" "a\0\r\0\n\0\xAC\x20")},
        {TextEncodingUtf16Be, L"a\n\u20AC", Bytes("\xFE\xFF" "\0a\0\r\0\n\x20\xAC")},
        {TextEncodingByteText, L"a\n\u20AC\u00E9", "a\r\n\x80\xE9"},
        {TextEncodingAnsi, L"a\nb", "a\r\nb"}, // the runtime's text mode adds the CR
        {TextEncodingBig5, L"a\nb", ""},       // writes nothing
    };
    sltest::CScratchFolder folder;
    for (const Case& c : cases) {
        std::wstring path = folder.File(L"out.txt");
        CSubtitleTextFile file;
        ASSERT_TRUE(file.Create(path.c_str(), c.encoding));
        EXPECT_EQ(file.GetPosition(), 0) << c.encoding;
        EXPECT_EQ(file.WriteText(c.text), c.encoding != TextEncodingBig5) << c.encoding;
        file.Close();
        std::string bytes = sltest::ReadFileBytes(path);
        EXPECT_EQ(bytes, c.bytes) << c.encoding;
    }

    // What one encoding writes reads back as the same lines.
    for (TextEncoding encoding : {TextEncodingUtf8, TextEncodingUtf16Le, TextEncodingUtf16Be}) {
        std::wstring path = folder.File(L"round.txt");
        CSubtitleTextFile file;
        ASSERT_TRUE(file.Create(path.c_str(), encoding));
        file.WriteText(L"first \U0001F600\n");
        file.WriteText(L"second\n");
        file.Close();
        ASSERT_TRUE(file.Open(path.c_str()));
        EXPECT_EQ(file.GetEncoding(), encoding);
        EXPECT_EQ(ReadAllLines(file), (std::vector<std::wstring>{L"first \U0001F600", L"second"}));
    }
}

TEST(SubtitleTextFile, OpenFailuresAndTheTemporaryCopyMarker)
{
    sltest::CScratchFolder folder;
    CSubtitleTextFile file;
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_FALSE(file.Open(folder.File(L"missing.srt").c_str()));
    std::wstring line;
    EXPECT_FALSE(file.ReadLine(line));
    // No temporary copy is held, so the marker opens nothing, even when a
    // file of that name exists.
    std::wstring marked = std::wstring(kTempCopyMarker) + L"x.srt";
    EXPECT_FALSE(file.Open(marked.c_str()));
    ASSERT_TRUE(file.Open(folder.Write(L"ok.srt", "1\n").c_str()));
    file.Close();
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_EQ(file.GetPosition(), -1);
}

TEST(ByteString, WidenAndCopy)
{
    EXPECT_EQ(WidenByteString(std::string("a\x80\xFF\0z", 5)), std::wstring(L"a\x80\xFF\0z", 5));
    EXPECT_EQ(WidenByteString(""), L"");
    std::wstring text = L"caf\u00E9 \U0001F600";
    std::wstring byChar = CopyWideStringByChar(text);
    std::wstring plain = CopyWideString(text);
    EXPECT_EQ(byChar, text);
    EXPECT_EQ(plain, text);
    byChar[0] = L'C';
    EXPECT_EQ(text[0], L'c');
}

} // namespace
