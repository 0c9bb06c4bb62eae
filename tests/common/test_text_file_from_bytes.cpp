// CEncodedTextFile::OpenBytes: a block of bytes read as a text file must
// give exactly what the same bytes give as a file on disk (encoding, mark,
// length, every line and its position, rewinds and raw reads), and it
// never writes.
#include "common/subtitle_text_file.h"

#include "tests/support/test_paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace sl;

// Each case in the table is written to a scratch file and read through Open, then read again from
// memory through OpenBytes. Both passes go through ReadEverything, and the two Reading values are
// compared field by field, so a failure names the case and shows which field differs. The block
// size scales the long cases so that they run over several blocks. The other tests cover refused
// writes, the state after Close, reopening without Close, and null arguments.
constexpr size_t kBlock = 0x10000; // the reader's block

// What a reader sees of a file: every line with the position after it,
// then the first line again after a rewind, then raw bytes from there.
struct Reading {
    TextEncoding encoding = TextEncodingAnsi;
    int32_t markLength = 0;
    int64_t length = 0;
    std::vector<std::wstring> lines;
    std::vector<int64_t> positions;
    std::wstring firstAgain;
    std::string rawAfterFirst;

    bool operator==(const Reading&) const = default;
};

// Reads from the current position, so the file must be freshly opened; it is left just past the
// raw bytes.
Reading ReadEverything(CEncodedTextFile& file)
{
    Reading r;
    r.encoding = file.GetEncoding();
    r.markLength = file.GetMarkLength();
    r.length = file.GetLength();
    std::wstring line;
    while (file.ReadLine(line)) {
        r.lines.push_back(line);
        r.positions.push_back(file.GetPosition());
    }
    // With no line to read, as in the empty case, firstAgain and rawAfterFirst stay empty in both
    // readings.
    if (file.Seek(0, kSeekBegin) == 0 && file.ReadLine(r.firstAgain)) {
        char raw[64] = {};
        // The raw read follows a line read, so it shows whether both kinds of reading share one
        // position. The length is the count Read returned, which keeps NUL bytes and a tail
        // shorter than 64.
        r.rawAfterFirst.assign(raw, file.Read(raw, sizeof raw));
    }
    return r;
}

// Low byte first: U+00E9 becomes E9 00.
std::string Utf16Le(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::string ManyLines(size_t atLeast)
{
    std::string bytes;
    for (int i = 0; bytes.size() < atLeast; ++i)
        bytes += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    return bytes;
}

TEST(TextFileFromBytes, ReadsAsTheSameBytesOnDisk)
{
    // A4 can only continue a UTF-8 character, never start one, so these 2400 bytes are not UTF-8.
    std::string big5Pairs;
    for (int i = 0; i < 600; ++i)
        big5Pairs += "\xA4\x40\r\n";
    // The first three blocks are pure ASCII, so only the end decides: C3 A9 is a valid UTF-8 pair,
    // while E9 followed by a line feed is not.
    std::string lateUtf8 = ManyLines(3 * kBlock) + "caf\xC3\xA9\n";
    std::string lateBad = ManyLines(3 * kBlock) + "caf\xE9\n";
    // Cases that hold NUL bytes pass an explicit length, since a plain literal would stop at the
    // first one. The literal after the UTF-8 mark is split because the hex escape would otherwise
    // take in the digit 1.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "A"},
        {"UTF-8 mark only", "\xEF\xBB\xBF"},
        {"UTF-8 mark", "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000\r\ncaf\xC3\xA9\r\n"},
        {"UTF-8 without mark", "caf\xC3\xA9 \xE2\x82\xAC\nzwei\n"},
        {"UTF-16 LE", Utf16Le(L"h\u00E9\r\nline two\rthree\n")},
        {"UTF-16 BE", std::string("\xFE\xFF\0h\0\n\0i", 8)},
        {"Latin-1", "caf\xE9\nna\xEFve"},
        {"lone CRs and CR runs", "a\r\r\rb\r\r\nc\rd"},
        {"Big5 pairs", big5Pairs},
        {"several blocks", ManyLines(5 * kBlock)},
        {"UTF-8 judged in the fourth block", lateUtf8},
        {"not UTF-8 in the fourth block", lateBad},
        {"one line longer than a block", std::string(2 * kBlock + 17, 'x') + "\nend"},
        {"NUL bytes", std::string("a\0b\nc\0", 6)},
    };
    sltest::CScratchFolder folder;
    for (const auto& c : cases) {
        CSubtitleTextFile onDisk;
        ASSERT_TRUE(onDisk.Open(folder.Write(L"case.srt", c.bytes).c_str())) << c.name;
        const Reading expected = ReadEverything(onDisk);
        onDisk.Close();

        CSubtitleTextFile inMemory;
        ASSERT_TRUE(inMemory.OpenBytes(c.bytes.data(), c.bytes.size(), L"case.srt")) << c.name;
        EXPECT_EQ(inMemory.GetFilePath(), L"case.srt") << c.name;
        const Reading got = ReadEverything(inMemory);
        EXPECT_EQ(got.encoding, expected.encoding) << c.name;
        EXPECT_EQ(got.markLength, expected.markLength) << c.name;
        EXPECT_EQ(got.length, expected.length) << c.name;
        EXPECT_EQ(got.lines, expected.lines) << c.name;
        EXPECT_EQ(got.positions, expected.positions) << c.name;
        EXPECT_EQ(got.firstAgain, expected.firstAgain) << c.name;
        EXPECT_EQ(got.rawAfterFirst, expected.rawAfterFirst) << c.name;
    }
}

TEST(TextFileFromBytes, NeverWritesAndForgetsTheBytesOnClose)
{
    std::string bytes = "first\nsecond\n";
    CSubtitleTextFile file;
    ASSERT_TRUE(file.OpenBytes(bytes.data(), bytes.size(), L"memory"));
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_FALSE(file.WriteText(L"x"));
    // The first line still comes back, so the refused writes did not move the position.
    std::wstring line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, L"first");
    EXPECT_EQ(bytes, "first\nsecond\n");

    file.Close();
    EXPECT_FALSE(file.ReadLine(line));
    // A closed file reports -1, unlike an open empty block, which reports 0.
    EXPECT_EQ(file.GetLength(), -1);

    // A file on disk opened afterwards reads its own bytes, not the block's.
    sltest::CScratchFolder folder;
    ASSERT_TRUE(file.OpenBytes(bytes.data(), bytes.size(), L"memory"));
    // Open is called while the block is still open; the failing second ReadLine shows that none of
    // its lines follow.
    ASSERT_TRUE(file.Open(folder.Write(L"disk.srt", "disk\n").c_str()));
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, L"disk");
    EXPECT_FALSE(file.ReadLine(line));
}

TEST(TextFileFromBytes, RefusesANullBlockWithASize)
{
    CSubtitleTextFile file;
    EXPECT_FALSE(file.OpenBytes(nullptr, 4, L"memory"));
    EXPECT_FALSE(file.OpenBytes("ab", 2, nullptr));
    // A null pointer is accepted only with size 0, and then reads as an empty file.
    ASSERT_TRUE(file.OpenBytes(nullptr, 0, L"memory"));
    std::wstring line;
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_EQ(file.GetLength(), 0);
}

} // namespace
