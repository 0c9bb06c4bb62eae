// The memory of outline paths (point types and points), kept from one item to
// the next.
//
// A turned line is a new item every frame, whose outline is copied into a new
// path and consumed by its scan conversion; the path of the item before is
// freed at about the same time. The arrays are kept here instead (see
// kept_blocks.h for why heap calls on the preparation threads cost so much),
// empty, and handed to the next path of any thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sl {

// Makes types and points hold at least count entries each: their own memory
// when that is enough, else (when both are empty) the smallest kept pair that
// serves count, else new memory. Throws std::bad_alloc (both are then
// unchanged).
void ReservePathArrays(std::vector<uint8_t>& types, std::vector<POINT>& points, size_t count);

// Keeps the memory of both arrays for ReservePathArrays of any thread, or
// frees it (too small to be worth keeping, or the kept pairs are at their
// budget, which pushes the oldest out). Both are left empty without memory.
// Never throws.
void KeepPathArrays(std::vector<uint8_t>& types, std::vector<POINT>& points) noexcept;

// The bytes of the pairs kept now (for tests).
size_t KeptPathArrayBytes();

} // namespace sl
