// The layout items' point transform against its former form (double
// expressions left to the compiler, std::trunc before the saturating
// conversion), kept here as the reference: every point of glyph outlines and
// of far, negative and extreme coordinates must land where it did, for plane
// rotations, scales, shears and the 3-D turns, on the plain and the SIMD
// settings (the latter truncates with FISTTP where the processor has it).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/styled_text/drawing_item.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_layout_line_support.h"
#include "tests/support/test_seed.h"

namespace {

// Turns a double into an int32 without ever casting a value the type cannot hold, which C++ leaves
// undefined: NaN gives 0, values past either end give that end, and the rest lose their fraction,
// so -139.5 gives -139.
int32_t SaturateToInt32Reference(double v)
{
    // NaN has to be caught first: it compares false with both limits and would otherwise reach the
    // cast.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Infinities and NaN become 0, not the field's neutral value: a bad angle means no turn, but a bad
// scale means 0 percent and flattens that axis.
double FiniteOr0Reference(double v) { return std::isfinite(v) ? v : 0.0; }

// Not inlined, so that it compiles as the former member function did.
[[gnu::noinline]] void TransformPointsReference(const sl::StyleRecord& style, std::vector<POINT>& points, int32_t originX,
                              int32_t originY)
{
    constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
    const double sx = FiniteOr0Reference(style.scaleX) / 100.0;
    const double sy = FiniteOr0Reference(style.scaleY) / 100.0;
    const double shearX = FiniteOr0Reference(style.shearX);
    const double shearY = FiniteOr0Reference(style.shearY);
    const double az = FiniteOr0Reference(style.angleZ) * kDegreesToRadians;
    const double ax = FiniteOr0Reference(style.angleX) * kDegreesToRadians;
    const double ay = FiniteOr0Reference(style.angleY) * kDegreesToRadians;
    // An identity transform must leave before the rounding below, which moves negative whole
    // numbers: -64 + 0.5 truncates to -63.
    if (sx == 1.0 && sy == 1.0 && shearX == 0 && shearY == 0 && az == 0 && ax == 0 && ay == 0)
        return;
    const double cz = std::cos(az), sz = std::sin(az);
    const double cx = std::cos(ax), sxa = std::sin(ax);
    const double cy = std::cos(ay), sya = std::sin(ay);
    const double ox = originX, oy = originY;
    for (POINT& p : points) {
        const double x = p.x, y = p.y;
        // Both shears read the unsheared x and y, and shear comes before scale. The origin is
        // subtracted last, so scaling is about the item's own corner: with shearX 0.5 the point
        // (100, 400) gets x = 300 before the origin comes off.
        const double X = (x + shearX * y) * sx - ox;
        const double Y = (y + shearY * x) * sy - oy;
        // The turns go z, then x, then y, each on the result of the one before. At 90 degrees
        // about z, X1 = Y and Y1 = -X, so a point 640 right of the origin ends 640 above it.
        const double X1 = X * cz + Y * sz;
        const double Y1 = Y * cz - X * sz;
        const double Z = Y1 * sxa;
        const double Y2 = Y1 * cx;
        const double X2 = X1 * cy + Z * sya;
        // The depth is bounded from below before it becomes a divisor; a point turned towards the
        // eye would otherwise bring d to zero or below, and blow up or flip over.
        const double Z2 = std::max(X1 * sya - Z * cy, sl::kDepthLimit);
        const double d = Z2 + sl::kViewingDistance;
        // Adding 0.5 and truncating rounds to nearest only from zero up: 139.6 gives 140, but an
        // exact -140 gives -139. The comparison is exact, so this bias is part of what must match.
        p.x = SaturateToInt32Reference(std::trunc(X2 * sl::kViewingDistance / d + ox + 0.5));
        p.y = SaturateToInt32Reference(std::trunc(Y2 * sl::kViewingDistance / d + oy + 0.5));
    }
}

// The angles stand in the order z, x, y, so {0, 45, 0} in the tables turns about x. Scales are
// percentages.
struct Transform {
    double z = 0, x = 0, y = 0;
    double scaleX = 100, scaleY = 100, shearX = 0, shearY = 0;
};

std::string Describe(const Transform& t, POINT origin)
{
    char text[200];
    // %g keeps six significant digits, so the scale 100.0000000000001 is printed as 100.
    std::snprintf(text, sizeof(text), "frz %g frx %g fry %g scale %g/%g shear %g/%g origin %ld,%ld", t.z, t.x, t.y,
                  t.scaleX, t.scaleY, t.shearX, t.shearY, static_cast<long>(origin.x), static_cast<long>(origin.y));
    return text;
}

// Sends the same points through the reference and through a real item and wants them equal to the
// unit. It stops at the first difference, so a broken transform reports one point and not
// hundreds.
void ExpectSamePoints(const std::vector<POINT>& input, const Transform& t, POINT origin, const std::string& where)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.angleZ = t.z;
    style.angleX = t.x;
    style.angleY = t.y;
    style.scaleX = t.scaleX;
    style.scaleY = t.scaleY;
    style.shearX = t.shearX;
    style.shearY = t.shearY;
    std::vector<POINT> expected = input;
    TransformPointsReference(style, expected, origin.x, origin.y);
    // The drawing text is only a placeholder; SetPath puts the test's points in its place, and
    // TransformPoints then changes them inside the item.
    sl::CDrawingItem item(style, L"m 0 0", sl::kKaraokeSwitch, 0, 0, 0, 1.0, 1.0);
    const std::vector<uint8_t> types(input.size(), sl::kPathLine);
    ASSERT_TRUE(item.SetPath(types.data(), input.data(), static_cast<uint32_t>(input.size())));
    item.TransformPoints(origin.x, origin.y);
    const std::vector<POINT>& got = item.PathPoints();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].x != expected[i].x || got[i].y != expected[i].y) {
            ADD_FAILURE() << Describe(t, origin) << " " << where << ": point " << i << " (" << input[i].x << ", "
                          << input[i].y << ") gives (" << got[i].x << ", " << got[i].y << "), formerly ("
                          << expected[i].x << ", " << expected[i].y << ")";
            return;
        }
    }
}

