// LoadFileBytes: a file's bytes read by the caller load into the same
// document as the file itself, path and companion file included.
#include "subtitles/document_dump.h"
#include "subtitles/document_loader.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"

#include "tests/support/test_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace sl;

// Loads each input twice, once with LoadFile from disk and once with LoadFileBytes from bytes read
// beforehand, and compares the two results. ExpectSameAsFile is the shared check. It proves only
// that both routes agree, so the tests add direct checks on names, styles and cue counts where two
// equal but wrong results would slip through.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Loads path both ways and expects the same outcome and document.
void ExpectSameAsFile(const std::wstring& path, const std::string& bytes, int charset)
{
    CSubtitleDocument fromFile;
    CSubtitleDocument fromBytes;
    const bool fileLoaded = LoadFile(fromFile, path, charset, L"");
    const bool bytesLoaded = LoadFileBytes(fromBytes, bytes.data(), bytes.size(), path, charset, L"");
    // Compares the outcomes instead of demanding success, so two refusals also pass; the .ssf
    // fixture depends on that.
    ASSERT_EQ(bytesLoaded, fileLoaded) << Narrow(path);
    EXPECT_EQ(DumpDocumentJson(fromBytes), DumpDocumentJson(fromFile)) << Narrow(path);
    EXPECT_EQ(fromBytes.path, fromFile.path) << Narrow(path);
    EXPECT_EQ(fromBytes.GetCueCount(), fromFile.GetCueCount()) << Narrow(path);
}

TEST(DocumentLoaderBytes, FixturesLoadAsFromTheirFiles)
{
    const wchar_t* fixtures[] = {
        L"format_matrix\\braced.txt",       L"format_matrix\\keyvalue.xss",   L"format_matrix\\markup.rt",
        L"format_matrix\\microdvd.sub",     L"format_matrix\\mpl2.txt",       L"format_matrix\\sami.smi",
        L"format_matrix\\script.ass",       L"format_matrix\\subrip.srt",     L"format_matrix\\subviewer.sub",
        L"format_matrix\\tmplayer.txt",     L"format_matrix\\usf.usf",        L"scripts\\styled_v4.ssa",
        L"scripts\\embedded_font.ass",      L"text_files\\chinese_long.big5.srt",
        L"text_files\\chinese_long.gb2312.srt", L"text_files\\chinese_short.utf8.srt",
        L"definition\\sample.ssf", // no styled-text format: false both ways
    };
    for (const wchar_t* fixture : fixtures) {
        const std::wstring path = sltest::FixturePath(fixture);
        const std::string bytes = sltest::ReadFileBytes(path);
        // An unreadable fixture could fail both ways and still count as agreement, so stop here if
        // nothing was read.
        ASSERT_FALSE(bytes.empty()) << Narrow(path);
        ExpectSameAsFile(path, bytes, DEFAULT_CHARSET);
        // A second charset shows that both routes pass the argument on alike.
        ExpectSameAsFile(path, bytes, 128);
    }
}

TEST(DocumentLoaderBytes, CompanionFileBesideThePathAddsItsStyles)
{
    sltest::CScratchFolder folder;
    const std::string subRip = "1\r\n00:00:01,000 --> 00:00:02,000\r\nFirst\r\n\r\n";
    const std::wstring path = folder.Write(L"movie.srt", subRip);
    // The suffix follows the full file name, extension included, and the companion must exist
    // before the first load below.
    folder.Write(L"movie.srt" + std::wstring(kCompanionStyleSuffix),
                 "[V4+ Styles]\n"
                 "Style: Default,DejaVu Serif,40,&H0014D2F0,&H000000FF,&H80000000,&H00000000,0,-1,0,0,"
                 "100,100,0,0,1,2,0,8,20,20,24,0\n");
    ExpectSameAsFile(path, subRip, 128);
    CSubtitleDocument document;
    ASSERT_TRUE(LoadFileBytes(document, subRip.data(), subRip.size(), path, 128, L""));
    // The SubRip text names no font, so this face can only come from the companion file.
    EXPECT_EQ(document.GetStyles().Find(kDefaultStyleName)->faceName, L"DejaVu Serif");
    // With an empty last argument the name comes from the path: movie.srt gives movie.
    EXPECT_EQ(document.name, L"movie");
}

TEST(DocumentLoaderBytes, EdgeCases)
{
    sltest::CScratchFolder folder;
    const std::wstring path = folder.Write(L"empty.srt", "");
    ExpectSameAsFile(path, "", DEFAULT_CHARSET);

    // The bytes are what counts, not what is at the path now.
    const std::string subRip = "1\r\n00:00:01,000 --> 00:00:02,000\r\nFrom the bytes\r\n\r\n";
    CSubtitleDocument document;
    // The count of 1 after the load shows that this cue was replaced, not added to.
    document.AddCue(L"left over", true, 0, 10, L"", L"", L"", 0, -1, RECT{});
    ASSERT_TRUE(LoadFileBytes(document, subRip.data(), subRip.size(), folder.File(L"nothing here.srt"),
                              DEFAULT_CHARSET, L"given"));
    EXPECT_EQ(document.GetCueCount(), 1);
    EXPECT_EQ(document.GetCueText(0, true), L"From the bytes");
    EXPECT_EQ(document.name, L"given");

    // No bytes at a null pointer is an empty file; bytes at one are refused.
    CSubtitleDocument emptyFile;
    // The document still holds the cue loaded above, so the zero count below also proves that an
    // empty input clears it.
    EXPECT_EQ(LoadFileBytes(document, nullptr, 0, path, DEFAULT_CHARSET, L""),
              LoadFile(emptyFile, path, DEFAULT_CHARSET, L""));
    EXPECT_EQ(document.GetCueCount(), 0);
    EXPECT_FALSE(LoadFileBytes(document, nullptr, 10, path, DEFAULT_CHARSET, L""));
}

} // namespace
