#include "subtitles/subtitle_file_search.h"

#include "common/subtitle_text_file.h"
#include "platform/wide_string.h"
#include "subtitles/format_table.h"

#include <windows.h>

#include <algorithm>

namespace sl {

namespace {

// Probe: anything at all beginning with the title. A folder holding only
// the probe name, the bare title (an extension-less file or a sub-folder
// named like the media), has nothing to offer.
constexpr std::wstring_view kProbePattern = L"*";
constexpr std::wstring_view kProbeSuffix = L"";
// A folder that begins with this (a UNC path once '\' became '/') or holds
// a ':' (a drive) is absolute.
constexpr std::wstring_view kAbsolutePathMark = L"//";
// "sub/./" and "./" resolve to plain folders.
constexpr std::wstring_view kFolderCleanupFrom = L"/./";
constexpr std::wstring_view kFolderCleanupTo = L"/";
// URL media paths: the scheme becomes this before the list file is named.
constexpr std::wstring_view kListingPrefix = L"http";
constexpr std::wstring_view kListSuffix = L".subtitles";
constexpr std::wstring_view kListLineSelector = L"://";
// "http://" and at least one more character before the file name.
constexpr size_t kMinListingFolderLength = 7;

// Subtitle files that no text format reads: the DVD subtitle index and the
// definition language.
constexpr const wchar_t* kIndexExtension = kSubtitleCompanionSuffix;
constexpr const wchar_t* kDefinitionExtension = L".ssf";
// A .sub may be the pack file of an index beside it rather than text.
constexpr std::wstring_view kPackExtension = L".sub";
// Between the title and the extension of a tagged name (movie.en.srt).
constexpr std::wstring_view kTagWildcard = L".*";

// The extensions of every row of the format table, each once, in table
// order, then those of the formats outside it.
std::vector<std::wstring> SearchedExtensions()
{
    std::vector<std::wstring> extensions;
    auto add = [&](const wchar_t* extension) {
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            extensions.emplace_back(extension);
    };
    for (const SubtitleFormatDescriptor& format : g_subtitleFormatTable) {
        for (const wchar_t* extension : format.extensions) {
            if (extension)
                add(extension);
        }
    }
    add(kIndexExtension);
    add(kDefinitionExtension);
    return extensions;
}

// Pass 0 holds what is always taken: every exact name but the pack file's,
// the language-tagged index (an index is its own companion, so a later pass
// could never take it) and tagged SubRip, the commonest tagged text file.
// Pass 1 holds the .sub names, which may be pack files of an index. Pass 2
// holds the other tagged text names; its companion test drops a tagged text
// file only when an index with the very same tag sits beside it.
SubtitleSearchPatterns BuildSearchPatterns()
{
    const std::wstring alwaysTagged = FindSubtitleFormat(kFormatNumberedBlocks)->extensions[0];
    SubtitleSearchPatterns passes;
    for (const std::wstring& extension : SearchedExtensions()) {
        const std::wstring tagged = std::wstring(kTagWildcard) + extension;
        if (extension == kPackExtension) {
            passes[1].push_back(extension);
            passes[1].push_back(tagged);
            continue;
        }
        passes[0].push_back(extension);
        const bool taggedAlways = extension == kIndexExtension || extension == alwaysTagged;
        passes[taggedAlways ? 0 : 2].push_back(tagged);
    }
    return passes;
}

class CFindHandle {
public:
    explicit CFindHandle(const std::wstring& pattern) : m_handle(FindFirstFileW(pattern.c_str(), &m_data)) {}
    ~CFindHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            FindClose(m_handle);
    }
    CFindHandle(const CFindHandle&) = delete;
    CFindHandle& operator=(const CFindHandle&) = delete;

