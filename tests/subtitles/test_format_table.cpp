// The format table and the confusion matrix: one real-shaped file per
// format, each offered to every reader on its own and to the whole table.
// The acceptance matrix pins why the rows are in the order they are.
#include "common/subtitle_text_file.h"
#include "subtitles/document_dump.h"
#include "subtitles/document_loader.h"
#include "subtitles/format_table.h"
#include "subtitles/subtitle_document.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace {

using namespace sl;

std::wstring MatrixFixture(const std::wstring& name)
{
    return sltest::FixturePath(L"format_matrix/" + name);
}

size_t RowOf(int32_t formatId)
{
    for (size_t i = 0; i < kSubtitleFormatCount; ++i) {
        if (g_subtitleFormatTable[i].formatId == formatId)
            return i;
    }
    return kSubtitleFormatCount;
}

TEST(FormatTable, RowsHaveDistinctReadersIdsAndTheirTimeUnits)
{
    std::set<int32_t> ids;
    std::set<SubtitleFormatReaderFn> readers;
    for (const SubtitleFormatDescriptor& row : g_subtitleFormatTable) {
        ASSERT_NE(row.reader, nullptr);
        EXPECT_NE(row.formatId, 0) << "0 means a document not read from a file";
        ids.insert(row.formatId);
        readers.insert(row.reader);
        // Only the frame-numbered format counts in frames.
        EXPECT_EQ(row.timeUnit, row.formatId == kFormatFrameNumbers ? kTimeUnitFrames
                                                                    : kTimeUnitMilliseconds)
            << "format " << row.formatId;
    }
    EXPECT_EQ(ids.size(), kSubtitleFormatCount);
    EXPECT_EQ(readers.size(), kSubtitleFormatCount);
}

TEST(FormatTable, RowsHaveDistinctNamesAndLowerCaseExtensions)
{
    std::set<std::string> names;
    for (const SubtitleFormatDescriptor& row : g_subtitleFormatTable) {
        ASSERT_NE(row.name, nullptr);
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(FindSubtitleFormat(row.formatId), &row) << row.name;
        EXPECT_STREQ(GetSubtitleFormatName(row.formatId), row.name);
        ASSERT_NE(row.extensions[0], nullptr) << row.name << " has no extension";
        for (const wchar_t* ext : row.extensions) {
            if (!ext)
                continue;
            const std::wstring text(ext);
            EXPECT_TRUE(text.size() > 1 && text[0] == L'.') << row.name;
            for (wchar_t c : text.substr(1))
                EXPECT_TRUE(c >= L'a' && c <= L'z') << row.name;
        }
    }
    EXPECT_EQ(FindSubtitleFormat(0), nullptr);
    EXPECT_STREQ(GetSubtitleFormatName(0), "none");
    EXPECT_STREQ(GetSubtitleFormatName(1000), "unknown");
}

TEST(FormatTable, ReadersThatRejectLateComeAfterThoseThatRejectEarly)
{
    // A braced clock line scans as a frame-numbered cue.
    EXPECT_LT(RowOf(kFormatBracedTimes), RowOf(kFormatFrameNumbers));
    // "00:00:01.00,00:00:03.00" scans as three h:m:s: fields.
    EXPECT_LT(RowOf(kFormatBracketHeaders), RowOf(kFormatColonTimes));
    // The readers that pass over unknown lines and accept on a marker found
    // anywhere come after every line reader.
    for (int32_t late : {kFormatSyncTags, kFormatSectionedScript, kFormatKeyValueScript,
                         kFormatXmlCaption, kFormatTagMarkup}) {
        for (int32_t early : {kFormatNumberedBlocks, kFormatBracedTimes, kFormatBracketHeaders,
                              kFormatFrameNumbers})
            EXPECT_LT(RowOf(early), RowOf(late)) << early << " before " << late;
    }
    // Markup is the most lenient of all.
    EXPECT_EQ(RowOf(kFormatTagMarkup), kSubtitleFormatCount - 1);
}

struct MatrixCase {
    const wchar_t* fixture;
    int32_t formatId;
    TimeUnit timeUnit;
    int cueCount;
    int32_t firstStart; // document units
    int32_t firstEnd;
    const wchar_t* firstText; // as stored (override tags, byte text)
    // What each row's reader does with the file on its own, in table
    // order: 'A' accepts, '-' rejects with no cue, 'B' rejects after
    // adding cues (a broken file of its own format).
    const char* acceptance;
};

