/*
 * Checks the byte copy primitives against memcpy and then the rectangle copy built on them. The
 * primitives are called directly, each followed by its own fence, and only where the detected
 * processor features allow it. The rectangle copy goes through the global function pointer
 * g_copyBytes, which one test swaps for a recorder to see the calls made and another leaves to the
 * forced feature word. Random data comes from the shared test seed, and the destination is
 * prefilled so that stray writes show up as differences.
 */
#include "platform/copy_primitives.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/aligned_memory.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;

struct Primitive {
    const char* name;
    CopyBytesFunction copy;
    StoreFenceFunction fence; // what must follow it before FPU code runs
    CpuFeatureFlags needs;
};

// Filters on the detected features, not the active ones, so a forced word does not shorten the
// list. The two entries that need nothing are always in it.
std::vector<Primitive> RunnablePrimitives()
{
    const Primitive all[] = {
        {"CopyBytesSse2", CopyBytesSse2, StoreFenceEmmsSfence, kCpuMmx | kCpuIntegerSse | kCpuSse2},
        {"CopyBytesSse", CopyBytesSse, StoreFenceEmmsSfence, kCpuMmx | kCpuIntegerSse},
        {"CopyBytesPlain", CopyBytesPlain, StoreFenceNone, 0},
        {"CopyBytesAligned8", CopyBytesAligned8, StoreFenceNone, 0},
    };
    std::vector<Primitive> runnable;
    // All the needed bits must be present; a primitive that needs three features is dropped when
    // one is missing.
    for (const auto& p : all)
        if ((g_cpuFeaturesDetected & p.needs) == p.needs)
            runnable.push_back(p);
    return runnable;
}

void FillRandom(std::mt19937& random, uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(random());
}

// Lengths that cross every block size of the primitives (8, 64, 128) and a
// few large ones.
std::vector<size_t> Lengths()
{
    // Each length from 0 to 300 covers every remainder for those block sizes; the later values sit
    // on or near larger powers of two.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {383u, 384u, 385u, 511u, 512u, 513u, 1023u, 1024u, 1031u, 4095u, 4096u, 4103u, 65535u, 65536u})
        lengths.push_back(n);
    return lengths;
}

// Every primitive gives the bytes memcpy gives, whatever the alignment of
// either side, and writes nothing outside the destination.
TEST(CopyPrimitives, EachEqualsMemcpyOverAlignmentsAndLengths)
{
    std::mt19937 random(sltest::TestSeed());
    // Guard bytes before and after the destination. 48 is a multiple of 16, so adding it to the
    // aligned base leaves the destination alignment equal to dstOffset.
    constexpr size_t kGuard = 48;
    const std::vector<size_t> lengths = Lengths();
    const size_t maxLength = lengths.back();
    // The extra 64 bytes leave room for the shifted start of up to 31 in the source, and for the
    // 16 bytes compared beyond the span in the junk.
    std::vector<uint8_t> source(maxLength + 64), junk(maxLength + 2 * kGuard + 64);
    FillRandom(random, source.data(), source.size());
    FillRandom(random, junk.data(), junk.size());
    // 16-byte aligned bases, so that the offsets below are the alignments.
    auto* srcBase = static_cast<uint8_t*>(AlignedMalloc(source.size() + 16, 16));
    auto* dstBase = static_cast<uint8_t*>(AlignedMalloc(junk.size() + 16, 16));
    std::vector<uint8_t> expected(junk.size());

    for (const Primitive& p : RunnablePrimitives()) {
        for (size_t length : lengths) {
            // Every alignment pair for short copies; a spread for long ones.
            const size_t step = length <= 300 ? (length % 7 == 0 ? 1 : 5) : 3;
            // Lengths up to 300 that divide by 7 try all 256 alignment pairs. Other short lengths
            // try 4 source by 6 destination offsets, and long ones 6 by 6.
            for (size_t srcOffset = 0; srcOffset < 16; srcOffset += step) {
                for (size_t dstOffset = 0; dstOffset < 16; dstOffset += (step == 1 ? 1 : 3)) {
                    uint8_t* src = srcBase + srcOffset;
                    // The start shifts with the length, so successive lengths do not copy the same
                    // leading bytes.
                    memcpy(src, source.data() + (length & 31), length);
                    size_t span = length + 2 * kGuard;
                    // Both buffers get the same junk before the copy, so comparing them whole also
                    // checks the guards. The 16 bytes beyond the span keep at least 49 guard bytes
                    // after the data at the largest offset, 15.
                    memcpy(dstBase, junk.data(), span + 16);
                    memcpy(expected.data(), junk.data(), span + 16);
                    memcpy(expected.data() + kGuard + dstOffset, src, length);
                    p.copy(dstBase + kGuard + dstOffset, src, length);
                    // Runs before the assertion, since test framework code may use the FPU.
                    p.fence();
                    ASSERT_EQ(memcmp(dstBase, expected.data(), span + 16), 0)
                        << p.name << " length " << length << " src alignment " << srcOffset
                        << " dst alignment " << dstOffset;
                }
            }
        }
    }
    EndSimd();
    AlignedFree(srcBase);
    AlignedFree(dstBase);
}

