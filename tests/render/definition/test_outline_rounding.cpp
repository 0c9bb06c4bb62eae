// NearestOutlineCoordinate against the library floor it replaced: halves,
// the doubles next to them (where a sum kept in the x87 unit's extra bits
// would round the other way), both ends of the range, values beyond it,
// infinities, NaN and random doubles of every magnitude.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/glyph_shape.h"
#include "tests/support/test_seed.h"

namespace {

// The former rounding: floor of the clamped value plus a half.
LONG ReferenceNearest(double v)
{
    constexpr double kLimit = double(1 << 26);
    if (!(v == v))
        return 0;
    return static_cast<LONG>(std::floor(std::clamp(v, -kLimit, kLimit) + 0.5));
}

} // namespace

TEST(OutlineRounding, MatchesTheFloorOfTheClampedValuePlusAHalf)
{
    constexpr double kLimit = double(1 << 26);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                                  1e300, -1e300, kLimit, -kLimit, kLimit + 0.5, -kLimit - 0.5, kLimit - 0.5,
                                  -kLimit + 0.5, 12345678.5, -12345678.5, 4503599627370497.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min()};
    for (int k = -40; k <= 40; ++k) {
        const double half = k + 0.5;
        values.push_back(half);
        values.push_back(std::nextafter(half, inf));
        values.push_back(std::nextafter(half, -inf));
        values.push_back(double(k));
        values.push_back(std::nextafter(double(k), inf));
        values.push_back(std::nextafter(double(k), -inf));
    }
    for (const double v : values)
        EXPECT_EQ(sl::NearestOutlineCoordinate(v), ReferenceNearest(v)) << "value " << v;
}

TEST(OutlineRounding, MatchesTheFloorOnRandomValues)
{
    const uint32_t seed = sltest::TestSeed();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> exponent(-8.0, 30.0);
    std::uniform_int_distribution<int> sign(0, 1);
    std::uniform_int_distribution<int> halves(-2000000, 2000000);
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::pow(2.0, exponent(random));
        const double v = sign(random) ? -magnitude : magnitude;
        ASSERT_EQ(sl::NearestOutlineCoordinate(v), ReferenceNearest(v)) << "value " << v << " seed " << seed;
        const double half = halves(random) + 0.5;
        ASSERT_EQ(sl::NearestOutlineCoordinate(half), ReferenceNearest(half)) << "value " << half;
    }
}
