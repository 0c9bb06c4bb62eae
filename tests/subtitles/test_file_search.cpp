// The subtitle file search over a real folder tree: exact and tagged names,
// the index beside a pack file, relative and absolute folders, duplicates,
// order, and media paths that are URLs.
#include "subtitles/subtitle_file_search.h"

#include "platform/wide_string.h"
#include "subtitles/format_table.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace sl;
using Paths = std::vector<std::wstring>;

// Files named like subtitles of movie.mkv, in the media folder.
const wchar_t* const kRootTaken[] = {
    L"movie.ass", L"movie.de.idx", L"Movie.EN.forced.srt", L"movie.en.srt", L"movie.es.sub", L"movie.fr.ass",
    L"movie.idx", L"movie.psb", L"movie.rt", L"movie.smi", L"movie.srt", L"movie.ssa", L"movie.ssf",
    L"movie.txt", L"movie.usf", L"movie.xss",
};
// Files that are not: pack files beside their index, other titles, other
// forms of tag, other extensions, the media file itself.
const wchar_t* const kRootLeft[] = {
    L"movie.sub", L"movie.de.sub", L"movie2.srt", L"movie-en.srt", L"other.srt", L"amovie.srt",
    L"movie.nfo", L"movie.mkv", L"movie.srt.bak", L"movie",
};
const wchar_t* const kSubTaken[] = {L"movie.pt.srt", L"movie.srt"};

class FileSearch : public testing::Test {
protected:
    void SetUp() override
    {
        for (const wchar_t* name : kRootTaken)
            m_root.Write(name, "x");
        for (const wchar_t* name : kRootLeft)
            m_root.Write(name, "x");
        for (const wchar_t* folder : {L"sub", L"sub\\deeper", L"probe", L"probe\\movie", L"my.dir"})
            ASSERT_TRUE(CreateDirectoryW(m_root.File(folder).c_str(), nullptr));
        for (const wchar_t* name : kSubTaken)
            m_root.Write(std::wstring(L"sub\\") + name, "x");
        m_root.Write(L"sub\\deeper\\movie.srt", "x");
        m_root.Write(L"sub\\other.srt", "x");
        m_root.Write(L"my.dir\\movie.srt", "x");
    }

    std::wstring Media() const { return m_root.File(L"movie.mkv"); }

    Paths Find(const std::wstring& media, const Paths& folders) const
    {
        Paths result = {L"left over from before"};
        FindSubtitleFiles(media, folders, result);
        return result;
    }

    Paths RootPaths() const
    {
        Paths out;
        for (const wchar_t* name : kRootTaken)
            out.push_back(m_root.File(name));
        return out;
    }

    Paths SubPaths() const
    {
        Paths out;
        for (const wchar_t* name : kSubTaken)
            out.push_back(m_root.File(std::wstring(L"sub\\") + name));
        return out;
    }

    static std::wstring Slashed(std::wstring path)
    {
        std::replace(path.begin(), path.end(), L'\\', L'/');
        return path;
    }

    sltest::CScratchFolder m_root;
};

