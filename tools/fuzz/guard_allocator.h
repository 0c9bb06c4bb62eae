// The fuzz driver's guard-page allocator. Once switched on, operator new and
// delete and the project's aligned blocks (platform/aligned_memory.h) come
// from one reserved arena: each guarded block ends exactly at an
// inaccessible page, so a read or write past its end faults at the faulting
// instruction, and a freed block's pages are decommitted and stay reserved
// for a while (a quarantine), so a use after free faults too.
//
// Guarding every block costs two system calls per allocation; the driver
// can guard one block in N instead (the others come from the runtime heap)
// to keep its rate of inputs up. When the arena is full, blocks come from
// the runtime heap until guarded blocks leave the quarantine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slfuzz {

// Guards one allocation in every `every` from now on (1: all, 0: none).
// Call from one thread before the targets run.
void EnableGuardPages(uint32_t every);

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
};
GuardStatistics GetGuardStatistics();

} // namespace slfuzz
