// The point transform of layout items: scales, shears, the rotation in the
// picture plane and the x and y rotations with the perspective of the usual
// renderers (compared with libass's projective matrix form).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/styled_text/drawing_item.h"
#include "tests/render/test_layout_line_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Angles {
    double z = 0, x = 0, y = 0;
    double scaleX = 100, scaleY = 100, shearX = 0, shearY = 0;
};

// Transforms one point (path units) about the origin through an item.
POINT Transform(POINT p, POINT origin, const Angles& a)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.angleZ = a.z;
    style.angleX = a.x;
    style.angleY = a.y;
    style.scaleX = a.scaleX;
    style.scaleY = a.scaleY;
    style.shearX = a.shearX;
    style.shearY = a.shearY;
    sl::CDrawingItem item(style, L"m 0 0", sl::kKaraokeSwitch, 0, 0, 0, 1.0, 1.0);
    const uint8_t type = sl::kPathMove;
    item.SetPath(&type, &p, 1);
    item.TransformPoints(origin.x, origin.y);
    return item.PathPoints()[0];
}

// libass's form: the rotations as a 3 x 3 projective matrix with the eye
// 20000 units in front (its units are 1/64 pixel, as ours).
void LibassForm(double X, double Y, const Angles& a, double& outX, double& outY)
{
    const double frx = kPi / 180 * a.x, fry = kPi / 180 * a.y, frz = kPi / 180 * a.z;
    const double sx = -std::sin(frx), cx = std::cos(frx);
    const double sy = std::sin(fry), cy = std::cos(fry);
    const double sz = -std::sin(frz), cz = std::cos(frz);
    const double x2 = X * cz - Y * sz, y2 = X * sz + Y * cz;
    const double y3 = y2 * cx, z3 = y2 * sx;
    const double x4 = x2 * cy - z3 * sy, z4 = x2 * sy + z3 * cy;
    const double dist = 20000;
    outX = x4 * dist / (z4 + dist);
    outY = y3 * dist / (z4 + dist);
}

TEST(TextItemTransform, PlaneRotationScaleAndShear)
{
    const POINT origin = {1000, 500};
    struct Case {
        POINT in;
        Angles a;
        POINT out;
    };
    Angles quarter;
    quarter.z = 90; // counter-clockwise on screen: right of the origin goes up
    Angles wide;
    wide.scaleX = 200;
    wide.scaleY = 50;
    Angles sheared;
    sheared.shearX = 0.5;
    const Case cases[] = {
        {{1640, 500}, quarter, {1000, -139}}, // -139.5 rounds toward zero
        {{1000, 1140}, quarter, {1640, 500}},
        {{640, 100}, wide, {1280, 50}}, // scaled about the item's corner, not the origin
        {{100, 400}, sheared, {300, 400}},
        {{1234, 567}, Angles{}, {1234, 567}},
    };
    for (const Case& c : cases) {
        const POINT got = Transform(c.in, origin, c.a);
        EXPECT_EQ(got.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(got.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST(TextItemTransform, PerspectiveMatchesLibass)
{
    const POINT origin = {0, 0};
    const Angles cases[] = {
        {0, 0, 60}, {0, 60, 0}, {0, -45, 30}, {30, 20, 40}, {-170, 75, -80}, {0, 89, 0}, {200, 10, 10},
    };
    for (const Angles& a : cases) {
        for (POINT p : {POINT{6400, 0}, POINT{0, 6400}, POINT{-3200, 2000}, POINT{12800, -6400}}) {
            double x, y;
            LibassForm(p.x, p.y, a, x, y);
            const POINT got = Transform(p, origin, a);
            // Our rounding truncates v + 0.5 toward zero: up to 1.5 off
            // for negative values.
            EXPECT_NEAR(got.x, x, 1.5) << a.z << " " << a.x << " " << a.y << " at " << p.x << "," << p.y;
            EXPECT_NEAR(got.y, y, 1.5) << a.z << " " << a.x << " " << a.y << " at " << p.x << "," << p.y;
        }
    }
}

TEST(TextItemTransform, PointsNearTheEyeAreCapped)
{
    // Turned 90 degrees about y, a point 1e6 units out lies far in front of
    // the eye; it is enlarged at most 16 times and never flips over.
    Angles a;
    a.y = -90;
    const POINT got = Transform({1000000, 6400}, {0, 0}, a);
    EXPECT_GE(got.y, 6400);
    EXPECT_LE(got.y, 16 * 6400 + 1);
    a.y = 90;
    const POINT away = Transform({1000000, 6400}, {0, 0}, a);
    EXPECT_GT(away.y, 0);
    EXPECT_LT(away.y, 6400);
    // Non-finite angles and scales do not poison the points.
    Angles bad;
    bad.z = std::nan("");
    bad.x = INFINITY;
    const POINT same = Transform({640, 320}, {0, 0}, bad);
    EXPECT_EQ(same.x, 640);
    EXPECT_EQ(same.y, 320);
}

TEST(TextItemTransform, TheOriginIsRelativeToThePosition)
{
    // A 10 x 10 box at (20, 20) px rotated 180 degrees about (20, 20) px
    // lands up and left of its position.
    sl::StyleRecord style = sltest::PlainStyle();
    style.angleZ = 180;
    sl::CDrawingItem item(style, sltest::RectCommands(10, 10), sl::kKaraokeSwitch, 0, 0, 0, 1.0, 1.0);
    ASSERT_TRUE(item.PrepareOverlay(20 * 8, 20 * 8, 20 * 8, 20 * 8));
    sltest::CTestPicture picture(40, 40);
    const sl::GlyphColorList white = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
    item.BlendOverlay(picture.buffer, 20 * 8, 20 * 8, &white, true, false, picture.Whole());
    const RECT box = picture.DrawnBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 20);
}

} // namespace