Paths Concat(Paths a, const Paths& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(FileSearch, Folders)
{
    struct Case {
        const char* what;
        Paths folders;
        Paths expected;
    } cases[] = {
        {"no folders: nothing, not even the media folder", {}, {}},
        {"the media folder", {L"."}, RootPaths()},
        {"a relative folder", {L"sub"}, SubPaths()},
        {"a relative folder with '\\' and clean-up", {L".\\sub\\."}, SubPaths()},
        {"an absolute folder with '/'", {Slashed(m_root.File(L"sub"))}, SubPaths()},
        {"an absolute folder with '\\' and a final separator", {m_root.File(L"sub") + L"\\"}, SubPaths()},
        {"two folders, results in one order", {L"sub", L"."}, Concat(RootPaths(), SubPaths())},
        {"a folder holding only the bare title is skipped", {L"probe"}, {}},
        {"a missing folder", {L"missing"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(Media(), c.folders), c.expected) << c.what;
}

TEST_F(FileSearch, DuplicatesAreRemovedIgnoringCase)
{
    std::wstring upper = ToUpper(m_root.Path());
    Paths folders = {L".", L"", m_root.Path(), upper, Slashed(upper) + L"/", L"sub", L"SUB\\", L"./Sub/"};
    // The first spelling found is the one kept.
    EXPECT_EQ(Find(Media(), folders), Concat(RootPaths(), SubPaths()));
}

TEST_F(FileSearch, ResultIsSortedIgnoringCase)
{
    Paths result = Find(Media(), {L"sub", L"."});
    ASSERT_FALSE(result.empty());
    EXPECT_TRUE(std::is_sorted(result.begin(), result.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareFileNamesNoCase(a, b) < 0;
    }));
    // "Movie.EN.forced.srt" sorts among the lower-case names.
    auto forced = std::find(result.begin(), result.end(), m_root.File(L"Movie.EN.forced.srt"));
    ASSERT_NE(forced, result.end());
    EXPECT_EQ(*(forced - 1), m_root.File(L"movie.de.idx"));
    EXPECT_EQ(*(forced + 1), m_root.File(L"movie.en.srt"));
}

TEST_F(FileSearch, PackFileBesideItsIndex)
{
    Paths result = Find(Media(), {L"."});
    auto has = [&](const wchar_t* name) {
        return std::find(result.begin(), result.end(), m_root.File(name)) != result.end();
    };
    EXPECT_TRUE(has(L"movie.idx"));
    EXPECT_FALSE(has(L"movie.sub"));
    EXPECT_TRUE(has(L"movie.de.idx"));
    EXPECT_FALSE(has(L"movie.de.sub"));
    EXPECT_TRUE(has(L"movie.es.sub")); // a text .sub without an index
    // Once the index goes, its pack file is an ordinary .sub.
    ASSERT_TRUE(DeleteFileW(m_root.File(L"movie.idx").c_str()));
    result = Find(Media(), {L"."});
    EXPECT_TRUE(has(L"movie.sub"));
    EXPECT_FALSE(has(L"movie.idx"));
}

TEST_F(FileSearch, MediaPathForms)
{
    struct Case {
        const char* what;
        std::wstring media;
        Paths expected;
    } cases[] = {
        {"'/' separators", Slashed(Media()), RootPaths()},
        {"a dot in a folder name", m_root.File(L"my.dir\\movie.mkv"), {m_root.File(L"my.dir\\movie.srt")}},
        {"a title with a dot keeps it", m_root.File(L"movie.en.mkv"),
         {m_root.File(L"Movie.EN.forced.srt"), m_root.File(L"movie.en.srt")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.media, {L"."}), c.expected) << c.what;
}

TEST_F(FileSearch, UrlsAreNotSearchedWithWildcards)
{
    // Each names a title whose subtitles lie in the folder given; a URL
    // must not reach FindFirstFileW, where '?' and '*' are wildcards.
    const std::wstring folder = m_root.Path();
    for (const wchar_t* media : {L"http://example.com/movie.mkv", L"http://example.com/m?vie.mkv",
                                 L"http://example.com/mov*.mkv", L"mms://example.com/dir/movie.mkv",
                                 L"://movie.mkv", L"rtsp://example.com/a/b/movie"}) {
        EXPECT_EQ(Find(media, {folder, L".", L"sub"}), Paths()) << testing::PrintToString(std::wstring(media));
    }
}

TEST(FileSearchNames, CompareFileNamesNoCase)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"a.srt", L"A.SRT", 0}, {L"a.srt", L"b.srt", -1}, {L"B.srt", L"a.srt", 1},
        {L"movie.srt", L"movie.srt.bak", -1}, {L"\u00c4.srt", L"\u00e4.SRT", 0}, {L"", L"", 0},
    };
    for (const Case& c : cases) {
        int r = CompareFileNamesNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << testing::PrintToString(std::wstring(c.a)) << " "
                                              << testing::PrintToString(std::wstring(c.b));
    }
}

TEST(FileSearchNames, PatternTable)
{
    // Every extension in both forms, each once; only the pack file's names
    // sit in a pass with the companion test besides the tagged text names.
    const wchar_t* const extensions[] = {L"srt", L"ssa", L"ass", L"smi", L"sub", L"txt",
                                         L"psb", L"idx", L"usf", L"rt",  L"xss", L"ssf"};
    const SubtitleSearchPatterns& passes = GetSubtitleSearchPatterns();
    std::vector<std::wstring> patterns;
    for (const std::vector<std::wstring>& pass : passes)
        patterns.insert(patterns.end(), pass.begin(), pass.end());
    for (const wchar_t* ext : extensions) {
        for (std::wstring form : {std::wstring(L".") + ext, std::wstring(L".*.") + ext})
            EXPECT_EQ(std::count(patterns.begin(), patterns.end(), form), 1) << testing::PrintToString(form);
    }
    EXPECT_EQ(patterns.size(), 24u);
    // Nothing that is its own companion, nor an exact text name, is in a
    // pass with the companion test.
    for (size_t pass = 1; pass < passes.size(); ++pass) {
        for (const std::wstring& p : passes[pass]) {
            EXPECT_FALSE(EndsWithNoCase(p, L".idx")) << testing::PrintToString(p);
            EXPECT_TRUE(p == L".sub" || p.compare(0, 2, L".*") == 0) << testing::PrintToString(p);
        }
    }
    // Every extension a format row claims is searched.
    for (const SubtitleFormatDescriptor& format : g_subtitleFormatTable) {
        for (const wchar_t* ext : format.extensions) {
            if (ext) {
                EXPECT_EQ(std::count(patterns.begin(), patterns.end(), std::wstring(ext)), 1) << format.name;
            }
        }
    }
}

} // namespace
