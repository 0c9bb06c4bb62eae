/*
 * Fills small buffers that hold a known byte and compares the bytes around the target too, so an
 * overrun fails as surely as a wrong value. FillDwords is run once per path by switching the
 * global g_simdFlags, which is put back afterwards, and the two paths are also called directly.
 * SSE2 code runs only where the CPU reports it. AlignedMalloc supplies the buffer of the first
 * test and is itself tested last.
 */
#include "platform/fill_primitives.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/aligned_memory.h"
#include "platform/simd_flags.h"
#include "tests/support/forced_cpu_features.h"

namespace {

using namespace sl;

// FillDwords with the SSE2 path and with the plain one: every byte count and
// destination alignment, the whole buffer compared (a remainder of 1 to 3
// bytes and everything around stays).
TEST(FillDwords, BothPathsWriteExactlyTheWholeWords)
{
    const uint32_t value = 0x44332211;
    std::vector<uint8_t> flags = {0};
    if (g_cpuFeaturesDetected & kCpuSse2)
        flags.push_back(kSimdSse2);
    uint8_t saved = g_simdFlags;
    // The aligned base leaves the alignment to offset alone, and 0 to 19 covers all 16 cases. The
    // furthest write ends at 16 + 19 + 88 = 123, well inside the block.
    auto* base = static_cast<uint8_t*>(AlignedMalloc(256, 16));
    for (uint8_t f : flags) {
        g_simdFlags = f;
        for (size_t offset = 0; offset < 20; ++offset) {
            for (size_t count = 0; count <= 90; ++count) {
                memset(base, 0xEE, 256);
                std::vector<uint8_t> expected(base, base + 256);
                // The count is rounded down to whole words, so 10 gives 8 bytes. The shift lays
                // the value out lowest byte first: 11 22 33 44.
                for (size_t i = 0; i < count / 4 * 4; ++i)
                    expected[16 + offset + i] = static_cast<uint8_t>(value >> (8 * (i % 4)));
                FillDwords(base + 16 + offset, value, count);
                ASSERT_EQ(memcmp(base, expected.data(), 256), 0)
                    << "simd flags " << int(f) << " offset " << offset << " count " << count;
            }
        }
    }
    g_simdFlags = saved;
    AlignedFree(base);
}

// Calls the paths by name, so g_simdFlags plays no part. Ten bytes hold two words, and bytes 8 and
// 9 must stay as untouched as 10 and 11, which lie past the count.
TEST(FillDwords, ACountOfTenLeavesTheLastTwoBytes)
{
    uint8_t buffer[12];
    memset(buffer, 0xAB, sizeof(buffer));
    FillDwordsPlain(buffer, 0x01020304, 10);
    const uint8_t expected[12] = {4, 3, 2, 1, 4, 3, 2, 1, 0xAB, 0xAB, 0xAB, 0xAB};
    EXPECT_EQ(memcmp(buffer, expected, 12), 0);
    if (g_cpuFeaturesDetected & kCpuSse2) {
        memset(buffer, 0xAB, sizeof(buffer));
        FillDwordsSse2(buffer, 0x01020304, 10);
        EXPECT_EQ(memcmp(buffer, expected, 12), 0);
    }
}

TEST(FillPrimitives, FillOnlyWhatTheyAreAskedTo)
{
    uint8_t b[40];
    memset(b, 0xEE, sizeof(b));
    FillBytes(b + 1, 0x5A, 5);
    EXPECT_EQ(b[0], 0xEE);
    EXPECT_EQ(b[1], 0x5A);
    EXPECT_EQ(b[5], 0x5A);
    EXPECT_EQ(b[6], 0xEE);

    memset(b, 0xEE, sizeof(b));
    // The count is in words here: three of them take b[3] to b[14], which makes b[2] and b[15] the
    // guards.
    FillUint32(b + 3, 0xA1B2C3D4, 3); // unaligned
    const uint8_t word[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(memcmp(b + 3 + 4 * i, word, 4), 0);
    EXPECT_EQ(b[2], 0xEE);
    EXPECT_EQ(b[15], 0xEE);

    memset(b, 0xEE, sizeof(b));
    uint8_t pattern[16];
    // Gives 0x00, 0x11 up to 0xFF, a different byte at each position, so a shifted copy shows.
    for (int i = 0; i < 16; ++i)
        pattern[i] = static_cast<uint8_t>(i * 17);
    // The count is in blocks of 16 bytes: two fill b[1] to b[32].
    FillBlocks16(b + 1, pattern, 2);
    EXPECT_EQ(memcmp(b + 1, pattern, 16), 0);
    EXPECT_EQ(memcmp(b + 17, pattern, 16), 0);
    EXPECT_EQ(b[0], 0xEE);
    EXPECT_EQ(b[33], 0xEE);
    // The pattern may be the start of the destination itself.
    FillBlocks16(b + 1, b + 1, 2);
    EXPECT_EQ(memcmp(b + 17, pattern, 16), 0);
}

TEST(FillPrimitives, FillPlaneWritesRowBytesOfEachRow)
{
    // Covers padding between rows, rows that go down in memory, rows without a gap, and a zero
    // width or height, which must write nothing.
    struct Case {
        ptrdiff_t pitch;
        size_t rowBytes, rows;
    } cases[] = {{8, 5, 3}, {-8, 5, 3}, {5, 5, 4}, {8, 0, 3}, {8, 5, 0}, {3, 1, 1}};
    for (const auto& c : cases) {
        uint8_t plane[64];
        memset(plane, 0, sizeof(plane));
        // With pitch -8 the rows start at 40, 32 and 24, with pitch 8 at 8, 16 and 24, so both
        // stay inside the 64 bytes with room around them.
        uint8_t* first = plane + (c.pitch < 0 ? 40 : 8);
        uint8_t expected[64];
        memset(expected, 0, sizeof(expected));
        for (size_t y = 0; y < c.rows; ++y)
            memset(expected + (first - plane) + c.pitch * static_cast<ptrdiff_t>(y), 0x77, c.rowBytes);
        FillPlane(first, c.pitch, 0x77, c.rowBytes, c.rows);
        EXPECT_EQ(memcmp(plane, expected, sizeof(plane)), 0)
            << "pitch " << c.pitch << " row " << c.rowBytes << " rows " << c.rows;
    }
}

TEST(AlignedMemory, GivesAlignedBlocksAndRefusesOddAlignments)
{
    for (size_t alignment = 1; alignment <= 4096; alignment *= 2) {
        void* block = AlignedMalloc(100, alignment);
        ASSERT_NE(block, nullptr) << alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        memset(block, 1, 100);
        AlignedFree(block);
    }
    // Zero and 24 are not powers of two; 24 shows that being a multiple of 8 is not enough.
    EXPECT_EQ(AlignedMalloc(100, 0), nullptr);
    EXPECT_EQ(AlignedMalloc(100, 24), nullptr);
    // Adding the alignment to this size would wrap round to 7, so the request must fail and not
    // return a tiny block.
    EXPECT_EQ(AlignedMalloc(SIZE_MAX - 8, 16), nullptr);
    AlignedFree(nullptr);
}

} // namespace
