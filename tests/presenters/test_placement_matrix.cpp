/*
 * Builds rotation, scale and translation matrices, moves points through them and projects
 * rectangles to four corners. Where no rotation is asked for, results are compared exactly, since
 * a rounding residue would shift the picture's corners; other cases mostly allow a small
 * tolerance. Points are row vectors, so the transform applied first stands leftmost in the
 * product.
 */
#include "presenters/placement_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sl::PlacementMatrix;
using sl::Vec3;

constexpr float kHalfPi = 1.57079632679f;

// Elements 0, 5, 10 and 15 form the diagonal, hence the multiples of 5. The comparison has no
// tolerance.
bool IsIdentity(const PlacementMatrix& m)
{
    for (int i = 0; i < 16; ++i) {
        if (m.m[i] != ((i % 5 == 0) ? 1.0f : 0.0f))
            return false;
    }
    return true;
}

TEST(PlacementMatrix, NoRotationGivesTheExactIdentity)
{
    EXPECT_TRUE(IsIdentity(sl::RotationPlacement(0, 0, 0)));
    EXPECT_EQ(sl::RotationPlacement(0, 0, 0).order, 0);
}

TEST(PlacementMatrix, QuarterTurnsStoreExactZerosAndOnes)
{
    // cos(pi/2) in float is a residue around -4e-8; the product flushes it.
    const PlacementMatrix m = sl::RotationPlacement(0, 0, kHalfPi);
    const float expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.m[i], expected[i]) << "element " << i;
    // These two were cosines, so they are checked again with exact equality.
    EXPECT_EQ(m.m[0], 0.0f);
    EXPECT_EQ(m.m[5], 0.0f);
}

TEST(PlacementMatrix, RotationOrderIsZThenXThenY)
{
    // With row vectors, m x Rz x Rx x Ry applies z first. A quarter turn
    // about z then about x sends the x axis to where neither order of the
    // other kind would.
    const PlacementMatrix m = sl::RotationPlacement(kHalfPi, 0, kHalfPi);
    // The z turn takes the x axis onto y, and the x turn then takes y onto z.
    const Vec3 p = sl::Mat4TransformPoint(m, {1, 0, 0});
    PlacementMatrix reverse;
    sl::Mat4SetIdentity(reverse);
    // With order 1 the x turn comes first and leaves the x axis where it is; the z turn then puts
    // it on y.
    reverse.order = 1;
    sl::Mat4ApplyRotationXYZ(reverse, {kHalfPi, 0, kHalfPi});
    const Vec3 q = sl::Mat4TransformPoint(reverse, {1, 0, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_NEAR(std::fabs(p.z), 1, 1e-6);
    EXPECT_NEAR(std::fabs(q.y), 1, 1e-6);
}

TEST(PlacementMatrix, ScaleAndTranslationCompose)
{
    PlacementMatrix m;
    sl::Mat4SetIdentity(m);
    sl::Mat4ApplyScale(m, {2, 3, 4});
    sl::Mat4ApplyTranslation(m, {10, 20, 30});
    // Scaling comes first: 1 x 2 + 10 = 12, whereas translating first would give (1 + 10) x 2 =
    // 22.
    const Vec3 p = sl::Mat4TransformPoint(m, {1, 1, 1});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);
    EXPECT_FLOAT_EQ(p.z, 34);
    EXPECT_FLOAT_EQ(sl::Vec3Length({3, 4, 12}), 13);
}

TEST(QuadVertices, IdentityMatrixGivesTheExactCorners)
{
    const PlacementMatrix identity = sl::RotationPlacement(0, 0, 0);
    // Negative, odd-sized, one-pixel and empty rectangles must all come through without rounding.
    const RECT rects[] = {{0, 0, 1920, 1080}, {13, 7, 734, 489}, {-50, -20, 51, 21},
                          {100, 100, 101, 101}, {0, 0, 0, 0}};
    for (const RECT& r : rects) {
        Vec3 out[4];
        sl::ComputeQuadVertices(identity, r, out);
        // Corners run top left, top right, bottom left, bottom right.
        const float xs[4] = {float(r.left), float(r.right), float(r.left), float(r.right)};
        const float ys[4] = {float(r.top), float(r.top), float(r.bottom), float(r.bottom)};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i].x, xs[i]) << r.left << "," << r.top << " corner " << i;
            EXPECT_EQ(out[i].y, ys[i]) << r.left << "," << r.top << " corner " << i;
        }
    }
}

TEST(QuadVertices, HalfTurnInThePlaneSwapsOppositeCorners)
{
    const PlacementMatrix m = sl::RotationPlacement(0, 0, 2 * kHalfPi);
    const RECT r = {100, 50, 300, 150};
    Vec3 out[4];
    sl::ComputeQuadVertices(m, r, out);
    // The turn is about the centre (200, 100), so corner 0 at (100, 50) lands on (300, 150).
    EXPECT_NEAR(out[0].x, 300, 1e-3);
    EXPECT_NEAR(out[0].y, 150, 1e-3);
    EXPECT_NEAR(out[3].x, 100, 1e-3);
    EXPECT_NEAR(out[3].y, 50, 1e-3);
}

TEST(QuadVertices, PerspectiveStaysInFrontOfTheEyeForAnyTilt)
{
    // The nearer edge of a tilted quad grows and the farther one shrinks,
    // but no corner ever passes behind the eye (scale 2t > 0).
    const RECT r = {0, 0, 1920, 1080};
    // Covers slightly more than a full turn each way, tilting about two axes at once.
    for (float angle = -6.3f; angle <= 6.3f; angle += 0.1f) {
        Vec3 out[4];
        sl::ComputeQuadVertices(sl::RotationPlacement(angle, angle * 0.7f, 0), r, out);
        for (int i = 0; i < 4; ++i) {
            EXPECT_GT(out[i].z, 0.0f) << "angle " << angle << " corner " << i;
            EXPECT_TRUE(std::isfinite(out[i].x) && std::isfinite(out[i].y));
        }
    }
    Vec3 tilted[4];
    sl::ComputeQuadVertices(sl::RotationPlacement(0.5f, 0, 0), r, tilted);
    const float topWidth = tilted[1].x - tilted[0].x;
    const float bottomWidth = tilted[3].x - tilted[2].x;
    EXPECT_NE(topWidth, bottomWidth);
}

} // namespace
