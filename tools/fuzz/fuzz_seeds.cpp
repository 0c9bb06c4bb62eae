/*
 * Walks a folder, reads its files into memory and hands them over as inputs for a fuzz run or a
 * replay. For seeds, CollectInto descends into subfolders, drops files by extension or size and
 * loads the rest once to note the format each is recognised as. For a replay the same walk stays
 * in one folder and loads nothing. Files that can't be read are left out without an error. Both
 * results are sorted by path, since the order in which the file system lists entries is not fixed.
 */
#include "tools/fuzz/fuzz_seeds.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "subtitles/document_loader.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"

namespace slfuzz {

namespace {

// Fixture files that are pictures, references or scripts of the tests, not
// subtitle files.
constexpr const wchar_t* kSkippedExtensions[] = {L".png", L".pbm", L".json", L".tsv", L".md",
                                                 L".sh",  L".py",  L".ttf",  L".txt.json"};

bool HasSkippedExtension(const std::wstring& name)
{
    std::wstring lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    for (const wchar_t* extension : kSkippedExtensions) {
        const std::wstring_view e(extension);
        // The size test comes first so that the subtraction can't wrap for a name shorter than the
        // extension. Case is ignored: "A.PNG" ends in ".png".
        if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

bool ReadWholeFile(const std::wstring& path, size_t maxBytes, FuzzInput& out)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) <= maxBytes;
    if (ok) {
        out.assign(static_cast<size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        // An empty file is a success without a read; a read that comes up short is a failure.
        ok = out.empty() || (ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &read, nullptr) &&
                             read == out.size());
    }
    CloseHandle(file);
    return ok;
}

template <class Visit>
void ForEachEntry(const std::wstring& folder, Visit&& visit)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = entry.cFileName;
        // Following these two entries would make CollectInto recurse without end.
        if (name != L"." && name != L"..")
            visit(name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

void CollectInto(const std::wstring& folder, size_t maxBytes, std::vector<SeedFile>& out)
{
    ForEachEntry(folder, [&](const std::wstring& name, bool isFolder) {
        const std::wstring path = folder + L"\\" + name;
        if (isFolder) {
            // Applies at every depth and is case-sensitive.
            if (name != L"fuzz")
                CollectInto(path, maxBytes, out);
            return;
        }
        SeedFile seed{path, {}, 0};
        if (HasSkippedExtension(name) || !ReadWholeFile(path, maxBytes, seed.bytes))
            return;
        sl::CSubtitleDocument document;
        // A file that doesn't load is still kept, with format 0, because some targets pick their
        // seeds by path instead.
        if (sl::LoadFile(document, path, sl::kDefaultCharset, L""))
            seed.formatId = document.formatId;
        out.push_back(std::move(seed));
    });
}

} // namespace

std::vector<SeedFile> CollectSeedFiles(const std::wstring& folder, size_t maxBytes)
{
    std::vector<SeedFile> out;
    CollectInto(folder, maxBytes, out);
    std::sort(out.begin(), out.end(), [](const SeedFile& a, const SeedFile& b) { return a.path < b.path; });
    return out;
}

std::vector<SeedFile> CollectReplayFiles(const std::wstring& folder)
{
    std::vector<SeedFile> out;
    ForEachEntry(folder, [&](const std::wstring& name, bool isFolder) {
        SeedFile file{folder + L"\\" + name, {}, 0};
        // Keeps "crash-811c9dc5" and skips "crash-811c9dc5.txt". SIZE_MAX means that a replay sets
        // no size limit of its own.
        if (!isFolder && !(name.size() > 4 && name.compare(name.size() - 4, 4, L".txt") == 0) &&
            ReadWholeFile(file.path, SIZE_MAX, file.bytes))
            out.push_back(std::move(file));
    });
    std::sort(out.begin(), out.end(), [](const SeedFile& a, const SeedFile& b) { return a.path < b.path; });
    return out;
}

} // namespace slfuzz
