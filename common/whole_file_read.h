// Reading a whole file into memory at once, for a caller that hands the same
// bytes to more than one reader (one open instead of one per reader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sl {

// Replaces bytes with the content of the file at path, opened for reading
// with read and write sharing (as the subtitle readers open files). False,
// with bytes empty, when the file cannot be opened or read, when path is
// null, or when it holds more than maxBytes bytes. A file that grows while
// it is read counts at the length it has when its end is reached.
// Out of memory is false too.
bool ReadWholeFile(const wchar_t* path, size_t maxBytes, std::vector<uint8_t>& bytes);

} // namespace sl