// No primitive reads or writes a byte past the end of either buffer (the
// page after them faults).
TEST(CopyPrimitives, StayInsideBuffersThatEndAtAPage)
{
    std::mt19937 random(sltest::TestSeed());
    sltest::CGuardedBuffer src(4096), dst(4096);
    for (const Primitive& p : RunnablePrimitives()) {
        for (size_t length : {1u, 7u, 8u, 63u, 64u, 127u, 128u, 129u, 255u, 256u, 1000u, 4096u}) {
            // Both ranges end exactly at the end of their 4096 bytes. With length 7 they start at
            // offset 4089, so an 8-byte access at the start would already touch the next page.
            uint8_t* from = src.Data() + 4096 - length;
            uint8_t* to = dst.Data() + 4096 - length;
            FillRandom(random, from, length);
            p.copy(to, from, length);
            p.fence();
            ASSERT_EQ(memcmp(to, from, length), 0) << p.name << " length " << length;
        }
    }
}

// The FPU path must carry 8-byte patterns that are not ordinary numbers as
// doubles (NaNs, the integer indefinite) unchanged.
TEST(CopyPrimitives, FpuQwordCopyIsExactForEveryBitPattern)
{
    alignas(8) const uint64_t patterns[] = {
        0,
        0x8000000000000000ull, // the integer indefinite, INT64_MIN
        0x7FF0000000000001ull, // a signalling NaN
        0xFFF8000000000000ull, // the default quiet NaN
        0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull,
        0x0000000000000001ull, // a denormal
        0x7FF0000000000000ull, 0x0123456789ABCDEFull,
    };
    constexpr size_t kCount = sizeof(patterns) / sizeof(patterns[0]);
    for (size_t count = 0; count <= kCount; ++count) {
        // One element more than the patterns, so that out[count] exists even when all nine are
        // copied.
        alignas(8) uint64_t out[kCount + 1];
        memset(out, 0x5A, sizeof(out));
        CopyQwordsFpu(out, patterns, count);
        EXPECT_EQ(memcmp(out, patterns, count * 8), 0) << count << " qwords";
        // The element just after the copied ones must still hold the fill value, which shows that
        // the copy stops at count.
        uint64_t untouched;
        memset(&untouched, 0x5A, 8);
        EXPECT_EQ(out[count], untouched) << count << " qwords";
    }
    alignas(8) uint64_t out[kCount];
    CopyBytesAligned8(out, patterns, sizeof(patterns));
    EXPECT_EQ(memcmp(out, patterns, sizeof(patterns)), 0);
}

// One recorded copy, with offsets from the top row of each image; they are negative for rows of a
// bottom-up image.
struct CopyCall {
    ptrdiff_t dstOffset;
    ptrdiff_t srcOffset;
    size_t count;
    bool operator==(const CopyCall&) const = default;
};

std::vector<CopyCall> g_calls;
const uint8_t* g_dstOrigin;
const uint8_t* g_srcOrigin;

// Stands in for the copy primitive and moves no bytes, which is why the test can pass one-byte
// buffers with any pitch and size.
void RecordCopy(void* dst, const void* src, size_t count)
{
    g_calls.push_back({static_cast<const uint8_t*>(dst) - g_dstOrigin,
                       static_cast<const uint8_t*>(src) - g_srcOrigin, count});
}

