// The fuzz executable's replaceable allocation functions: every operator
// new and delete goes through the guard allocator, which guards the share
// of blocks the driver asks for and passes the rest to the runtime heap.
// The other forms in the runtime forward to these.
#include <cstddef>
#include <new>

#include "tools/fuzz/guard_allocator.h"

namespace {

void* NewOrThrow(size_t size, size_t alignment, bool runtimeAligned)
{
    void* block = slfuzz::GuardAllocate(size, alignment, runtimeAligned);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

void* operator new(size_t size) { return NewOrThrow(size, slfuzz::NaturalAlignment(size), false); }
void* operator new[](size_t size) { return NewOrThrow(size, slfuzz::NaturalAlignment(size), false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return slfuzz::GuardAllocate(size, slfuzz::NaturalAlignment(size), false);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return slfuzz::GuardAllocate(size, slfuzz::NaturalAlignment(size), false);
}
void operator delete(void* block) noexcept { slfuzz::GuardRelease(block, false); }
void operator delete[](void* block) noexcept { slfuzz::GuardRelease(block, false); }
void operator delete(void* block, size_t) noexcept { slfuzz::GuardRelease(block, false); }
void operator delete[](void* block, size_t) noexcept { slfuzz::GuardRelease(block, false); }
void operator delete(void* block, const std::nothrow_t&) noexcept { slfuzz::GuardRelease(block, false); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { slfuzz::GuardRelease(block, false); }

void* operator new(size_t size, std::align_val_t alignment)
{
    return NewOrThrow(size, static_cast<size_t>(alignment), true);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewOrThrow(size, static_cast<size_t>(alignment), true);
}
void operator delete(void* block, std::align_val_t) noexcept { slfuzz::GuardRelease(block, true); }
void operator delete[](void* block, std::align_val_t) noexcept { slfuzz::GuardRelease(block, true); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { slfuzz::GuardRelease(block, true); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { slfuzz::GuardRelease(block, true); }
