// The document loader: what it stores into the document, the broken-file
// rule, the companion file, the name taken from the path, loading from
// memory and its temporary files.
#include "subtitles/document_loader.h"
#include "subtitles/format_table.h"
#include "subtitles/subtitle_document.h"

#include "tests/support/test_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sl;

const char kSubRip[] = "1\r\n00:00:01,000 --> 00:00:02,000\r\nFirst\r\n\r\n"
                       "2\r\n00:00:03,000 --> 00:00:04,500\r\nSecond\r\n\r\n";

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Points the process's temporary folder (TMP, TEMP) elsewhere for a while.
class CTempFolderOverride {
public:
    explicit CTempFolderOverride(const std::wstring& folder)
    {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t value[MAX_PATH] = {};
            const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
            m_saved.push_back({name, n > 0 && n < MAX_PATH, value});
            SetEnvironmentVariableW(name, folder.c_str());
        }
    }
    ~CTempFolderOverride()
    {
        for (const Saved& saved : m_saved)
            SetEnvironmentVariableW(saved.name, saved.had ? saved.value.c_str() : nullptr);
    }

private:
    struct Saved {
        const wchar_t* name;
        bool had;
        std::wstring value;
    };
    std::vector<Saved> m_saved;
};

TEST(DocumentLoader, LoadedDocumentIsFinished)
{
    sltest::CScratchFolder folder;
    const std::wstring path = folder.Write(L"movie.srt", std::string("\xEF\xBB\xBF") + kSubRip);
    CSubtitleDocument document;
    ASSERT_TRUE(LoadFile(document, path, 128, L""));
    EXPECT_EQ(document.name, L"movie");
    EXPECT_EQ(document.formatId, kFormatNumberedBlocks);
    EXPECT_EQ(document.timeUnit, kTimeUnitMilliseconds);
    EXPECT_EQ(document.encoding, 1); // UTF-8 byte-order mark
    EXPECT_EQ(document.path, path);
    // No reader set a play resolution.
    EXPECT_EQ(document.playResX, kDefaultPlayResX);
    EXPECT_EQ(document.playResY, kDefaultPlayResY);
    // The charset given becomes the synthesized default style's.
    ASSERT_NE(document.GetStyles().Find(kDefaultStyleName), nullptr);
    EXPECT_EQ(document.GetStyles().Find(kDefaultStyleName)->charset, 128);
    EXPECT_TRUE(document.defaultStyleSynthesized);
    // Segments were rebuilt: one per cue plus the gap between them.
    ASSERT_EQ(document.GetCueCount(), 2);
    EXPECT_EQ(document.GetSegmentCount(), 3);
    EXPECT_NE(document.FindSegment(3500, nullptr, 25.0), nullptr);

    // A frame-numbered file keeps frames and says so; a given name is kept.
    const std::wstring frames = folder.Write(L"frames.sub", "{10}{20}Frames\n");
    ASSERT_TRUE(LoadFile(document, frames, DEFAULT_CHARSET, L"x"));
    EXPECT_EQ(document.name, L"x");
    EXPECT_EQ(document.formatId, kFormatFrameNumbers);
    EXPECT_EQ(document.timeUnit, kTimeUnitFrames);
    EXPECT_EQ(document.encoding, 0);
    ASSERT_EQ(document.GetCueCount(), 1); // the first load's cues are gone
    EXPECT_EQ(document.GetCueStart(0, 10.0), 1000);
}

TEST(DocumentLoader, ScriptKeepsItsResolutionAndUnknownStylesFallBack)
{
    sltest::CScratchFolder folder;
    const std::wstring path = folder.Write(
        L"s.ass", "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[Events]\n"
                  "Dialogue: 0,0:00:01.00,0:00:02.00,Nowhere,,0,0,0,,Styled\n");
    CSubtitleDocument document;
    ASSERT_TRUE(LoadFile(document, path, DEFAULT_CHARSET, L""));
    EXPECT_EQ(document.playResX, 640);
    EXPECT_EQ(document.playResY, 360);
    ASSERT_EQ(document.GetCueCount(), 1);
    EXPECT_EQ(document.GetCue(0).style, kDefaultStyleName);
}

