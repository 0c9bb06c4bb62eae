// Whether the video in a graph reaches the overlay filter upside down: a few
// old MPEG-4 decoders deliver their frames bottom-up while their output type
// says top-down. The overlay filter inverts the flip of its final copy for
// such graphs.
#pragma once

#include <strmif.h>

#include <cstdint>
#include <string>

namespace sl {

// Reads a module's file version (most significant word pair in the high 32
// bits); 0 when unknown.
using FileVersionReader = uint64_t (*)(const std::wstring& module);

// True when graph holds one of the known decoders at a version that turns
// its frames over. Null graph: false.
bool IsReversedGraph(IFilterGraph* graph, FileVersionReader versionOf);
bool IsReversedGraph(IFilterGraph* graph);

} // namespace sl
