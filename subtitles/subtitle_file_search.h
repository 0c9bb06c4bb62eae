// The search for the subtitle files that belong to a media file: files in
// a list of folders whose names are the media file's title followed by a
// subtitle extension, either exactly (movie.srt) or with a tag such as a
// language between them (movie.en.srt, movie.en.forced.srt).
//
// Extensions searched: those of the format table's rows, .idx (the DVD
// subtitle index) and .ssf (the definition language). A .sub
// beside an .idx of the same name is the pack file of a DVD subtitle set:
// only the .idx is listed, and the DVD reader finds the pack through it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

// Three passes of patterns, each appended to a folder and the media title
// and handed to FindFirstFileW. Pass 0 takes every match; passes 1 and 2
// only matches without a companion (kSubtitleCompanionSuffix) beside them.
// The extensions come from the format table (format_table.h) and the formats
// outside it; each is searched exactly (".srt") and tagged (".*.srt").
inline constexpr size_t kSubtitleSearchPassCount = 3;
using SubtitleSearchPatterns = std::array<std::vector<std::wstring>, kSubtitleSearchPassCount>;
const SubtitleSearchPatterns& GetSubtitleSearchPatterns();

// A candidate of passes 1 and 2 is left out when the file named like it up
// to its last '.' plus this suffix exists.
inline constexpr wchar_t kSubtitleCompanionSuffix[] = L".idx";

// Media paths containing this are URLs: never searched with wildcards.
inline constexpr wchar_t kUrlMarker[] = L"://";

// Fills result (emptied first) with the full paths, '\'-separated, of the
// subtitle files for mediaPath found in folders, without duplicates (paths
// compared ignoring case; the first spelling found is kept) and sorted with
// CompareFileNamesNoCase.
// Each folder is absolute (it holds a ':' or begins with "//" or "\\") or
// relative to the media file's folder: for c:\v\movie.mkv, "sub" is
// c:\v\sub\ and "." is c:\v\ itself. An empty folders list finds nothing;
// the media file's own folder is searched only when it is listed.
// A folder in which nothing but the probe name (the bare title) begins with
// the title is skipped without searching it.
// A URL media path ("scheme://host/dir/movie.ext") is never searched with
// wildcards: its scheme is replaced by "http" and the list file
// "http://host/dir/movie.subtitles" is read, when CSubtitleTextFile can open
// it, for lines holding "://".
// Throws only std::bad_alloc.
void FindSubtitleFiles(std::wstring mediaPath, const std::vector<std::wstring>& folders,
                       std::vector<std::wstring>& result);

// <0, 0, >0 as a and b compare ignoring case (the whole UTF-16 range the
// system's case tables know, like file names on Windows).
int CompareFileNamesNoCase(std::wstring_view a, std::wstring_view b);

} // namespace sl
