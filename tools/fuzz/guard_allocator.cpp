// The arena is one reservation divided into pages. A guarded block takes
// the pages its bytes need plus one more that is never committed; its bytes
// end where that page begins. Per page the arena keeps a state byte, and
// per first page a record of the block (its data address, so that a free
// can tell its own blocks from heap blocks and catch double and stray
// frees). Runs of pages that stay committed after the quarantine wait in
// one list per run length.
#include "tools/fuzz/guard_allocator.h"

#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>

#include "platform/aligned_memory.h"

namespace slfuzz {

namespace {

constexpr uintptr_t kPageBytes = 4096;
// As much as a 32-bit process can usually spare beside Wine, the fonts and
// the heap; smaller reservations are tried when it cannot.
constexpr size_t kArenaBytes = size_t(768) << 20;
constexpr size_t kMinArenaBytes = size_t(64) << 20;
constexpr size_t kMaxArenaPages = kArenaBytes / kPageBytes;
// A block that would need more pages comes from the heap (a frame of a
// huge target is not what the guard is for).
constexpr size_t kMaxGuardedPages = 4096;
// Blocks of up to this many data pages keep their pages committed when
// freed; they are nearly all of the guarded blocks, and a larger one costs
// more to keep than its decommit costs.
constexpr size_t kMaxKeptPages = 32;
// The idle budget split: quarantined blocks (8192 of them, mostly one or two
// pages) and runs waiting for reuse.
constexpr size_t kMaxKeptQuarantinePages = (size_t(64) << 20) / kPageBytes;
constexpr size_t kMaxReadyPages = kMaxIdleCommittedBytes / kPageBytes - kMaxKeptQuarantinePages;
constexpr uint32_t kNoRun = UINT32_MAX;

enum PageState : uint8_t {
    kFree = 0,    // reserved only
    kData = 1,    // a live block's bytes, read-write
    kGuard = 2,   // after a live block, reserved only
    kQuarantined = 3,
    kReady = 4,   // a run out of the quarantine, committed but inaccessible
};

// At a block's (or ready run's) first page.
struct BlockRecord {
    uint32_t pages;     // data pages + guard
    uint32_t nextReady; // the next ready run of the same length, or kNoRun
    uintptr_t data;     // the address handed out
    bool committed;     // quarantined with its data pages still committed
};

struct Arena {
    uint8_t* base = nullptr;
    size_t pages = 0;
    size_t cursor = 0;
    uint8_t state[kMaxArenaPages] = {};
    BlockRecord blocks[kMaxArenaPages] = {};
    uint32_t quarantine[kQuarantineBlocks] = {};
    size_t quarantineHead = 0;
    size_t quarantineCount = 0;
    uint32_t readyRuns[kMaxKeptPages + 2] = {}; // by run length: the first of a list
    size_t keptQuarantinePages = 0;
    size_t readyPages = 0;
    size_t committedPages = 0;
};

Arena g_arena;
SRWLOCK g_arenaLock = SRWLOCK_INIT;
std::atomic<uint32_t> g_guardEvery{0};
std::atomic<uint32_t> g_allocationCount{0};
std::atomic<uint64_t> g_guardedBlocks{0};
std::atomic<uint64_t> g_heapBlocks{0};
std::atomic<uint64_t> g_arenaFullBlocks{0};
std::atomic<uint64_t> g_reusedBlocks{0};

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

uint8_t* PageAddress(size_t page) { return g_arena.base + page * kPageBytes; }

void MarkRun(size_t first, size_t pages, PageState state)
{
    for (size_t i = 0; i < pages; ++i)
        g_arena.state[first + i] = state;
}

bool Protect(size_t first, size_t pages, DWORD protection)
{
    DWORD previous = 0;
    return VirtualProtect(PageAddress(first), pages * kPageBytes, protection, &previous) != 0;
}

void Decommit(size_t first, size_t dataPages)
{
    VirtualFree(PageAddress(first), dataPages * kPageBytes, MEM_DECOMMIT);
    g_arena.committedPages -= dataPages;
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

// A ready run of exactly runPages made writable, or kMaxArenaPages.
size_t TakeReadyRun(size_t runPages)
{
    if (runPages > kMaxKeptPages + 1)
        return kMaxArenaPages;
    uint32_t& head = g_arena.readyRuns[runPages];
    if (head == kNoRun)
        return kMaxArenaPages;
    const size_t first = head;
    head = g_arena.blocks[first].nextReady;
    g_arena.readyPages -= runPages - 1;
    if (!Protect(first, runPages - 1, PAGE_READWRITE)) {
        Decommit(first, runPages - 1);
        MarkRun(first, runPages, kFree);
        return kMaxArenaPages;
    }
    g_reusedBlocks.fetch_add(1, std::memory_order_relaxed);
    return first;
}

// Decommits every ready run, for a block that finds no free run.
void ReleaseReadyRuns()
{
    for (uint32_t& head : g_arena.readyRuns) {
        while (head != kNoRun) {
            const size_t first = head;
            head = g_arena.blocks[first].nextReady;
            const uint32_t pages = g_arena.blocks[first].pages;
            Decommit(first, pages - 1);
            MarkRun(first, pages, kFree);
        }
    }
    g_arena.readyPages = 0;
}

// A fresh run of dataPages committed pages and an uncommitted guard page,
// or kMaxArenaPages.
size_t CommitFreeRun(size_t dataPages)
{
    size_t first = FindFreeRun(dataPages + 1);
    if (first == kMaxArenaPages && g_arena.readyPages != 0) {
        ReleaseReadyRuns();
        first = FindFreeRun(dataPages + 1);
    }
    if (first == kMaxArenaPages || !VirtualAlloc(PageAddress(first), dataPages * kPageBytes, MEM_COMMIT, PAGE_READWRITE))
        return kMaxArenaPages;
    g_arena.committedPages += dataPages;
    g_arena.cursor = first + dataPages + 1;
    return first;
}

void EvictOldestQuarantined()
{
    const uint32_t first = g_arena.quarantine[g_arena.quarantineHead];
    g_arena.quarantineHead = (g_arena.quarantineHead + 1) % kQuarantineBlocks;
    --g_arena.quarantineCount;
    BlockRecord& record = g_arena.blocks[first];
    const uint32_t dataPages = record.pages - 1;
    record.data = 0;
    if (record.committed) {
        g_arena.keptQuarantinePages -= dataPages;
        if (g_arena.readyPages + dataPages <= kMaxReadyPages) {
            record.nextReady = g_arena.readyRuns[record.pages];
            g_arena.readyRuns[record.pages] = first;
            g_arena.readyPages += dataPages;
            MarkRun(first, record.pages, kReady);
            return;
        }
        Decommit(first, dataPages);
    }
    MarkRun(first, record.pages, kFree);
    record.pages = 0;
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
    size_t first = TakeReadyRun(dataPages + 1);
    if (first == kMaxArenaPages)
        first = CommitFreeRun(dataPages);
    if (first == kMaxArenaPages)
        return nullptr;
    MarkRun(first, dataPages, kData);
    g_arena.state[first + dataPages] = kGuard;
    uint8_t* data = PageAddress(first + dataPages) - bytes;
    g_arena.blocks[first] = {static_cast<uint32_t>(dataPages + 1), kNoRun, reinterpret_cast<uintptr_t>(data), false};
    return data;
}

void ReleaseGuarded(void* block)
{
    CArenaHold hold;
    const size_t first = (static_cast<uint8_t*>(block) - g_arena.base) / kPageBytes;
    BlockRecord& record = g_arena.blocks[first];
    if (g_arena.state[first] != kData || record.data != reinterpret_cast<uintptr_t>(block)) {
        const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(block);
        RaiseException(kBadFreeException, EXCEPTION_NONCONTINUABLE, 1, &address);
        return;
    }
    const uint32_t dataPages = record.pages - 1;
    record.committed = dataPages <= kMaxKeptPages &&
                       g_arena.keptQuarantinePages + dataPages <= kMaxKeptQuarantinePages &&
                       Protect(first, dataPages, PAGE_NOACCESS);
    if (record.committed)
        g_arena.keptQuarantinePages += dataPages;
    else
        Decommit(first, dataPages);
    MarkRun(first, record.pages, kQuarantined);
    if (g_arena.quarantineCount == kQuarantineBlocks)
        EvictOldestQuarantined();
    g_arena.quarantine[(g_arena.quarantineHead + g_arena.quarantineCount) % kQuarantineBlocks] =
        static_cast<uint32_t>(first);
    ++g_arena.quarantineCount;
}

void* AllocateAlignedHook(size_t size, size_t alignment) { return GuardAllocate(size, alignment, true); }
void ReleaseAlignedHook(void* block) { GuardRelease(block, true); }

const sl::AlignedMemoryHooks g_alignedHooks = {AllocateAlignedHook, ReleaseAlignedHook};

} // namespace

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

void* GuardAllocate(size_t size, size_t alignment, bool runtimeAligned)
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

void GuardRelease(void* block, bool runtimeAligned)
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

void EnableGuardPages(uint32_t every)
{
    if (every != 0 && !g_arena.base) {
        for (size_t bytes = kArenaBytes; bytes >= kMinArenaBytes && !g_arena.base; bytes /= 2) {
            g_arena.base = static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
            g_arena.pages = g_arena.base ? bytes / kPageBytes : 0;
        }
        for (uint32_t& head : g_arena.readyRuns)
            head = kNoRun;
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
    size_t committedPages = 0;
    {
        CArenaHold hold;
        committedPages = g_arena.committedPages;
    }
    return {g_guardedBlocks.load(), g_heapBlocks.load(), g_arenaFullBlocks.load(), g_reusedBlocks.load(),
            uint64_t(committedPages) * kPageBytes};
}

} // namespace slfuzz
