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

// Where AlignedMalloc and AlignedFree get their blocks from. Only test
// tooling (the fuzz driver's guard-page allocator) installs hooks; the DLL
// never does, so it always uses the runtime's aligned heap. allocate gets
// a size and alignment already checked as AlignedMalloc checks them;
// release gets every non-null block, including blocks it did not hand out
// (those it must pass to ReleaseRuntimeAligned).
struct AlignedMemoryHooks {
    void* (*allocate)(size_t size, size_t alignment);
    void (*release)(void* block);
};
// Installs hooks (null restores the runtime heap). Call it before any
// aligned block exists, from one thread; the hooks must outlive every block.
void SetAlignedMemoryHooks(const AlignedMemoryHooks* hooks);
// The runtime's own aligned heap, for hooks that pass blocks on.
void* AllocateRuntimeAligned(size_t size, size_t alignment);
void ReleaseRuntimeAligned(void* block);

} // namespace sl
