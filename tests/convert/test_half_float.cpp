#include "convert/half_float.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/test_seed.h"

namespace {

using namespace sl;

[[maybe_unused]] float FromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t BitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(HalfFloatTest, FloatToHalfCases)
{
    // Bits rather than floats: a signalling NaN passed by value through the
    // x87 stack comes back quiet.
    struct Case {
        uint32_t bits;
        uint16_t half;
    };
    const Case cases[] = {
        {BitsOf(1.0f), 0x3c00},
        {BitsOf(-2.0f), 0xc000},
        {BitsOf(0.0f), 0x0000},
        {BitsOf(-0.0f), 0x8000},
        {BitsOf(65504.0f), 0x7bff},  // the largest finite half
        {BitsOf(65519.99f), 0x7bff}, // just below the rounding point
        {BitsOf(65520.0f), 0x7c00},  // ties to even: carries into infinity
        {BitsOf(1e6f), 0x7c00},
        {BitsOf(-1e6f), 0xfc00},
        {BitsOf(std::numeric_limits<float>::infinity()), 0x7c00},
        {BitsOf(1e-8f), 0x0000},
        {BitsOf(std::ldexp(1.0f, -24)), 0x0001},  // the smallest denormal
        {BitsOf(std::ldexp(1.0f, -25)), 0x0000},  // half of it: tie to even
        {BitsOf(std::ldexp(1.5f, -25)), 0x0001},  // above the tie: rounds up
        {BitsOf(std::ldexp(1.0f, -14)), 0x0400},  // the smallest normal
        {BitsOf(std::ldexp(1023.0f, -24)), 0x03ff}, // the largest denormal
        {BitsOf(1.0f + std::ldexp(1.0f, -11)), 0x3c00}, // tie, even stays
        {BitsOf(1.0f + std::ldexp(3.0f, -11)), 0x3c02}, // tie, odd rounds up
        {0x7fc00000u, 0x7f00},  // quiet NaN
        {0xffc00000u, 0xff00},
        {0x7f800001u, 0x7d00},  // signalling NaN
    };
    for (const Case& c : cases) {
        float value;
        memcpy(&value, &c.bits, sizeof value);
        EXPECT_EQ(c.half, FloatToHalf(&value)) << std::hex << c.bits;
    }
}

TEST(HalfFloatTest, HalfToFloatCases)
{
    struct Case {
        uint16_t half;
        uint32_t bits;
    };
    const Case cases[] = {
        {0x0001, BitsOf(std::ldexp(1.0f, -24))},
        {0x03ff, BitsOf(std::ldexp(1023.0f, -24))},
        {0x0400, BitsOf(std::ldexp(1.0f, -14))},
        {0x8000, 0x80000000u},
        {0x0000, 0x00000000u},
        {0x7c00, 0x7f800000u},
        {0xfc00, 0xff800000u},
        {0x7bff, BitsOf(65504.0f)},
        {0x3555, BitsOf(0.333251953125f)}, // the half nearest to 1/3
        {0x3c00, BitsOf(1.0f)},
    };
    for (const Case& c : cases) {
        float result;
        HalfToFloat(c.half, &result);
        EXPECT_EQ(c.bits, BitsOf(result)) << std::hex << c.half;
    }
    float nan;
    HalfToFloat(0x7e00, &nan);
    EXPECT_TRUE(std::isnan(nan));
}

TEST(HalfFloatTest, EveryFiniteHalfSurvivesTheRoundTrip)
{
    for (uint32_t h = 0; h < 0x10000; ++h) {
        if ((h & 0x7c00) == 0x7c00 && (h & 0x3ff))
            continue; // NaNs are not kept bit for bit
        float value;
        HalfToFloat(static_cast<uint16_t>(h), &value);
        ASSERT_EQ(h, FloatToHalf(&value)) << std::hex << h;
    }
}

// The nearest half by search, for random floats: FloatToHalf must agree with
// it everywhere, the denormal band included.
TEST(HalfFloatTest, RandomFloatsRoundToTheNearestHalf)
{
    std::mt19937 random(sltest::TestSeed());
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes from 2^-27 to 2^17 with random mantissas.
        uint32_t exponent = 100 + random() % 44;
        uint32_t bits = (random() & 0x80000000u) | (exponent << 23) | (random() & 0x7fffffu);
        float value = FromBits(bits);
        uint16_t half = FloatToHalf(&value);
        double magnitude = std::fabs(static_cast<double>(value));
        // Candidates around the result: it must be at least as near as its neighbours.
        uint16_t h = half & 0x7fff;
        float got;
        HalfToFloat(h, &got);
        for (int delta : {-1, 1}) {
            int neighbour = h + delta;
            if (neighbour < 0 || neighbour > 0x7c00)
                continue;
            float other;
            HalfToFloat(static_cast<uint16_t>(neighbour), &other);
            // Infinity stands where the next exponent would begin, 65536.
            double otherValue = neighbour == 0x7c00 ? 65536.0 : other;
            double gotValue = h == 0x7c00 ? 65536.0 : got;
            double mine = std::fabs(gotValue - magnitude), theirs = std::fabs(otherValue - magnitude);
            ASSERT_TRUE(mine < theirs || (mine == theirs && (h & 1) == 0))
                << std::hex << bits << " gave " << half << " neighbour " << neighbour;
        }
    }
}

} // namespace