const MatrixCase kMatrix[] = {
    {L"subrip.srt", kFormatNumberedBlocks, kTimeUnitMilliseconds, 3, 1000, 3500,
     L"The first cue.", "A----------"},
    {L"braced.txt", kFormatBracedTimes, kTimeUnitMilliseconds, 3, 1000, 3000, L"The first cue.",
     "-A-A-------"},
    {L"subviewer.sub", kFormatBracketHeaders, kTimeUnitMilliseconds, 3, 1000, 3500,
     L"The first cue.", "--A--------"},
    // SubViewer time lines without the header block: the h:m:s: reader
    // takes the first as a cue and then breaks on the text line.
    {L"subviewer_bare.sub", kFormatBracketHeaders, kTimeUnitMilliseconds, 2, 1000, 3500,
     L"The first cue.", "--A--B-----"},
    {L"microdvd.sub", kFormatFrameNumbers, kTimeUnitFrames, 3, 25, 100, L"The first cue.",
     "---A-------"},
    {L"sami.smi", kFormatSyncTags, kTimeUnitMilliseconds, 2, 1000, 3500, L"The first cue.",
     "----A------"},
    // No end times: 1 s plus 50 ms per character.
    {L"tmplayer.txt", kFormatColonTimes, kTimeUnitMilliseconds, 3, 1000, 2700, L"The first cue.",
     "-----A-----"},
    {L"mpl2.txt", kFormatBracketTenths, kTimeUnitMilliseconds, 3, 1000, 3500, L"The first cue.",
     "------A----"},
    {L"script.ass", kFormatSectionedScript, kTimeUnitMilliseconds, 2, 1500, 4200,
     L"The first cue.", "-------A---"},
    {L"keyvalue.xss", kFormatKeyValueScript, kTimeUnitMilliseconds, 2, 1000, 3500,
     L"The first cue.", "--------A--"},
    {L"usf.usf", kFormatXmlCaption, kTimeUnitMilliseconds, 2, 1000, 3500, L"The first cue.",
     "---------A-"},
    {L"markup.rt", kFormatTagMarkup, kTimeUnitMilliseconds, 2, 1000, 3500,
     L"<font color=\"white\" face=\"Arial\">The first cue.", "----------A"},
};

TEST(FormatMatrix, EachSampleCarriesAnExtensionOfItsFormat)
{
    for (const MatrixCase& c : kMatrix) {
        const std::wstring fixture(c.fixture);
        const std::wstring extension = fixture.substr(fixture.rfind(L'.'));
        const SubtitleFormatDescriptor* format = FindSubtitleFormat(c.formatId);
        ASSERT_NE(format, nullptr);
        const bool claimed = std::any_of(std::begin(format->extensions), std::end(format->extensions),
                                         [&](const wchar_t* ext) { return ext && extension == ext; });
        EXPECT_TRUE(claimed) << fixture;
    }
}

TEST(FormatMatrix, EveryReaderOnEveryFormat)
{
    for (const MatrixCase& c : kMatrix) {
        std::string acceptance;
        for (const SubtitleFormatDescriptor& row : g_subtitleFormatTable) {
            CSubtitleTextFile file;
            ASSERT_TRUE(file.Open(MatrixFixture(c.fixture).c_str()));
            CSubtitleDocument document;
            const bool accepted = row.reader(file, document, DEFAULT_CHARSET);
            acceptance += accepted ? 'A' : document.GetCueCount() > 0 ? 'B' : '-';
        }
        EXPECT_EQ(acceptance, c.acceptance) << std::string(c.fixture, c.fixture + wcslen(c.fixture));
    }
}

TEST(FormatMatrix, EveryFormatLoadsAsItselfThroughTheTable)
{
    for (const MatrixCase& c : kMatrix) {
        SCOPED_TRACE(std::string(c.fixture, c.fixture + wcslen(c.fixture)));
        for (bool fromMemory : {false, true}) {
            SCOPED_TRACE(fromMemory ? "from memory" : "from the file");
            CSubtitleDocument document;
            bool loaded;
            if (fromMemory) {
                const std::string bytes = sltest::ReadFileBytes(MatrixFixture(c.fixture));
                ASSERT_FALSE(bytes.empty());
                loaded = LoadFromMemory(document, bytes.data(), bytes.size(), L"memory");
            } else {
                loaded = LoadFile(document, MatrixFixture(c.fixture), DEFAULT_CHARSET, L"");
            }
            ASSERT_TRUE(loaded);
            EXPECT_EQ(document.formatId, c.formatId);
            EXPECT_EQ(document.timeUnit, c.timeUnit);
            ASSERT_EQ(document.GetCueCount(), c.cueCount);
            const CueRecord& first = document.GetCue(0);
            EXPECT_EQ(first.start, c.firstStart);
            EXPECT_EQ(first.end, c.firstEnd);
            EXPECT_EQ(first.text, c.firstText);
        }
    }
}

} // namespace
