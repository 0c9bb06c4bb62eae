// The sort and the pairing test of one sub-scanline's crossing codes against
// std::sort and a winding count: every sequence of four small values (ties
// and all orders), values at the int32 limits, random rows of every length
// up to past the insertion sort's bound, in order, reversed and shuffled.
#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/crossing_codes.h"
#include "tests/support/test_seed.h"

namespace {

TEST(CrossingCodes, FourCodesSortAsStdSortInEveryOrder)
{
    const int32_t values[][4] = {{0, 1, 2, 3}, {-5, 7, 7, 1000}, {INT_MIN, -1, INT_MAX - 1, INT_MAX}};
    for (const auto& v : values) {
        // Every sequence of four picks of the four values: all orders, with
        // ties of two, three and four.
        for (int n = 0; n < 256; ++n) {
            int32_t codes[4] = {v[n & 3], v[(n >> 2) & 3], v[(n >> 4) & 3], v[(n >> 6) & 3]};
            std::vector<int32_t> expected(codes, codes + 4);
            std::sort(expected.begin(), expected.end());
            sl::SortFourCodes(codes);
            EXPECT_EQ(std::vector<int32_t>(codes, codes + 4), expected) << "sequence " << n;
        }
    }
}

TEST(CrossingCodes, RowsOfEveryLengthSortAsStdSort)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (int length = 0; length <= 70; ++length) {
        for (int shape = 0; shape < 4; ++shape) {
            std::uniform_int_distribution<int32_t> value(0, shape == 3 ? 3 : 100000);
            std::vector<int32_t> codes(static_cast<size_t>(length));
            for (int32_t& c : codes)
                c = value(random);
            if (shape == 1)
                std::sort(codes.begin(), codes.end());
            if (shape == 2)
                std::sort(codes.rbegin(), codes.rend());
            std::vector<int32_t> expected = codes;
            std::sort(expected.begin(), expected.end());
            sl::SortCodes(codes.data(), codes.data() + codes.size());
            EXPECT_EQ(codes, expected) << "length " << length << " shape " << shape << " seed " << seed;
        }
    }
}

// The winding of a sorted row returns to zero after each pair exactly when
// the pairs wind opposite ways.
TEST(CrossingCodes, PairsWindOppositeWaysWhenEveryPairEndsTheWinding)
{
    struct Case {
        std::vector<int32_t> codes; // sorted; direction in bit 0
        bool pairs;
    } cases[] = {
        {{}, true},
        {{2, 9}, true},
        {{3, 8}, true},
        {{3, 9}, false},
        {{2, 8}, false},
        {{2, 9, 10, 21}, true},
        {{2, 9, 11, 20}, true},
        {{2, 9, 11, 21}, false},
        {{3, 5, 8, 10}, false}, // nested: winding 1, 2, 1, 0
        {{2, 9, 10, 21, 30, 33, 40, 41}, true},
        {{2, 9, 10, 21, 30, 33, 40, 42}, false},
        {{1, 2, 5, 6, 9, 10, 13, 14, 17, 18, 21, 22}, true},
        {{1, 2, 5, 6, 9, 10, 13, 14, 17, 18, 21, 23}, false},
    };
    for (const Case& c : cases) {
        int32_t winding = 0;
        bool everyPairEnds = true;
        for (size_t i = 0; i < c.codes.size(); ++i) {
            winding += (c.codes[i] & 1) ? 1 : -1;
            if (i % 2 == 1)
                everyPairEnds &= winding == 0;
        }
        ASSERT_EQ(everyPairEnds, c.pairs) << "the table is wrong at a row of " << c.codes.size();
        EXPECT_EQ(sl::PairsWindOppositeWays(c.codes.data(), static_cast<ptrdiff_t>(c.codes.size())), c.pairs)
            << "row of " << c.codes.size() << " codes";
    }
}

} // namespace
