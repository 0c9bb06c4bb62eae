// Hostile and damaged input through the whole format table: every file
// either loads into a sane document or loads as nothing; nothing crashes or
// hangs.
#include "subtitles/document_loader.h"
#include "subtitles/format_table.h"
#include "subtitles/subtitle_document.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace sl;

// Feeds cut, corrupted, oversized and out-of-range input to LoadFile and checks the document that
// results. Each test builds its variants in memory and passes them to LoadAndCheck, which writes
// them to a scratch file, loads it and applies one set of invariants. Whether a variant loads is
// left open: the tests ignore the returned bool, and a failure shows up through the expectations
// inside the helper.
const wchar_t* const kFixtures[] = {
    L"subrip.srt",   L"braced.txt",   L"subviewer.sub", L"subviewer_bare.sub",
    L"microdvd.sub", L"sami.smi",     L"tmplayer.txt",  L"mpl2.txt",
    L"script.ass",   L"keyvalue.xss", L"usf.usf",       L"markup.rt",
};

// Loads bytes through the table and checks what any load must give.
bool LoadAndCheck(const sltest::CScratchFolder& folder, const std::string& bytes,
                  const std::string& where)
{
    // Every variant reuses this name, so the extension cannot tell the loader which fixture the
    // bytes came from.
    const std::wstring path = folder.Write(L"input.txt", bytes);
    CSubtitleDocument document;
    const bool loaded = LoadFile(document, path, DEFAULT_CHARSET, L"");
    // A refused load must not leave a half-filled document: cues and styles both have to be empty.
    if (!loaded) {
        EXPECT_EQ(document.GetCueCount(), 0) << where;
        EXPECT_TRUE(document.GetStyles().IsEmpty()) << where;
        return false;
    }
    bool known = false;
    for (const SubtitleFormatDescriptor& row : g_subtitleFormatTable)
        known = known || row.formatId == document.formatId;
    EXPECT_TRUE(known) << where;
    // The script size must be positive even when the input was cut before stating one.
    EXPECT_GT(document.playResX, 0) << where;
    EXPECT_GT(document.playResY, 0) << where;
    EXPECT_NE(document.GetStyles().Find(kDefaultStyleName), nullptr) << where;
    for (int i = 0; i < document.GetCueCount(); ++i) {
        const CueRecord& cue = document.GetCue(i);
        EXPECT_GE(cue.start, 0) << where << " cue " << i;
        // Equal times are allowed, so a cue of zero length passes; a start that wrapped below zero
        // fails the check above.
        EXPECT_LE(cue.start, cue.end) << where << " cue " << i;
        EXPECT_FALSE(cue.text.empty()) << where << " cue " << i;
        EXPECT_TRUE(document.GetStyles().Contains(cue.style)) << where << " cue " << i;
        document.GetCueText(i, false); // decoding must cope with whatever was stored
    }
    return true;
}

// Returns the offset just past each newline, so "a\nbc\n" gives 2 and 5. Text after the last
// newline gets no entry.
std::vector<size_t> LineEnds(const std::string& bytes)
{
    std::vector<size_t> ends;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            ends.push_back(i + 1);
    }
    return ends;
}

TEST(DocumentLoaderHostile, TruncatedAtEveryLineAndInsideLines)
{
    sltest::CScratchFolder folder;
    for (const wchar_t* fixture : kFixtures) {
        const std::string where(fixture, fixture + wcslen(fixture));
        const std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(std::wstring(L"format_matrix/") + fixture));
        ASSERT_FALSE(bytes.empty()) << where;
        size_t previous = 0;
        for (size_t end : LineEnds(bytes)) {
            LoadAndCheck(folder, bytes.substr(0, end), where + " cut after byte " + std::to_string(end));
            // The midpoint is taken within the current line: with previous 10 and end 31 the cut
            // falls at 20. For a line holding only its newline it equals previous, repeating the
            // last cut.
            const size_t middle = previous + (end - previous) / 2;
            LoadAndCheck(folder, bytes.substr(0, middle), where + " cut at byte " + std::to_string(middle));
            previous = end;
        }
    }
}

