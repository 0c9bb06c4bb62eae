// CubicPointsSse2 against the extended evaluation the scan converter defines
// its points by: every point it vouches for is the extended one, values on or
// next to a whole number are left to the extended evaluation, and the fast
// path does serve nearly every point of real curves.
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/simd_flags.h"
#include "render/raster/cubic_points.h"
#include "render/raster/extended_truncation.h"
#include "tests/support/test_seed.h"

namespace {

// The extended evaluation at parameter t, as FlattenCurve computes it.
POINT ExtendedPoint(const sl::CubicCoefficients& k, long double t)
{
    return {sl::TruncateExtended(((k.a[0] * t + k.b[0]) * t + k.c[0]) * t + k.d[0], false),
            sl::TruncateExtended(((k.a[1] * t + k.b[1]) * t + k.c[1]) * t + k.d[1], false)};
}

// A Bezier piece's coefficients from its control points (whole numbers), or
// a B-spline piece's (sixths, rounded to double).
sl::CubicCoefficients Coefficients(const POINT (&p)[4], bool spline)
{
    sl::CubicCoefficients k;
    for (int axis = 0; axis < 2; ++axis) {
        long double v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = axis == 0 ? p[i].x : p[i].y;
        if (spline) {
            k.a[axis] = static_cast<double>((-v[0] + 3 * v[1] - 3 * v[2] + v[3]) / 6);
            k.b[axis] = static_cast<double>((3 * v[0] - 6 * v[1] + 3 * v[2]) / 6);
            k.c[axis] = static_cast<double>((3 * v[2] - 3 * v[0]) / 6);
            k.d[axis] = static_cast<double>((v[0] + 4 * v[1] + v[2]) / 6);
        } else {
            k.a[axis] = static_cast<double>(-v[0] + 3 * v[1] - 3 * v[2] + v[3]);
            k.b[axis] = static_cast<double>(3 * v[0] - 6 * v[1] + 3 * v[2]);
            k.c[axis] = static_cast<double>(3 * v[1] - 3 * v[0]);
            k.d[axis] = static_cast<double>(v[0]);
        }
    }
    return k;
}

// Evaluates at t both ways; returns whether the point was vouched for.
bool CheckPoint(const sl::CubicCoefficients& k, long double t, const std::string& where)
{
    const double stored = static_cast<double>(t);
    POINT fast = {};
    uint8_t exact = 0;
    sl::CubicPointsSse2(k, &stored, 1, &fast, &exact);
    if (exact) {
        const POINT expected = ExtendedPoint(k, t);
        EXPECT_EQ(fast.x, expected.x) << where;
        EXPECT_EQ(fast.y, expected.y) << where;
    }
    return exact != 0;
}

TEST(CubicPointsSse2, VouchedPointsOfRandomCurvesAreTheExtendedOnes)
{
    if ((sl::g_simdFlags & sl::kSimdSse2) == 0)
        GTEST_SKIP() << "no SSE2";
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    int64_t points = 0, vouched = 0;
    for (int curve = 0; curve < 3000; ++curve) {
        const int32_t spread = curve % 3 == 0 ? 200 : curve % 3 == 1 ? 40000 : 2000000;
        std::uniform_int_distribution<int32_t> coordinate(-spread, spread);
        POINT p[4];
        for (POINT& q : p)
            q = {coordinate(random), coordinate(random)};
        const sl::CubicCoefficients k = Coefficients(p, curve % 2 == 1);
        // The parameters as the flattening steps them: each the stored
        // double of the one before plus the step, in extended precision.
        const double dt = 1.0 / (5 + curve % 60) + 1e-9 * (curve % 7);
        for (long double t = 0; t < 1; t = static_cast<long double>(static_cast<double>(t)) + dt) {
            ++points;
            vouched += CheckPoint(k, t, "seed " + std::to_string(seed) + " curve " + std::to_string(curve));
        }
    }
    // The double sums serve nearly every point: the first of each curve
    // (exactly on a whole number) and rare near ones go the extended way.
    EXPECT_GT(vouched, points * 9 / 10) << vouched << " of " << points;
}

TEST(CubicPointsSse2, ValuesOnAndNextToWholeNumbersAreLeftToTheExtendedEvaluation)
{
    if ((sl::g_simdFlags & sl::kSimdSse2) == 0)
        GTEST_SKIP() << "no SSE2";
    struct Case {
        double a, b, c, d;
        double t;
        bool vouched; // expected
    } cases[] = {
        {0, 0, 0, 7, 0.0, false},                // exactly on 7
        {0, 0, 8, 0, 0.5, false},                // exactly 4
        {0, 0, 0, 5 + 0x1p-40, 0.0, true},       // far enough above 5
        {0, 0, 0, 5 - 0x1p-45, 0.0, false},      // just below 5
        {0, 0, 0, -3 + 0x1p-46, 0.0, false},     // just above -3 (truncates to -2)
        {0, 0, 0, -3.5, 0.0, true},              // halfway
        {1, -1.5, 0.5, 0, 0.5, true},            // 0 exactly: truncates to 0 from either side
        {1, -1.5, 0.5, 1, 0.5, false},           // 1 exactly
        {3e6, -4.5e6, 1.5e6, 1e6 + 0.5, 0.3, true}, // large, about 1126000.5
        {3e6, -4.5e6, 1.5e6, 1e6, 0.25, false},  // large, 1140625 exactly
        {0, 0, 0, 2147483647.5, 0.0, true},      // below the top of int32
        {0, 0, 0, 2147483648.0 - 0x1p-22, 0.0, false}, // within the margin of 2^31
    };
    for (const Case& c : cases) {
        const sl::CubicCoefficients k = {{c.a, c.a}, {c.b, c.b}, {c.c, c.c}, {c.d, c.d}};
        const bool vouched = CheckPoint(k, c.t, "d " + std::to_string(c.d) + " t " + std::to_string(c.t));
        EXPECT_EQ(vouched, c.vouched) << "d " << c.d << " t " << c.t;
    }
}

} // namespace
