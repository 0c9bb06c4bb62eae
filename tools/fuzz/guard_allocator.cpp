// The arena is one reservation divided into pages. A guarded block takes
// the pages its bytes need plus one more that is never committed; its bytes
// end where that page begins. Per page the arena keeps a state byte, and
// per first page the block's data address, so that a free can tell its own
// blocks from heap blocks and catch double and stray frees.
#include "tools/fuzz/guard_allocator.h"

#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/aligned_memory.h"

namespace slfuzz {

namespace {

constexpr uintptr_t kPageBytes = 4096;
// As much as a 32-bit process can usually spare beside Wine, the fonts and
// the heap; smaller reservations are tried when it cannot.
constexpr size_t kArenaBytes = size_t(768) << 20;
constexpr size_t kMinArenaBytes = size_t(64) << 20;
constexpr size_t kMaxArenaPages = kArenaBytes / kPageBytes;
// Freed blocks stay inaccessible until this many later frees.
constexpr size_t kQuarantineBlocks = 8192;
// A block that would need more pages comes from the heap (a frame of a
// huge target is not what the guard is for).
constexpr size_t kMaxGuardedPages = 4096;

enum PageState : uint8_t { kFree = 0, kData = 1, kGuard = 2, kQuarantined = 3 };

struct Arena {
    uint8_t* base = nullptr;
    size_t pages = 0;
    size_t cursor = 0;
    uint8_t state[kMaxArenaPages] = {};
    uint32_t blockPages[kMaxArenaPages] = {}; // at a block's first page: data pages + guard
    uintptr_t blockData[kMaxArenaPages] = {}; // at a block's first page: the address handed out
    uint32_t quarantine[kQuarantineBlocks] = {};
    size_t quarantineHead = 0;
    size_t quarantineCount = 0;
};

Arena g_arena;
SRWLOCK g_arenaLock = SRWLOCK_INIT;
std::atomic<uint32_t> g_guardEvery{0};
std::atomic<uint32_t> g_allocationCount{0};
std::atomic<uint64_t> g_guardedBlocks{0};
std::atomic<uint64_t> g_heapBlocks{0};
std::atomic<uint64_t> g_arenaFullBlocks{0};

class CArenaHold {
public:
    CArenaHold() { AcquireSRWLockExclusive(&g_arenaLock); }
    ~CArenaHold() { ReleaseSRWLockExclusive(&g_arenaLock); }
    CArenaHold(const CArenaHold&) = delete;
    CArenaHold& operator=(const CArenaHold&) = delete;
};

bool InArena(const void* block)
{
    const auto address = reinterpret_cast<uintptr_t>(block);
    const auto base = reinterpret_cast<uintptr_t>(g_arena.base);
    return g_arena.base && address >= base && address - base < g_arena.pages * kPageBytes;
}

bool ShouldGuard()
{
    const uint32_t every = g_guardEvery.load(std::memory_order_relaxed);
    if (every == 0 || !g_arena.base)
        return false;
    return g_allocationCount.fetch_add(1, std::memory_order_relaxed) % every == 0;
}

// The first of count free pages in a row at or after the cursor (wrapping
// once), or kMaxArenaPages.
size_t FindFreeRun(size_t count)
{
    for (int pass = 0; pass < 2; ++pass) {
        size_t page = pass == 0 ? g_arena.cursor : 0;
        const size_t end = pass == 0 ? g_arena.pages : g_arena.cursor + count;
        size_t run = 0;
        for (; page < end && page < g_arena.pages; ++page) {
            run = g_arena.state[page] == kFree ? run + 1 : 0;
            if (run == count)
                return page + 1 - count;
        }
    }
    return kMaxArenaPages;
}

void EvictOldestQuarantined()
{
    const uint32_t first = g_arena.quarantine[g_arena.quarantineHead];
    g_arena.quarantineHead = (g_arena.quarantineHead + 1) % kQuarantineBlocks;
    --g_arena.quarantineCount;
    const uint32_t pages = g_arena.blockPages[first];
    for (uint32_t i = 0; i < pages; ++i)
        g_arena.state[first + i] = kFree;
    g_arena.blockPages[first] = 0;
    g_arena.blockData[first] = 0;
}

// Null when the arena has no room; the caller then uses the heap.
void* AllocateGuarded(size_t size, size_t alignment)
{
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    const size_t bytes = rounded == 0 ? alignment : rounded;
    const size_t dataPages = (bytes + kPageBytes - 1) / kPageBytes;
    if (dataPages > kMaxGuardedPages || alignment > kPageBytes)
        return nullptr;
    CArenaHold hold;
    const size_t first = FindFreeRun(dataPages + 1);
    if (first == kMaxArenaPages)
        return nullptr;
    uint8_t* start = g_arena.base + first * kPageBytes;
    if (!VirtualAlloc(start, dataPages * kPageBytes, MEM_COMMIT, PAGE_READWRITE))
        return nullptr;
    for (size_t i = 0; i < dataPages; ++i)
        g_arena.state[first + i] = kData;
    g_arena.state[first + dataPages] = kGuard;
    g_arena.blockPages[first] = static_cast<uint32_t>(dataPages + 1);
    uint8_t* data = start + dataPages * kPageBytes - bytes;
    g_arena.blockData[first] = reinterpret_cast<uintptr_t>(data);
    g_arena.cursor = first + dataPages + 1;
    return data;
}

void ReleaseGuarded(void* block)
{
    CArenaHold hold;
    const size_t first = (static_cast<uint8_t*>(block) - g_arena.base) / kPageBytes;
    if (g_arena.state[first] != kData || g_arena.blockData[first] != reinterpret_cast<uintptr_t>(block)) {
        const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(block);
        RaiseException(kBadFreeException, EXCEPTION_NONCONTINUABLE, 1, &address);
        return;
    }
    const uint32_t pages = g_arena.blockPages[first];
    VirtualFree(g_arena.base + first * kPageBytes, (pages - 1) * kPageBytes, MEM_DECOMMIT);
    for (uint32_t i = 0; i < pages; ++i)
        g_arena.state[first + i] = kQuarantined;
    if (g_arena.quarantineCount == kQuarantineBlocks)
        EvictOldestQuarantined();
    g_arena.quarantine[(g_arena.quarantineHead + g_arena.quarantineCount) % kQuarantineBlocks] =
        static_cast<uint32_t>(first);
    ++g_arena.quarantineCount;
}

// The alignment a plain new needs: objects are never aligned beyond the
// largest power of two dividing their size, so a block of 12 bytes may end
// right at the guard page; 16 covers every fundamental type.
size_t NaturalAlignment(size_t size)
{
    size_t alignment = 1;
    while (alignment < 16 && (size & alignment) == 0)
        alignment <<= 1;
    return alignment;
}

void* Allocate(size_t size, size_t alignment, bool runtimeAligned)
{
    if (ShouldGuard()) {
        if (void* block = AllocateGuarded(size, alignment)) {
            g_guardedBlocks.fetch_add(1, std::memory_order_relaxed);
            return block;
        }
        g_arenaFullBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
    if (runtimeAligned)
        return sl::AllocateRuntimeAligned(size, alignment);
    return std::malloc(size == 0 ? 1 : size);
}

void Release(void* block, bool runtimeAligned)
{
    if (!block)
        return;
    if (InArena(block))
        ReleaseGuarded(block);
    else if (runtimeAligned)
        sl::ReleaseRuntimeAligned(block);
    else
        std::free(block);
}

void* AllocateAlignedHook(size_t size, size_t alignment) { return Allocate(size, alignment, true); }
void ReleaseAlignedHook(void* block) { Release(block, true); }

const sl::AlignedMemoryHooks g_alignedHooks = {AllocateAlignedHook, ReleaseAlignedHook};

void* NewOrThrow(size_t size, size_t alignment, bool runtimeAligned)
{
    void* block = Allocate(size, alignment, runtimeAligned);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

void EnableGuardPages(uint32_t every)
{
    if (every != 0 && !g_arena.base) {
        for (size_t bytes = kArenaBytes; bytes >= kMinArenaBytes && !g_arena.base; bytes /= 2) {
            g_arena.base = static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
            g_arena.pages = g_arena.base ? bytes / kPageBytes : 0;
        }
    }
    sl::SetAlignedMemoryHooks(&g_alignedHooks);
    g_guardEvery.store(every, std::memory_order_relaxed);
}

GuardRegion ClassifyAddress(uintptr_t address)
{
    if (!InArena(reinterpret_cast<const void*>(address)))
        return GuardRegion::kOutside;
    const size_t page = (address - reinterpret_cast<uintptr_t>(g_arena.base)) / kPageBytes;
    switch (g_arena.state[page]) {
    case kGuard: return GuardRegion::kGuardPage;
    case kQuarantined: return GuardRegion::kQuarantine;
    default: return GuardRegion::kArena;
    }
}

const char* GuardRegionName(GuardRegion region)
{
    switch (region) {
    case GuardRegion::kGuardPage: return "guard page after a live block (overrun)";
    case GuardRegion::kQuarantine: return "freed block (use after free)";
    case GuardRegion::kArena: return "guard arena outside any block";
    default: return "outside the guard arena";
    }
}

GuardStatistics GetGuardStatistics()
{
    return {g_guardedBlocks.load(), g_heapBlocks.load(), g_arenaFullBlocks.load()};
}

} // namespace slfuzz

// The replaceable allocation functions of the fuzz executable only; the
// other forms in the runtime forward to these.
void* operator new(size_t size) { return slfuzz::NewOrThrow(size, slfuzz::NaturalAlignment(size), false); }
void* operator new[](size_t size) { return slfuzz::NewOrThrow(size, slfuzz::NaturalAlignment(size), false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return slfuzz::Allocate(size, slfuzz::NaturalAlignment(size), false);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return slfuzz::Allocate(size, slfuzz::NaturalAlignment(size), false);
}
void operator delete(void* block) noexcept { slfuzz::Release(block, false); }
void operator delete[](void* block) noexcept { slfuzz::Release(block, false); }
void operator delete(void* block, size_t) noexcept { slfuzz::Release(block, false); }
void operator delete[](void* block, size_t) noexcept { slfuzz::Release(block, false); }
void operator delete(void* block, const std::nothrow_t&) noexcept { slfuzz::Release(block, false); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { slfuzz::Release(block, false); }

void* operator new(size_t size, std::align_val_t alignment)
{
    return slfuzz::NewOrThrow(size, static_cast<size_t>(alignment), true);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return slfuzz::NewOrThrow(size, static_cast<size_t>(alignment), true);
}
void operator delete(void* block, std::align_val_t) noexcept { slfuzz::Release(block, true); }
void operator delete[](void* block, std::align_val_t) noexcept { slfuzz::Release(block, true); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { slfuzz::Release(block, true); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { slfuzz::Release(block, true); }
