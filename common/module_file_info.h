// Facts about files on disk that the presenters and filters show or use:
// the version of a module and the folder that holds a file.
#pragma once

#include <cstdint>
#include <string>

namespace sl {

// The file version from the version resource's root block: the most
// significant word pair (dwFileVersionMS) in the high 32 bits, the least
// significant in the low 32 bits. 0 when the file has no version resource or
// a call fails.
uint64_t GetFileVersion64(const std::wstring& path);

// Removes the last element of path in place (PathRemoveFileSpecW) and returns
// whether anything was removed.
bool StripFileNameFromPath(std::wstring& path);

} // namespace sl