    bool Found() const { return m_handle != INVALID_HANDLE_VALUE; }
    const wchar_t* Name() const { return m_data.cFileName; }
    bool Next() { return FindNextFileW(m_handle, &m_data) != FALSE; }

private:
    WIN32_FIND_DATAW m_data = {};
    HANDLE m_handle;
};

bool Exists(const std::wstring& path)
{
    return CFindHandle(path).Found();
}

void ReplaceChar(std::wstring& text, wchar_t from, wchar_t to)
{
    std::replace(text.begin(), text.end(), from, to);
}

// True when anything other than the probe name begins with the title.
bool FolderMayHoldSubtitles(const std::wstring& folder, const std::wstring& title)
{
    CFindHandle find(folder + title + std::wstring(kProbePattern));
    if (!find.Found())
        return false;
    const std::wstring probeName = title + std::wstring(kProbeSuffix);
    do {
        if (CompareFileNamesNoCase(find.Name(), probeName) != 0)
            return true;
    } while (find.Next());
    return false;
}

void SearchFolder(const std::wstring& folder, const std::wstring& title, std::vector<std::wstring>& result)
{
    const SubtitleSearchPatterns& passes = GetSubtitleSearchPatterns();
    for (size_t pass = 0; pass < passes.size(); ++pass) {
        for (const std::wstring& pattern : passes[pass]) {
            CFindHandle find(folder + title + pattern);
            if (!find.Found())
                continue;
            do {
                std::wstring candidate = folder + find.Name();
                if (pass > 0) {
                    size_t dot = candidate.rfind(L'.');
                    if (dot != std::wstring::npos &&
                        Exists(candidate.substr(0, dot) + kSubtitleCompanionSuffix))
                        continue;
                }
                result.push_back(std::move(candidate));
            } while (find.Next());
        }
    }
}

void ReadListFile(const std::wstring& path, std::vector<std::wstring>& result)
{
    CSubtitleTextFile file;
    if (!file.Open(path.c_str()))
        return;
    std::wstring line;
    while (file.ReadLine(line)) {
        if (line.find(kListLineSelector) != std::wstring::npos)
            result.push_back(line);
    }
    file.Close();
}

// Keeps the first spelling of every path and sorts them.
void RemoveDuplicatesAndSort(std::vector<std::wstring>& paths)
{
    auto less = [](const std::wstring& a, const std::wstring& b) { return CompareFileNamesNoCase(a, b) < 0; };
    auto same = [](const std::wstring& a, const std::wstring& b) { return CompareFileNamesNoCase(a, b) == 0; };
    std::stable_sort(paths.begin(), paths.end(), less);
    paths.erase(std::unique(paths.begin(), paths.end(), same), paths.end());
}

} // namespace

const SubtitleSearchPatterns& GetSubtitleSearchPatterns()
{
    static const SubtitleSearchPatterns patterns = BuildSearchPatterns();
    return patterns;
}

int CompareFileNamesNoCase(std::wstring_view a, std::wstring_view b)
{
    return CompareNoCase(a, b);
}

void FindSubtitleFiles(std::wstring path, const std::vector<std::wstring>& folders,
                       std::vector<std::wstring>& result)
{
    result.clear();
    ReplaceChar(path, L'\\', L'/');

    size_t marker = path.find(kUrlMarker);
    bool isUrl = marker != std::wstring::npos;
    bool listing = isUrl && marker > 0;
    if (listing)
        path = std::wstring(kListingPrefix) + path.substr(marker);

    size_t slash = path.rfind(L'/');
    size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    size_t dot = path.rfind(L'.');
    size_t titleEnd = (dot == std::wstring::npos || dot < nameStart) ? nameStart : dot;
    const std::wstring mediaFolder = path.substr(0, nameStart);
    const std::wstring title = path.substr(nameStart, titleEnd - nameStart);

    if (listing) {
        if (nameStart > kMinListingFolderLength)
            ReadListFile(mediaFolder + title + std::wstring(kListSuffix), result);
    } else if (!isUrl) {
        // A URL's '?' and '*' would be wildcards to FindFirstFileW.
        for (std::wstring folder : folders) {
            ReplaceChar(folder, L'\\', L'/');
            // An empty folder is the media folder itself.
            if (!folder.empty() && folder.back() != L'/')
                folder += L'/';
            bool absolute = folder.find(L':') != std::wstring::npos ||
                            folder.compare(0, kAbsolutePathMark.size(), kAbsolutePathMark) == 0;
            if (!absolute)
                folder = mediaFolder + folder;
            ReplaceAll(folder, kFolderCleanupFrom, kFolderCleanupTo);
            ReplaceChar(folder, L'/', L'\\');

            if (FolderMayHoldSubtitles(folder, title))
                SearchFolder(folder, title, result);
        }
    }
    RemoveDuplicatesAndSort(result);
}

} // namespace sl