TEST(DocumentLoader, FilesThatDoNotLoadLeaveAnEmptyDocument)
{
    sltest::CScratchFolder folder;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        // SubRip takes the first cue and breaks on the second block's
        // garbled time line; the sectioned script reader would accept the
        // file for its header but is never asked.
        {"garbled time line",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nFirst\r\n\r\n"
         "2\r\n00:00:03,000 -> 00:00:04,000\r\nSecond\r\n\r\n[Script Info]\r\nTitle: x\r\n"},
        // A stray line between frame-numbered cues: harsh for real files,
        // but a file in one format that its reader cannot read is not handed
        // to the readers after it (the SAMI marker would be accepted).
        {"stray line between cues", "{10}{20}One\nstray note <SAMI>\n{30}{40}Two\n"},
        {"prose", "This is a letter, not a subtitle file.\nRegards\n"},
        {"empty", ""},
        {"only blank lines", "\r\n\r\n   \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = folder.Write(L"bad.txt", c.bytes);
        CSubtitleDocument document;
        document.AddCue(L"left over", true, 0, 10, L"", L"", L"", 0, -1, RECT{});
        EXPECT_FALSE(LoadFile(document, path, DEFAULT_CHARSET, L""));
        EXPECT_EQ(document.GetCueCount(), 0);
        EXPECT_EQ(document.GetSegmentCount(), 0);
        EXPECT_TRUE(document.GetStyles().IsEmpty());
    }

    // Without their faults the two broken files load in their own formats.
    CSubtitleDocument mended;
    ASSERT_TRUE(LoadFile(mended,
                         folder.Write(L"good.txt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nFirst\r\n\r\n"
                                                   "2\r\n00:00:03,000 --> 00:00:04,000\r\nSecond\r\n"),
                         DEFAULT_CHARSET, L""));
    EXPECT_EQ(mended.formatId, kFormatNumberedBlocks);
    ASSERT_TRUE(LoadFile(mended, folder.Write(L"good.txt", "{10}{20}One\n{30}{40}Two\n"), DEFAULT_CHARSET, L""));
    EXPECT_EQ(mended.formatId, kFormatFrameNumbers);
    // The stray line alone would make it a SAMI file.
    ASSERT_TRUE(LoadFile(mended, folder.Write(L"good.txt", "stray note <SAMI>\n{30}{40}Two\n"), DEFAULT_CHARSET, L""));
    EXPECT_EQ(mended.formatId, kFormatSyncTags);

    CSubtitleDocument missing;
    missing.AddCue(L"left over", true, 0, 10, L"", L"", L"", 0, -1, RECT{});
    EXPECT_FALSE(LoadFile(missing, folder.File(L"no such file.srt"), DEFAULT_CHARSET, L""));
    EXPECT_EQ(missing.GetCueCount(), 0);
}

TEST(DocumentLoader, CompanionFileAddsItsStyles)
{
    sltest::CScratchFolder folder;
    const std::wstring path = folder.Write(L"movie.srt", kSubRip);
    folder.Write(L"movie.srt" + std::wstring(kCompanionStyleSuffix),
                 "[V4+ Styles]\n"
                 "Style: Default,DejaVu Serif,40,&H0014D2F0,&H000000FF,&H80000000,&H00000000,0,-1,0,0,"
                 "100,100,0,0,1,2,0,8,20,20,24,0\n");
    CSubtitleDocument document;
    ASSERT_TRUE(LoadFile(document, path, 128, L""));
    const StyleRecord* style = document.GetStyles().Find(kDefaultStyleName);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->faceName, L"DejaVu Serif");
    EXPECT_EQ(style->alignment, 8);
    EXPECT_EQ(style->charset, 0); // the companion's, not the loader's
    EXPECT_FALSE(document.defaultStyleSynthesized);
    EXPECT_EQ(document.formatId, kFormatNumberedBlocks);
    EXPECT_EQ(document.GetCueCount(), 2);

    // A companion that is not a script changes nothing.
    const std::wstring other = folder.Write(L"other.srt", kSubRip);
    folder.Write(L"other.srt" + std::wstring(kCompanionStyleSuffix), "\x01\x02 garbage\n");
    ASSERT_TRUE(LoadFile(document, other, 128, L""));
    EXPECT_EQ(document.GetStyles().Find(kDefaultStyleName)->charset, 128);
    EXPECT_EQ(document.GetCueCount(), 2);
}

