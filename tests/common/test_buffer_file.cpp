// CBufferFile: the memory file's growth, positions and direct buffers, and
// the guarantee that nothing outside the block is ever read or written.
#include "common/buffer_file.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace sl;

constexpr uint32_t kGuardBytes = 64;
constexpr uint8_t kGuardFill = 0xCD;

// A memory file whose block is followed by guard bytes, and whose growth
// fails above a chosen size: through the block operations, as a derived
// memory provider would supply them.
class CGuardedBufferFile : public CBufferFile {
public:
    CGuardedBufferFile(uint32_t growStep, uint32_t limit) : CBufferFile(growStep), m_limit(limit) {}
    ~CGuardedBufferFile() override { Close(); }

    uint8_t* AllocBlock(uint32_t size) override { return ReallocBlock(nullptr, size); }
    uint8_t* ReallocBlock(uint8_t* block, uint32_t size) override
    {
        m_requests.push_back(size);
        if (size > m_limit)
            return nullptr;
        auto* grown = static_cast<uint8_t*>(realloc(block, size + kGuardBytes));
        if (grown)
            memset(grown + size, kGuardFill, kGuardBytes);
        return grown;
    }
    void FreeBlock(uint8_t* block) override { free(block); }

    bool GuardIntact() const
    {
        if (!Block())
            return true;
        for (uint32_t i = 0; i < kGuardBytes; ++i)
            if (Block()[AllocatedSize() + i] != kGuardFill)
                return false;
        return true;
    }

    std::vector<uint32_t> m_requests;

private:
    uint32_t m_limit;
};

std::string ReadAll(CBufferFile& file)
{
    file.Seek(0, kSeekBegin);
    std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
    EXPECT_EQ(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    return bytes;
}

TEST(BufferFile, GrowsInWholeStepsAndSeeksWithoutChangingTheLength)
{
    CBufferFile file(0x100000);
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    EXPECT_EQ(file.AllocatedSize(), 0x100000u);
    EXPECT_EQ(file.GetLength(), 10);
    EXPECT_EQ(file.GetPosition(), 10);

    EXPECT_EQ(file.Seek(0x200000, kSeekBegin), 0x200000);
    EXPECT_EQ(file.AllocatedSize(), 0x200000u);
    EXPECT_EQ(file.GetLength(), 10);
    char byte;
    EXPECT_EQ(file.Read(&byte, 1), 0u);

    EXPECT_EQ(file.Seek(-4, kSeekEnd), 6);
    char tail[8] = {};
    EXPECT_EQ(file.Read(tail, sizeof tail), 4u);
    EXPECT_STREQ(tail, "6789");
}

TEST(BufferFile, SeekTable)
{
    struct Case {
        int64_t offset;
        int origin;
        int64_t result;   // returned
        int64_t position; // afterwards
    };
    // From position 4 in a 10-byte file whose block holds 16 bytes.
    const Case cases[] = {
        {3, kSeekBegin, 3, 3},
        {2, kSeekCurrent, 6, 6},
        {-4, kSeekCurrent, 0, 0},
        {-5, kSeekCurrent, -1, 4},          // below 0: nothing changes
        {0, kSeekEnd, 10, 10},
        {-10, kSeekEnd, 0, 0},
        {1, kSeekEnd, -1, 4},               // past the end from the end
        {7, 9, 4, 4},                       // unknown origin: the position
        {16, kSeekBegin, 16, 16},           // the whole block, no growth
        {0x100000000LL, kSeekBegin, -1, 4}, // past 4 GiB
        {INT64_MAX, kSeekCurrent, -1, 4},
    };
    for (const Case& c : cases) {
        CGuardedBufferFile file(16, 16); // cannot grow past 16 bytes
        file.Write("0123456789", 10);
        file.Seek(4, kSeekBegin);
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        EXPECT_EQ(file.GetPosition(), c.position) << c.offset << " " << c.origin;
        EXPECT_EQ(file.GetLength(), 10);
    }
}

TEST(BufferFile, AFailedGrowthNeverReachesPastTheBlock)
{
    CGuardedBufferFile file(16, 32); // steps of 16, at most 32 bytes
    std::string forty(40, 'x');
    EXPECT_EQ(file.Write(forty.data(), 20), 20u);
    EXPECT_EQ(file.AllocatedSize(), 32u);
    // The block cannot grow to 60: only what fits is written, and the
    // caller is told.
    EXPECT_EQ(file.Write(forty.data(), 40), 12u);
    EXPECT_EQ(file.AllocatedSize(), 32u);
    EXPECT_EQ(file.GetLength(), 32);
    EXPECT_TRUE(file.GuardIntact());
    EXPECT_EQ(file.Write("y", 1), 0u);
    EXPECT_TRUE(file.GuardIntact());

    // A seek or a length the block cannot hold fails and changes nothing.
    EXPECT_EQ(file.Seek(33, kSeekBegin), -1);
    EXPECT_EQ(file.GetPosition(), 32);
    EXPECT_FALSE(file.SetLength(48));
    EXPECT_EQ(file.GetLength(), 32);

    // Committing more than was handed out counts only the block.
    file.Seek(30, kSeekBegin);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferWrite, 100, &begin, &end), 2u);
    EXPECT_EQ(end - begin, 2);
    memset(begin, 'z', end - begin);
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferCommit, 100, nullptr, nullptr), 0u);
    EXPECT_EQ(file.GetPosition(), 32);
    EXPECT_EQ(file.GetLength(), 32);
    EXPECT_TRUE(file.GuardIntact());

    // A file whose grow step is 0 has no block and takes nothing.
    CGuardedBufferFile fixed(0, 1024);
    EXPECT_EQ(fixed.Write("abc", 3), 0u);
    EXPECT_EQ(fixed.GetLength(), 0);
    EXPECT_EQ(fixed.GetDirectBuffer(DirectBufferCanGrow, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferCanGrow, 0, nullptr, nullptr), 1u);
}

