// The fuzz driver's guard allocator: a guarded block ends against an
// inaccessible page, a freed one stays inaccessible through its quarantine,
// the pages it keeps for reuse fault the same way when handed out again,
// the share of guarded blocks is the one asked for, and idle blocks keep
// no more memory committed than their budget.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/fuzz/guard_allocator.h"

namespace {

using namespace slfuzz;

// A read of the byte faults (the read is made under the system's own
// exception handling).
bool ReadFaults(const void* address) { return IsBadReadPtr(address, 1) != 0; }
bool Writable(void* address, size_t bytes) { return IsBadWritePtr(address, bytes) == 0; }

GuardRegion RegionOf(const void* address) { return ClassifyAddress(reinterpret_cast<uintptr_t>(address)); }

// Guards one block in every `every` while it lives.
class CGuardScope {
public:
    explicit CGuardScope(uint32_t every) { EnableGuardPages(every); }
    ~CGuardScope() { EnableGuardPages(0); }
    CGuardScope(const CGuardScope&) = delete;
    CGuardScope& operator=(const CGuardScope&) = delete;
};

TEST(GuardAllocator, TheByteAfterABlockFaultsAndAFreedBlockFaults)
{
    struct Case {
        size_t size;
        size_t alignment;
    };
    // Within a page, whole pages, just past a page, blocks that keep their
    // pages when freed and blocks that give them back.
    const Case cases[] = {{1, 1},       {12, 4},      {16, 16},      {4095, 1},     {4096, 16},
                          {4097, 1},    {65536, 16},  {100000, 32},  {131072, 64},  {300000, 16}};
    CGuardScope guard(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes aligned to " << c.alignment);
        auto* block = static_cast<uint8_t*>(GuardAllocate(c.size, c.alignment, false));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
        EXPECT_TRUE(Writable(block, c.size));
        std::memset(block, 0x5A, c.size);
        EXPECT_TRUE(ReadFaults(block + c.size));
        EXPECT_EQ(RegionOf(block + c.size), GuardRegion::kGuardPage);
        EXPECT_EQ(RegionOf(block), GuardRegion::kArena);
        GuardRelease(block, false);
        EXPECT_TRUE(ReadFaults(block));
        EXPECT_TRUE(ReadFaults(block + c.size - 1));
        EXPECT_EQ(RegionOf(block), GuardRegion::kQuarantine);
    }
}

TEST(GuardAllocator, AReusedRunFaultsPastItsEndAndAfterItsFreeAsAFreshOne)
{
    CGuardScope guard(1);
    constexpr size_t kSize = 100;
    auto* first = static_cast<uint8_t*>(GuardAllocate(kSize, 4, false));
    ASSERT_NE(first, nullptr);
    GuardRelease(first, false);
    // Blocks of another run length fill the quarantine behind it.
    constexpr size_t kOtherSize = 3 * 4096;
    for (size_t i = 0; i + 1 < kQuarantineBlocks; ++i)
        GuardRelease(GuardAllocate(kOtherSize, 16, false), false);
    EXPECT_TRUE(ReadFaults(first)) << "still quarantined";
    EXPECT_EQ(RegionOf(first), GuardRegion::kQuarantine);
    GuardRelease(GuardAllocate(kOtherSize, 16, false), false);
    EXPECT_TRUE(ReadFaults(first)) << "out of the quarantine, waiting for reuse";
    EXPECT_NE(RegionOf(first), GuardRegion::kQuarantine);

    const uint64_t reusedBefore = GetGuardStatistics().reusedBlocks;
    auto* again = static_cast<uint8_t*>(GuardAllocate(kSize, 4, false));
    ASSERT_EQ(again, first) << "the only waiting run of its length";
    EXPECT_EQ(GetGuardStatistics().reusedBlocks, reusedBefore + 1);
    EXPECT_TRUE(Writable(again, kSize));
    EXPECT_TRUE(ReadFaults(again + kSize));
    EXPECT_EQ(RegionOf(again + kSize), GuardRegion::kGuardPage);
    GuardRelease(again, false);
    EXPECT_TRUE(ReadFaults(again));
    EXPECT_EQ(RegionOf(again), GuardRegion::kQuarantine);
}

TEST(GuardAllocator, GuardsTheShareOfBlocksAskedFor)
{
    for (uint32_t every : {1u, 4u, 16u}) {
        SCOPED_TRACE(testing::Message() << "1 block in " << every);
        CGuardScope guard(every);
        const GuardStatistics before = GetGuardStatistics();
        std::vector<void*> blocks;
        for (uint32_t i = 0; i < 64 * every; ++i)
            blocks.push_back(GuardAllocate(32, 16, false));
        const GuardStatistics after = GetGuardStatistics();
        EXPECT_EQ(after.guardedBlocks - before.guardedBlocks, 64u);
        EXPECT_EQ(after.heapBlocks - before.heapBlocks, 64u * (every - 1));
        size_t guarded = 0;
        for (void* block : blocks) {
            guarded += RegionOf(block) != GuardRegion::kOutside;
            GuardRelease(block, false);
        }
        EXPECT_EQ(guarded, 64u);
    }
}

TEST(GuardAllocator, IdleBlocksKeepNoMoreThanTheirBudgetCommitted)
{
    CGuardScope guard(1);
    // Sizes of many run lengths, so that runs of several lengths wait for
    // reuse, and now and then one too large to keep its pages; few enough
    // pages in all that the arena does not fill (a full arena gives the
    // waiting runs back).
    const size_t sizes[] = {50, 3000, 5000, 9000, 20000, 40000};
    constexpr size_t kLargeEvery = 101;
    constexpr size_t kLargeSize = 300000;
    constexpr size_t kLive = 64;
    std::vector<void*> live(kLive, nullptr);
    for (size_t i = 0; i < 3 * kQuarantineBlocks; ++i) {
        void*& slot = live[i % kLive];
        GuardRelease(slot, false);
        const size_t size = i % kLargeEvery == 0 ? kLargeSize : sizes[i % std::size(sizes)] + i % 97;
        slot = GuardAllocate(size, 1, false);
        ASSERT_NE(slot, nullptr);
    }
    for (void* block : live)
        GuardRelease(block, false);
    const GuardStatistics statistics = GetGuardStatistics();
    EXPECT_GT(statistics.reusedBlocks, 0u);
    EXPECT_EQ(statistics.arenaFullBlocks, 0u);
    EXPECT_LE(statistics.committedBytes, kMaxIdleCommittedBytes);
}

} // namespace
