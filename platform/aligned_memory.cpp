#include "platform/aligned_memory.h"

#include <malloc.h>

#include <cstdint>

namespace sl {

namespace {

const AlignedMemoryHooks* g_alignedMemoryHooks = nullptr;

} // namespace

void* AlignedMalloc(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    // The runtime adds the alignment and a pointer to the size without an
    // overflow check (a huge size wraps into a small block): refuse those.
    if (size > SIZE_MAX - alignment - 2 * sizeof(void*))
        return nullptr;
    if (g_alignedMemoryHooks)
        return g_alignedMemoryHooks->allocate(size, alignment);
    return _aligned_malloc(size, alignment);
}

void AlignedFree(void* block)
{
    if (!block)
        return;
    if (g_alignedMemoryHooks)
        g_alignedMemoryHooks->release(block);
    else
        _aligned_free(block);
}

void SetAlignedMemoryHooks(const AlignedMemoryHooks* hooks) { g_alignedMemoryHooks = hooks; }

void* AllocateRuntimeAligned(size_t size, size_t alignment) { return _aligned_malloc(size, alignment); }

void ReleaseRuntimeAligned(void* block) { _aligned_free(block); }

} // namespace sl
