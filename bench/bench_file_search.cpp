// The subtitle file search in a folder of 5,000 files, where Wine's
// directory enumeration is slow: 40 wildcard searches per folder plus one
// companion probe per candidate of the later passes.
#include "bench/bench_harness.h"

#include "subtitles/subtitle_file_search.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace sl;

// CREATE_ALWAYS empties a file left by an interrupted run instead of failing. A file that can't be
// created is skipped silently, so the folder may then hold fewer files than the list.
void Touch(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
}

SL_BENCHMARK(FileSearch5000Files)
{
    const std::wstring folder = slbench::ScratchFolder() + L"\\bench_file_search";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<std::wstring> files;
    const wchar_t* const extensions[] = {L".mkv", L".srt", L".en.srt", L".sub", L".idx", L".nfo", L".jpg"};
    // The size is tested only between episodes, so each one gets all seven extensions: 715
    // episodes make 5005 files, and the six movie files below bring the list to 5011.
    for (int i = 0; files.size() < 5000; ++i) {
        for (const wchar_t* ext : extensions)
            files.push_back(folder + L"\\episode" + std::to_wstring(i) + ext);
    }
    for (const wchar_t* ext : {L".srt", L".en.srt", L".fr.ass", L".idx", L".sub", L".es.sub"})
        files.push_back(folder + L"\\movie" + ext);
    for (const std::wstring& f : files)
        Touch(f);

    const std::wstring media = folder + L"\\movie.mkv";
    std::vector<std::wstring> result;
    double ms = slbench::MedianMs(5, [&] { FindSubtitleFiles(media, {L"."}, result); });
    slbench::Report("FindSubtitleFiles, 5000-file folder", ms, "ms");
    // Reported before the next measurement, which passes the same result vector to its own
    // searches.
    slbench::Report("found", static_cast<double>(result.size()), "");

    double missMs = slbench::MedianMs(5, [&] { FindSubtitleFiles(folder + L"\\absent.mkv", {L"."}, result); });
    slbench::Report("FindSubtitleFiles, 5000-file folder, no match (probe only)", missMs, "ms");

    // RemoveDirectoryW removes only an empty folder, so the files have to go first.
    for (const std::wstring& f : files)
        DeleteFileW(f.c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace
