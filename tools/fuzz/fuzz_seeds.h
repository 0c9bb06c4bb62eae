// Seeds of the fuzz targets: the fixture files of the tests, each loaded
// once to learn its format, and the committed finds to replay.
#pragma once

#include <string>
#include <vector>

#include "tools/fuzz/fuzz_targets.h"

namespace slfuzz {

// Files below folder (recursively, except committed finds under "fuzz")
// that may be subtitle files, at most maxBytes each, with their formats.
std::vector<SeedFile> CollectSeedFiles(const std::wstring& folder, size_t maxBytes);

// The files directly in folder, except the ".txt" reports beside finds,
// sorted by name. Empty when the folder does not exist.
std::vector<SeedFile> CollectReplayFiles(const std::wstring& folder);

} // namespace slfuzz