TEST(DocumentLoader, NameComesFromTheFileNameOnly)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"c:/v/movie.txt", L"movie"},
        {L"d:/a/b.en.txt", L"en"},      // a language tag
        {L"d:/a/b.x.txt", L"b.x"},      // one character after the dot: no tag
        {L"c:\\my.dir\\movie.srt", L"movie"},
        {L"c:/my.dir/movie", L"movie"}, // no extension, dotted folder
        {L"c:/v/a.srt", L"a"},          // a one-character title is kept
        {L"movie.en.forced.srt", L"forced"},
        {L"c:/v/movie.", L"movie"},
        {L"c:/v/.srt", L""},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeriveDocumentName(c.path), c.name) << std::wstring(c.path);

    // The same through LoadFile, with the dot in a real folder's name.
    sltest::CScratchFolder folder;
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"my.dir").c_str(), nullptr));
    const std::wstring path = folder.Write(L"my.dir\\movie", kSubRip);
    CSubtitleDocument document;
    ASSERT_TRUE(LoadFile(document, path, DEFAULT_CHARSET, L""));
    EXPECT_EQ(document.name, L"movie");
    ASSERT_TRUE(LoadFile(document, folder.Write(L"my.dir\\movie.en.srt", kSubRip), DEFAULT_CHARSET, L""));
    EXPECT_EQ(document.name, L"en");
}

TEST(DocumentLoader, LoadFromMemoryRemovesItsTemporaryFile)
{
    sltest::CScratchFolder scratch;
    const std::wstring temp = scratch.File(L"tmp");
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    CTempFolderOverride override(temp);

    // 2500 bytes: two whole pieces and a rest, with a cue across each
    // piece boundary.
    std::string big;
    for (int i = 1; big.size() < 2500; ++i) {
        big += std::to_string(i) + "\r\n00:00:" + (i < 10 ? "0" : "") + std::to_string(i) +
               ",000 --> 00:00:" + (i < 10 ? "0" : "") + std::to_string(i) + ",500\r\n";
        big += "Cue number " + std::to_string(i) + " with some padding text.\r\n\r\n";
    }
    big.resize(2500);
    const size_t cut = big.rfind("\r\n\r\n") + 4;
    big.replace(cut, std::string::npos, std::string(2500 - cut, ' '));
    ASSERT_EQ(big.size(), 2500u);

    CSubtitleDocument fromMemory;
    ASSERT_TRUE(LoadFromMemory(fromMemory, big.data(), big.size(), L"mem"));
    EXPECT_EQ(fromMemory.name, L"mem");
    EXPECT_TRUE(FilesIn(temp).empty());

    CSubtitleDocument fromFile;
    ASSERT_TRUE(LoadFile(fromFile, scratch.Write(L"big.srt", big), DEFAULT_CHARSET, L""));
    ASSERT_EQ(fromMemory.GetCueCount(), fromFile.GetCueCount());
    ASSERT_GT(fromFile.GetCueCount(), 20);
    for (int i = 0; i < fromFile.GetCueCount(); ++i) {
        EXPECT_EQ(fromMemory.GetCue(i).text, fromFile.GetCue(i).text);
        EXPECT_EQ(fromMemory.GetCue(i).start, fromFile.GetCue(i).start);
    }

    // Failures leave nothing behind either.
    CSubtitleDocument document;
    const char prose[] = "not a subtitle";
    EXPECT_FALSE(LoadFromMemory(document, prose, sizeof prose - 1, L""));
    EXPECT_FALSE(LoadFromMemory(document, nullptr, 0, L""));
    EXPECT_FALSE(LoadFromMemory(document, nullptr, 10, L""));
    EXPECT_TRUE(FilesIn(temp).empty());
}

TEST(DocumentLoader, LoadFromMemoryWithoutATemporaryFolderFails)
{
    sltest::CScratchFolder scratch;
    CTempFolderOverride override(scratch.File(L"does not exist"));
    CSubtitleDocument document;
    EXPECT_FALSE(LoadFromMemory(document, kSubRip, sizeof kSubRip - 1, L""));
    EXPECT_EQ(document.GetCueCount(), 0);
    EXPECT_TRUE(FilesIn(scratch.Path()).empty());
}

} // namespace