TEST(DocumentLoaderHostile, NulBytesAndRandomDamage)
{
    sltest::CScratchFolder folder;
    // The fixed seed repeats the same damage on every run. The fixtures share one generator, so
    // reordering kFixtures or changing the rounds alters the damage for those that follow.
    std::mt19937 rng(20261221);
    for (const wchar_t* fixture : kFixtures) {
        const std::string where(fixture, fixture + wcslen(fixture));
        const std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(std::wstring(L"format_matrix/") + fixture));
        // NUL in place of every line end's predecessor.
        std::string nuls = bytes;
        // The offsets are collected before the loop writes anything. That matters for empty lines,
        // where the byte replaced can be the newline of the line before.
        for (size_t end : LineEnds(nuls)) {
            if (end >= 2)
                nuls[end - 2] = '\0';
        }
        LoadAndCheck(folder, nuls, where + " with NUL bytes");
        LoadAndCheck(folder, std::string(64, '\0') + bytes, where + " after NUL bytes");
        for (int round = 0; round < 20; ++round) {
            std::string damaged = bytes;
            // Up to four bytes change, since positions may repeat and a random value may equal the
            // old one.
            for (int k = 0; k < 4; ++k)
                damaged[rng() % damaged.size()] = static_cast<char>(rng() & 0xFF);
            LoadAndCheck(folder, damaged, where + " damaged, round " + std::to_string(round));
        }
    }
}

TEST(DocumentLoaderHostile, TenMegabyteLines)
{
    sltest::CScratchFolder folder;
    constexpr size_t kLine = 10u << 20;
    // The first four shapes are one unbroken line without a newline; the rest put the long run
    // behind a valid opening, so that a format's own parser has to deal with it.
    const std::string shapes[] = {
        std::string(kLine, 'x'),
        std::string(kLine, '<'),
        std::string(kLine, '{'),
        std::string(kLine, '['),
        "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(kLine, 'a') + "\n",
        "{1}{2}" + std::string(kLine, '{') + "\n",
        "<SAMI><SYNC Start=" + std::string(kLine, '9') + ">x\n",
        "<time begin=\"" + std::string(kLine, '1') + "\"/>x\n",
        "[Script Info]\n" + std::string(kLine, ':') + "\n",
    };
    for (size_t i = 0; i < std::size(shapes); ++i)
        LoadAndCheck(folder, shapes[i], "long line shape " + std::to_string(i));
}

TEST(DocumentLoaderHostile, HugeNumbersClampOrReject)
{
    sltest::CScratchFolder folder;
    // Covers values beyond 32 bits as well as exactly 2147483647, which fits until it is scaled:
    // 597 hours is already 2149200000 milliseconds, past the signed 32-bit limit.
    const char* const inputs[] = {
        "1\n99999999999:99:99,999 --> 99999999999:99:99,999\nHuge\n",
        "1\n2147483647:00:00,000 --> 2147483647:59:59,999\nHuge\n",
        "{999999999999}{9999999999999}Huge\n",
        "{2147483647}{2147483647}Huge\n",
        "[99999999999][999999999999]Huge\n",
        "99999:99999:99999:Huge\n",
        "{999999:99:99}{999999:99:99}Huge\n",
        "<SAMI><SYNC Start=99999999999999999999>Huge\n<SYNC Start=-5>Negative\n",
        "[Script Info]\n[Events]\nDialogue: 0,99999:99:99.99,99999:99:99.99,Default,,0,0,0,,Huge\n",
        "<time begin=\"99999999:99:99:99.99999\" end=\"99999999999999\"/>Huge\n",
    };
    for (const char* input : inputs)
        LoadAndCheck(folder, input, input);
}

} // namespace