// Which copies CopyImageRect makes for each pitch combination.
TEST(CopyImageRect, MergesBackToBackRowsAndOtherwiseGoesRowByRow)
{
    // Rows merge only when both pitches equal the row size and run the same way. With pitch -100
    // and 3 rows the lowest address is the last row at -200, so one copy of 300 bytes from there
    // covers them all.
    struct Case {
        const char* what;
        ptrdiff_t dstPitch, srcPitch;
        size_t rowBytes, rows;
        std::vector<CopyCall> calls;
    } cases[] = {
        {"both contiguous: one copy", 100, 100, 100, 3, {{0, 0, 300}}},
        {"both bottom-up contiguous: one copy from the last row", -100, -100, 100, 3, {{-200, -200, 300}}},
        {"only the destination contiguous: rows", 100, 128, 100, 3, {{0, 0, 100}, {100, 128, 100}, {200, 256, 100}}},
        {"only the source contiguous: rows", 104, 100, 100, 2, {{0, 0, 100}, {104, 100, 100}}},
        {"opposite directions: rows", -100, 100, 100, 2, {{0, 0, 100}, {-100, 100, 100}}},
        {"one bottom-up side padded: rows", -100, -104, 100, 2, {{0, 0, 100}, {-100, -104, 100}}},
        {"a single row", 7, 9, 5, 1, {{0, 0, 5}}},
        {"no rows", 100, 100, 100, 0, {}},
        {"empty rows", 100, 100, 0, 4, {}},
    };
    // The pointer is global, so it has to be put back for later tests. The checks in the loop are
    // EXPECT, not ASSERT, so a mismatch still reaches the restore.
    CopyBytesFunction saved = g_copyBytes;
    g_copyBytes = RecordCopy;
    static uint8_t dst[1], src[1];
    g_dstOrigin = dst;
    g_srcOrigin = src;
    for (const auto& c : cases) {
        g_calls.clear();
        CopyImageRect(dst, c.dstPitch, src, c.srcPitch, c.rowBytes, c.rows);
        EXPECT_EQ(g_calls, c.calls) << c.what;
    }
    g_copyBytes = saved;
}

// The whole rectangle copy, on each path the feature word can select.
TEST(CopyImageRect, CopiesTheRectangleOnEveryPath)
{
    std::mt19937 random(sltest::TestSeed());
    struct Case {
        ptrdiff_t dstPitch, srcPitch;
        size_t rowBytes, rows;
    } cases[] = {
        {2880, 2880, 2880, 40}, {-2880, -2880, 2880, 40}, {3000, 2883, 2881, 17},
        {-129, 127, 127, 9},    {128, -128, 127, 33},     {7680, 7680, 7680, 3},
    };
    // Each forced word lasts for one pass of this loop and is undone when the object goes out of
    // scope.
    for (CpuFeatureFlags word : sltest::CopyPathWords()) {
        sltest::CForcedCpuFeatures forced(word);
        for (const auto& c : cases) {
            // The span holds every row at the absolute pitch plus a 32-byte margin at each end.
            size_t dstSpan = static_cast<size_t>(c.dstPitch < 0 ? -c.dstPitch : c.dstPitch) * c.rows + 64;
            size_t srcSpan = static_cast<size_t>(c.srcPitch < 0 ? -c.srcPitch : c.srcPitch) * c.rows + 64;
            std::vector<uint8_t> source(srcSpan), actual(dstSpan), expected(dstSpan);
            FillRandom(random, source.data(), source.size());
            FillRandom(random, actual.data(), actual.size());
            // Copied after the random fill, so row padding and margins are compared as well as the
            // rows.
            expected = actual;
            // Top row at the far end for a negative pitch.
            size_t dstTop = c.dstPitch < 0 ? dstSpan - 32 - c.rowBytes : 32;
            // For pitch -2880 and 40 rows the span is 115264 and the top row starts at 112352; the
            // last row, 39 pitches lower, starts at 32, just past the margin.
            size_t srcTop = c.srcPitch < 0 ? srcSpan - 32 - c.rowBytes : 32;
            for (size_t y = 0; y < c.rows; ++y)
                memcpy(expected.data() + dstTop + c.dstPitch * static_cast<ptrdiff_t>(y),
                       source.data() + srcTop + c.srcPitch * static_cast<ptrdiff_t>(y), c.rowBytes);
            CopyImageRect(actual.data() + dstTop, c.dstPitch, source.data() + srcTop, c.srcPitch, c.rowBytes,
                          c.rows);
            EXPECT_EQ(actual, expected) << "word " << std::hex << forced.Active() << std::dec << " pitches "
                                        << c.dstPitch << "/" << c.srcPitch << " row " << c.rowBytes;
        }
    }
}

} // namespace