// Points of a glyph line's size, far ones and the extremes of int32.
std::vector<POINT> TestPoints(std::mt19937& random)
{
    std::vector<POINT> points = {{0, 0},          {1, -1},         {-64, 64},         {3000, 2000},
                                 {-2097152, 0},   {0, 2097152},    {2097152, -2097152}, {INT32_MAX, INT32_MIN},
                                 {INT32_MIN, 0},  {0, INT32_MAX},  {123456789, -98765}};
    // The calls inside braces run from left to right, so a seed gives the same points again.
    std::uniform_int_distribution<int32_t> glyph(-4000, 40000), distant(-2097152, 2097152);
    for (int i = 0; i < 400; ++i)
        points.push_back({glyph(random), glyph(random) / 8});
    for (int i = 0; i < 100; ++i)
        points.push_back({distant(random), distant(random)});
    return points;
}

TEST(TextItemTransformReference, TableOfTransformsMatchesTheFormerArithmetic)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    const std::vector<POINT> points = TestPoints(random);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Beside common turns, the table has near-identities (1e-300 degrees, 100.0000000000001
    // percent) that just miss the early return, zero and negative scales, sizes that saturate, and
    // non-finite fields.
    const Transform table[] = {
        {17, 0, 0},           {90, 0, 0},           {180, 0, 0},          {-270, 0, 0},
        {359.99, 0, 0},       {1e-300, 0, 0},       {4e10, 0, 0},         {0, 45, 0},
        {0, 0, 60},           {0, 89.9, 0},         {0, 0, -90},          {30, 20, -40},
        {720.5, 300, 95},     {0, 0, 0, 150, 100},  {0, 0, 0, 100, 37.5}, {0, 0, 0, 0, 0},
        {0, 0, 0, -100, 100}, {0, 0, 0, 1e300, 1e300}, {0, 0, 0, 100.0000000000001, 100},
        {0, 0, 0, 100, 100, 0.5, 0},  {0, 0, 0, 100, 100, 0, -1.25}, {12, 0, 0, 100, 100, 1e300, 0},
        {10, 30, 50, 120, 80, 0.2, 0.3}, {nan, inf, -inf, nan, 100, inf, nan},
    };
    const POINT origins[] = {{0, 0}, {1500, -900}, {-77777, 123}, {INT32_MAX, INT32_MIN}};
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        const std::string where = "simd " + std::to_string(flags) + " seed " + std::to_string(seed);
        for (const Transform& t : table)
            for (const POINT origin : origins)
                ExpectSamePoints(points, t, origin, where);
    }
}

// The generator runs on from one SIMD setting to the next, so each setting gets the same points
// but transforms of its own.
TEST(TextItemTransformReference, RandomTransformsMatchTheFormerArithmetic)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    const std::vector<POINT> points = TestPoints(random);
    // Scales run through zero into mirroring, and the x and y angles, quartered below, reach 100
    // degrees, past edge-on.
    std::uniform_real_distribution<double> angle(-400, 400), scale(-50, 400), shear(-2, 2);
    std::uniform_int_distribution<int32_t> origin(-100000, 100000);
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        const std::string where = "simd " + std::to_string(flags) + " seed " + std::to_string(seed);
        for (int i = 0; i < 200; ++i) {
            Transform t{angle(random), angle(random) / 4, angle(random) / 4, scale(random),
                        scale(random), shear(random), shear(random)};
            // Cleared after all seven numbers are drawn, so the random sequence does not depend on
            // this choice.
            if (i % 3 == 0)
                t.x = t.y = 0; // plane rotations, the common case
            ExpectSamePoints(points, t, {origin(random), origin(random)}, where);
        }
    }
}

} // namespace
