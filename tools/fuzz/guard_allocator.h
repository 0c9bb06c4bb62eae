// The fuzz driver's guard-page allocator. Once switched on, operator new and
// delete and the project's aligned blocks (platform/aligned_memory.h) come
// from one reserved arena: each guarded block ends exactly at an
// inaccessible page, so a read or write past its end faults at the faulting
// instruction, and a freed block's pages stay inaccessible until
// kQuarantineBlocks later frees (a quarantine), so a use after free faults
// too.
//
// Wine's virtual memory calls are slow (a commit and a decommit with the
// page faults between cost about five times two protection changes), so
// small blocks keep their pages committed: a free makes them inaccessible,
// and after the quarantine the run of pages waits, still inaccessible, for
// the next block of its size, which makes it writable again. That is one
// system call per allocation and one per free. Large blocks, and small
// ones beyond the budgets below, are decommitted as before. The guard pages
// themselves are never committed.
//
// Guarding every block is still slower than the heap; the driver can guard
// one block in N instead (the others come from the runtime heap) to keep
// its rate of inputs up. When the arena is full, blocks come from the
// runtime heap until guarded blocks leave the quarantine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slfuzz {

// Guards one allocation in every `every` from now on (1: all, 0: none).
// Call from one thread before the targets run.
void EnableGuardPages(uint32_t every);

// What operator new and delete (guard_operator_new.cpp) and the aligned
// hooks call. A block is guarded or comes from the runtime heap, by the
// share asked for; runtimeAligned picks the heap of a heap block (the
// runtime's aligned heap, or malloc), and a block must be released with
// the same value. GuardAllocate returns null when there is no memory.
void* GuardAllocate(size_t size, size_t alignment, bool runtimeAligned);
void GuardRelease(void* block, bool runtimeAligned);
// The alignment a plain new of size bytes needs.
size_t NaturalAlignment(size_t size);

// Freed guarded blocks stay inaccessible until this many later frees of
// guarded blocks.
inline constexpr size_t kQuarantineBlocks = 8192;
// The most memory that freed guarded blocks keep committed, quarantined or
// waiting for reuse (beside the live blocks' own pages).
inline constexpr size_t kMaxIdleCommittedBytes = size_t(96) << 20;

// The exception code raised for a free of an arena address that is no live
// block (a double free, or a pointer into a block); its first parameter is
// that address.
inline constexpr unsigned long kBadFreeException = 0xE0F2EE00ul;

// What a faulting data address is to the arena.
enum class GuardRegion {
    kOutside,    // not in the arena
    kGuardPage,  // the inaccessible page after a live block: an overrun
    kQuarantine, // the pages of a freed block: a use after free
    kArena,      // elsewhere in the arena (never handed out, or reused)
};
// Safe to call from an exception filter: takes no lock and allocates nothing.
GuardRegion ClassifyAddress(uintptr_t address);
const char* GuardRegionName(GuardRegion region);

struct GuardStatistics {
    uint64_t guardedBlocks;  // handed out from the arena so far
    uint64_t heapBlocks;     // handed out from the runtime heap so far
    uint64_t arenaFullBlocks; // of those, because the arena was full
    uint64_t reusedBlocks;   // guarded blocks that took the pages of an earlier one
    uint64_t committedBytes; // the arena's committed pages now, live or idle
};
GuardStatistics GetGuardStatistics();

} // namespace slfuzz