TEST(BufferFile, CapacityArithmeticDoesNotWrapNear4GiB)
{
    CGuardedBufferFile file(0x100000, 0x1000);
    EXPECT_FALSE(file.EnsureCapacity(0x100000000ULL));
    EXPECT_TRUE(file.m_requests.empty()); // refused before asking for memory
    EXPECT_FALSE(file.EnsureCapacity(0xFFFFFFF0u));
    ASSERT_EQ(file.m_requests.size(), 1u);
    EXPECT_EQ(file.m_requests[0], 0xFFFFFFFFu); // the last step is cut, not wrapped
    EXPECT_EQ(file.AllocatedSize(), 0u);        // unchanged after the failure
    EXPECT_EQ(file.Seek(0xFFFFFFFFLL + 1, kSeekBegin), -1);
    EXPECT_FALSE(file.SetLength(0x100000000LL));
}

TEST(BufferFile, BytesNobodyWroteReadAsZero)
{
    CGuardedBufferFile file(64, 1024);
    file.Write("hello world", 11);
    EXPECT_TRUE(file.SetLength(2));
    EXPECT_EQ(file.GetPosition(), 2); // pulled back to the new length
    EXPECT_TRUE(file.SetLength(5));
    EXPECT_EQ(ReadAll(file), std::string("he\0\0\0", 5));

    // A write after seeking past the end leaves a zero-filled gap, also
    // where the block held older bytes.
    EXPECT_TRUE(file.SetLength(1));
    file.Seek(6, kSeekBegin);
    file.Write("x", 1);
    EXPECT_EQ(ReadAll(file), std::string("h\0\0\0\0\0x", 7));

    // The same for bytes committed through the direct buffer.
    file.Seek(10, kSeekBegin);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    ASSERT_EQ(file.GetDirectBuffer(DirectBufferWrite, 2, &begin, &end), 2u);
    memcpy(begin, "yz", 2);
    file.GetDirectBuffer(DirectBufferCommit, 2, nullptr, nullptr);
    EXPECT_EQ(ReadAll(file), std::string("h\0\0\0\0\0x\0\0\0yz", 12));
    EXPECT_TRUE(file.GuardIntact());
}

TEST(BufferFile, DirectReadStopsAtTheLogicalSize)
{
    CBufferFile file(0x1000);
    file.Write("abcdef", 6);
    file.Seek(2, kSeekBegin);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // "Everything" is everything written, not the whole block.
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferRead, 0xFFFFFFFFu, &begin, &end), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(begin), end - begin), "cdef");
    EXPECT_EQ(file.GetPosition(), 6);
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferRead, 10, &begin, &end), 0u);
    EXPECT_EQ(begin, end);

    file.Seek(100, kSeekBegin); // past the size, inside the block
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferRead, 10, &begin, &end), 0u);
    EXPECT_EQ(file.GetPosition(), 100);

    file.Seek(1, kSeekBegin);
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferRead, 2, &begin, &end), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(begin), 2), "bc");
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferRead, 2, nullptr, &end), 0u);
    EXPECT_EQ(file.GetDirectBuffer(99, 2, &begin, &end), 2u); // unknown requests read
    EXPECT_EQ(std::string(reinterpret_cast<char*>(begin), 2), "de");

    // The write request grows the block and leaves the position alone.
    file.Seek(0, kSeekEnd);
    EXPECT_EQ(file.GetDirectBuffer(DirectBufferWrite, 0x1800, &begin, &end), 0x1800u);
    EXPECT_EQ(file.AllocatedSize(), 0x2000u);
    EXPECT_EQ(file.GetPosition(), 6);
}

TEST(BufferFile, CloseReleasesEverything)
{
    CBufferFile file(0x100);
    file.Write("abc", 3);
    EXPECT_EQ(file.Clone(), nullptr);
    EXPECT_TRUE(file.LockRegion(0, 3));
    EXPECT_TRUE(file.Flush());
    file.Close();
    EXPECT_EQ(file.Block(), nullptr);
    EXPECT_EQ(file.GetLength(), 0);
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(file.GrowStep(), 0u);
    EXPECT_EQ(file.Write("abc", 3), 0u); // a closed memory file cannot grow
}

} // namespace
