// CKerningTable against the map of pairs it replaced (a later duplicate
// overwrites an earlier one): small cases with duplicates, characters above
// 0x8000 and absent pairs, and random pair lists with many repeats.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/kerned_font.h"
#include "tests/support/test_seed.h"

namespace {

// The former store: one map entry per pair, assigned in reading order.
std::unordered_map<uint32_t, int32_t> ReferenceMap(const std::vector<KERNINGPAIR>& pairs)
{
    std::unordered_map<uint32_t, int32_t> map;
    // Assignment through operator[] makes the last duplicate win, where insert would keep the
    // first. The cast comes before the shift because a WORD promotes to signed int, which 0xFFFF
    // << 16 would overflow.
    for (const KERNINGPAIR& p : pairs)
        map[(uint32_t(p.wFirst) << 16) | p.wSecond] = p.iKernAmount;
    return map;
}

int32_t ReferenceAmount(const std::unordered_map<uint32_t, int32_t>& map, wchar_t first, wchar_t second)
{
    // The key must be packed as in ReferenceMap, first character in the high half: (1, 0xFFFF)
    // gives 0x0001FFFF and (0xFFFF, 1) gives 0xFFFF0001.
    const auto it = map.find((uint32_t(first) << 16) | uint32_t(second));
    return it == map.end() ? 0 : it->second;
}

} // namespace

TEST(KerningTable, LaterDuplicatesWinAndAbsentPairsAreZero)
{
    // Eight entries hold six distinct pairs, as A-V and V-A each occur twice. T-o has amount 0 but
    // still counts towards Size().
    const std::vector<KERNINGPAIR> pairs = {
        {L'A', L'V', -120}, {L'V', L'A', -110}, {L'A', L'V', -90}, {0xFFFF, 0x0001, 7},
        {0x8000, L'A', -3}, {L'T', L'o', 0},    {0x0001, 0xFFFF, 5}, {L'V', L'A', -80},
    };
    const sl::CKerningTable table(pairs.data(), pairs.size());
    EXPECT_EQ(table.Size(), 6u);
    struct Case {
        wchar_t first, second;
        int32_t amount;
    };
    // A-A is absent although A occurs in other pairs, and (0, 0) probes the lowest possible key.
    const Case cases[] = {
        {L'A', L'V', -90},      {L'V', L'A', -80},      {static_cast<wchar_t>(0xFFFF), 1, 7},
        {1, static_cast<wchar_t>(0xFFFF), 5}, {static_cast<wchar_t>(0x8000), L'A', -3}, {L'T', L'o', 0},
        {L'A', L'A', 0},        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.Amount(c.first, c.second), c.amount) << int(c.first) << "," << int(c.second);

    const sl::CKerningTable empty;
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.Amount(L'A', L'V'), 0);
}

TEST(KerningTable, AgreesWithTheMapOnRandomPairLists)
{
    const uint32_t seed = sltest::TestSeed();
    // The seed is printed so that a failing run can be repeated.
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Four characters allow only 16 pairs, so 3000 entries are nearly all duplicates, while 65536
    // covers every 16-bit value and rarely repeats a pair.
    for (const int alphabet : {4, 60, 65536}) {
        std::uniform_int_distribution<int> character(0, alphabet - 1);
        std::uniform_int_distribution<int> amount(-500, 500);
        for (const size_t count : {size_t(1), size_t(17), size_t(3000)}) {
            std::vector<KERNINGPAIR> pairs(count);
            // Braced initialisers are evaluated from left to right, so a seed yields the same
            // pairs in the same order.
            for (KERNINGPAIR& p : pairs)
                p = {static_cast<WORD>(character(random)), static_cast<WORD>(character(random)), amount(random)};
            const sl::CKerningTable table(pairs.data(), pairs.size());
            const auto map = ReferenceMap(pairs);
            // Amount() returns 0 for absent pairs and for stored zeros alike, so only the size
            // shows whether duplicates were merged correctly.
            ASSERT_EQ(table.Size(), map.size()) << "seed " << seed;
            for (const KERNINGPAIR& p : pairs)
                ASSERT_EQ(table.Amount(p.wFirst, p.wSecond), ReferenceAmount(map, p.wFirst, p.wSecond))
                    << "seed " << seed;
            // These probes also reach pairs that were not listed, which the loop above cannot.
            // With the large alphabet nearly all of them are absent.
            for (int probe = 0; probe < 2000; ++probe) {
                const auto first = static_cast<wchar_t>(character(random));
                const auto second = static_cast<wchar_t>(character(random));
                ASSERT_EQ(table.Amount(first, second), ReferenceAmount(map, first, second)) << "seed " << seed;
            }
        }
    }
}
