// Loading a CSubtitleDocument from a subtitle file or a block of memory.
// The loader knows no format: it offers the opened text file to the rows of
// the format table (format_table.h) in turn and finishes the document with
// what the accepting row says (format id, time unit), the file's encoding
// and path, the time segments, the styles of a companion file, the default
// style and a play resolution.
//
// Broken files: a reader that returns false after it added cues has met a
// file of its own format with a line it cannot read; such a file loads as
// nothing and no further row is tried.
//
// Exceptions: out-of-memory from the document (CHResultError(E_OUTOFMEMORY))
// passes through; the files opened here are closed and removed either way.
// Threading: the caller holds the document's owner lock.
#pragma once

#include <cstddef>
#include <string>

namespace sl {

class CSubtitleDocument;
class CSubtitleTextFile;

// Appended to a loaded file's path to name its companion: a sectioned
// script whose styles and settings are added to the document
// ("movie.srt.style" gives styles to the cues of "movie.srt").
inline constexpr wchar_t kCompanionStyleSuffix[] = L".style";

// Prefix of the temporary files of LoadFromMemory (GetTempFileNameW uses
// three characters).
inline constexpr wchar_t kMemoryLoadTempPrefix[] = L"sls";

// The play resolution a loaded document gets when its reader set none: the
// coordinate space of SubStation Alpha scripts without one.
inline constexpr int kDefaultPlayResX = 384;
inline constexpr int kDefaultPlayResY = 288;

// Empties document and loads the file at path into it. charset is the
// charset of the default style and of byte text without a style of its own.
// An empty name is derived from the path (DeriveDocumentName). False (and
// an empty document) when the file cannot be opened, no reader accepts it,
// or its reader meets a broken line.
bool LoadFile(CSubtitleDocument& document, std::wstring path, int charset, std::wstring name);

// LoadFile over the bytes of the file at path, read by the caller (size
// bytes at data, unchanged until it returns): the document is what LoadFile
// gives for a file holding them, path included, so its companion file is
// looked for beside path. data may be null only when size is 0.
bool LoadFileBytes(CSubtitleDocument& document, const void* data, size_t size, std::wstring path, int charset,
                   std::wstring name);

// The second half of LoadFile, over a file already open: the rows are tried
// from the file's current position; on success the document gets name, the
// row's format id and time unit, the file's encoding and path
// (GetFilePath), rebuilt segments, the companion file's styles, a default
// style with charset, valid cue style names and a play resolution
// (kDefaultPlayResX x kDefaultPlayResY when none was set).
bool ParseWithFormatReaders(CSubtitleDocument& document, CSubtitleTextFile& file, int charset,
                            std::wstring name);

// Writes size bytes at data to a new temporary file and loads that with
// charset 1 and name. The temporary file is removed whatever the outcome.
// False when no temporary file can be made or written in full, or when the
// load fails. data may be null only when size is 0.
bool LoadFromMemory(CSubtitleDocument& document, const void* data, size_t size, std::wstring name);

// The display name of the subtitle file at path ('\' or '/' separated): its
// file name without the extension; when what remains holds a '.' and at
// least two characters follow the last one, only those (a language tag:
// "d:/a/b.en.txt" gives "en", "d:/a/b.x.txt" gives "b.x"). Dots in folder
// names play no part; a file name without '.' is kept whole.
std::wstring DeriveDocumentName(std::wstring path);

} // namespace sl
