/*
 * Checks CBitstreamReader in three ways: fixed tables of reads, random reads compared with a
 * simple model, and byte copies mixed with bit reads. All of them rest on the same contract: bits
 * come most significant first, and asking for more than is left sets a flag that stays set. The
 * two kinds of read differ at the end of the data, where ReadBits takes nothing and returns 0
 * while ReadBytes delivers the remainder.
 */
#include "common/bitstream_reader.h"
#include "tests/support/test_seed.h"

#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sl::CBitstreamReader;

// One step of a table case. The steps of a case share a reader, so each expected value depends on
// the bits taken before it.
struct Read {
    int bits;
    uint64_t expected;
    bool exhaustedAfter;
};

// In the "across a byte" case A5 3C gives 0xA for 4 bits, then the low nibble 5 followed by 3C,
// 0x53C, for 12. In the last case the 56-bit read fails with 55 bits left, and the 55-bit read
// after it still succeeds with the flag set.
TEST(BitstreamReader, ReadsMostSignificantBitFirstAndStopsCleanlyAtTheEnd)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::vector<Read> reads;
    } cases[] = {
        {"two bytes", {0xA5, 0x3C}, {{8, 0xA5, false}, {8, 0x3C, false}, {1, 0, true}}},
        {"across a byte", {0xA5, 0x3C}, {{4, 0xA, false}, {12, 0x53C, false}, {1, 0, true}}},
        // A read longer than what is left takes nothing, so the shorter one
        // after it still sees the right bits.
        {"over-long read in the middle", {0xA5}, {{4, 0xA, false}, {8, 0, true}, {4, 0x5, true}, {1, 0, true}}},
        {"single bits", {0x80, 0x01}, {{1, 1, false}, {14, 0, false}, {1, 1, false}, {1, 0, true}}},
        {"zero bits read nothing", {0xFF}, {{0, 0, false}, {8, 0xFF, false}, {0, 0, false}}},
        {"empty data", {}, {{0, 0, false}, {1, 0, true}, {56, 0, true}}},
        {"the widest read", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
         {{56, 0x123456789ABCDEull, false}, {8, 0xF0, false}}},
        {"the widest read off a nibble", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
         {{4, 0x1, false}, {56, 0x23456789ABCDEFull, false}, {4, 0x0, false}, {1, 0, true}}},
        {"the widest read one bit short", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {{1, 1, false}, {56, 0, true}, {55, 0x7FFFFFFFFFFFFFull, true}}},
    };
    for (const auto& c : cases) {
        CBitstreamReader reader(c.data.data(), static_cast<int32_t>(c.data.size()));
        for (size_t i = 0; i < c.reads.size(); ++i) {
            const Read& r = c.reads[i];
            EXPECT_EQ(reader.ReadBits(r.bits), r.expected) << c.what << ", read " << i;
            EXPECT_EQ(reader.IsExhausted(), r.exhaustedAfter) << c.what << ", read " << i;
        }
    }
}

// Random data and random read widths against a bit-at-a-time model.
TEST(BitstreamReader, MatchesABitByBitModel)
{
    uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        // Between 0 and 39 bytes, so empty data can come up as well.
        std::vector<uint8_t> data(random() % 40);
        for (auto& b : data)
            b = static_cast<uint8_t>(random());
        CBitstreamReader reader(data.data(), static_cast<int32_t>(data.size()));
        size_t position = 0, total = data.size() * 8;
        bool exhausted = false;
        for (int i = 0; i < 60; ++i) {
            int n = static_cast<int>(random() % (CBitstreamReader::kMaxReadBits + 1));
            uint64_t expected = 0;
            // A read that does not fit leaves position alone and expects 0, so a later, shorter
            // read can still succeed. The bit at position 10 is in byte 1, shifted down by 7 - 2 =
            // 5.
            if (position + n <= total) {
                for (int k = 0; k < n; ++k, ++position)
                    expected = (expected << 1) | ((data[position / 8] >> (7 - position % 8)) & 1);
            } else {
                exhausted = true;
            }
            // ASSERT ends the test at the first difference, and the printed seed identifies the
            // random sequence that led to it.
            ASSERT_EQ(reader.ReadBits(n), expected) << "seed " << seed << " round " << round << " read " << i;
            ASSERT_EQ(reader.IsExhausted(), exhausted) << "seed " << seed << " round " << round;
        }
    }
}

TEST(BitstreamReader, ReadBytesCopiesWhatIsLeft)
{
    const uint8_t data[] = {1, 2, 3, 4, 5};
    CBitstreamReader reader(data, 5);
    uint8_t out[8] = {};
    EXPECT_EQ(reader.ReadBytes(2, out), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_FALSE(reader.IsExhausted());
    EXPECT_EQ(reader.ReadBits(8), 3u); // bits go on after the bytes
    // Five bytes are asked for and two are left: both are copied, the count says 2, and the
    // shortfall sets the flag.
    EXPECT_EQ(reader.ReadBytes(5, out), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_TRUE(reader.IsExhausted());
    EXPECT_EQ(reader.ReadBytes(3, out), 0);
    EXPECT_EQ(reader.ReadBytes(-1, out), 0);

    // A null pointer counts as empty data whatever length comes with it, and so does a negative
    // length below.
    CBitstreamReader nothing(nullptr, 100);
    EXPECT_EQ(nothing.ReadBits(8), 0u);
    EXPECT_EQ(nothing.ReadBytes(4, out), 0);
    EXPECT_TRUE(nothing.IsExhausted());
    CBitstreamReader negative(data, -3);
    EXPECT_EQ(negative.ReadBits(1), 0u);
    EXPECT_TRUE(negative.IsExhausted());
}

} // namespace
