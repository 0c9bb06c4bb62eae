// Aligned heap blocks for the resampler's coefficient tables and rows.
#pragma once

#include <cstddef>

namespace sl {

// size bytes whose address is a multiple of alignment (a power of two), or
// null when the block cannot be had or alignment is not a power of two.
// Free with AlignedFree.
void* AlignedMalloc(size_t size, size_t alignment);
// Frees a block from AlignedMalloc; null is ignored.
void AlignedFree(void* block);

} // namespace sl
