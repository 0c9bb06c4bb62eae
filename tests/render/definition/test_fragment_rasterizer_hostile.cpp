// CFragmentRasterizer with the sizes a hostile file can put into a fragment:
// enormous bounds, coordinates at the ends of the 32-bit range, huge border
// radii and blur strengths. Each gives a bounded result or a refusal.
#include <windows.h>

#include <climits>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "render/definition/fragment_rasterizer.h"
#include "tests/render/definition/fragment_test_support.h"

using sl::CFragmentRasterizer;
using sl::CGlyphShape;
using sltest::Rectangle;

TEST(FragmentRasterizerHostile, OversizedSpanAreasAreRefusedUnlessALimitCutsThem)
{
    // Both the bounds and the shape span almost the whole 32-bit range, so a width taken as right
    // minus left (4294967295 here) no longer fits a signed 32-bit integer.
    const RECT huge = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    CFragmentRasterizer r;
    CGlyphShape shape = Rectangle(-1000000000, -1000000000, 1000000000, 1000000000);
    // A refusal must also leave the object empty, with a width of 0 and no spans, so later calls
    // find nothing half built.
    EXPECT_FALSE(r.BuildSpans(shape, huge));
    EXPECT_EQ(r.Width(), 0);
    EXPECT_TRUE(r.FillSpans().IsEmpty());

    // The visible part only: a 20 x 10 pixel window onto the same shape.
    const RECT window = {0, 0, 20 * 64, 10 * 64};
    // The shape is made afresh so that this build does not depend on what the refused call left in
    // it.
    shape = Rectangle(-1000000000, -1000000000, 1000000000, 1000000000);
    ASSERT_TRUE(r.BuildSpans(shape, huge, &window));
    ASSERT_TRUE(r.BuildCells(0, 0));
    // Rows are CellWidth() cells apart, which need not be 20, and a cell takes four bytes. Pixel
    // (3, 2) is therefore read at byte (2 * CellWidth() + 3) * 4. The value 64 is full coverage.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(r.Cells()[(size_t(y) * size_t(r.CellWidth()) + size_t(x)) * 4], 64) << x << "," << y;
}

TEST(FragmentRasterizerHostile, PointsFarOutsideTheBoundsAreCutToTheSpanArea)
{
    struct Case {
        const char* name;
        CGlyphShape shape;
    };
    // The curve starts and ends inside the bounds while its control points lie at opposite ends of
    // the range, so differences between them overflow 32 bits.
    CGlyphShape curve;
    curve.types = {sl::kPathMove, sl::kPathBezier, sl::kPathBezier, sl::kPathBezier};
    curve.points = {{0, 0}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {640, 640}};
    CGlyphShape extremes;
    extremes.types = {sl::kPathMove, sl::kPathLine, sl::kPathLine, sl::kPathLine, sl::kPathLine};
    extremes.points = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {0, 0}};
    // The first edge runs 4294967295 units in x while y changes by 1, the most extreme slope per
    // row these coordinates allow.
    CGlyphShape steep;
    steep.types = {sl::kPathMove, sl::kPathLine, sl::kPathLine};
    steep.points = {{INT_MIN, 0}, {INT_MAX, 1}, {0, 640}};
    // All points share y = 100, so the figure encloses no area. Building must still succeed.
    CGlyphShape flat;
    flat.types = {sl::kPathMove, sl::kPathLine, sl::kPathLine};
    flat.points = {{0, 100}, {640, 100}, {320, 100}};
    // A single Bezier point stands where a curve takes three, beside raw type bytes that do not
    // form a regular path.
    CGlyphShape oddTypes;
    oddTypes.types = {0xFF, sl::kPathBezier, 0x00, sl::kPathLine | 1};
    oddTypes.points = {{1, 1}, {2, 2}, {3, 3}, {640, 640}};
    Case cases[] = {{"curve", curve}, {"extremes", extremes}, {"steep", steep}, {"flat", flat},
                    {"odd types", oddTypes}};
    for (Case& c : cases) {
        CFragmentRasterizer r;
        ASSERT_TRUE(r.BuildSpans(c.shape, {0, 0, 640, 640})) << c.name;
        // Spans are half-open: start lies inside the area, end may equal Width(), and an empty
        // span with start equal to end is not allowed.
        for (uint32_t i = 0; i < r.FillSpans().Size(); ++i) {
            const sl::Span& s = r.FillSpans()[i];
            EXPECT_GE(sl::SpanKeyRow(s.start), 0) << c.name;
            EXPECT_LT(sl::SpanKeyRow(s.start), r.Height()) << c.name;
            EXPECT_GE(sl::SpanKeyX(s.start), 0) << c.name;
            EXPECT_LE(sl::SpanKeyX(s.end), r.Width()) << c.name;
            EXPECT_LT(sl::SpanKeyX(s.start), sl::SpanKeyX(s.end)) << c.name;
        }
        ASSERT_TRUE(r.WidenSpans(64)) << c.name;
        ASSERT_TRUE(r.BuildCells(INT_MAX, INT_MIN)) << c.name;
        for (int32_t i = 0; i < r.CellWidth() * r.CellHeight(); ++i)
            EXPECT_LE(r.Cells()[size_t(i) * 4], 64) << c.name;
        sltest::TestPicture picture(8, 8, sl::kClearPicturePixel);
        // No pixels are compared. The clip rectangle excludes nothing, so BlendCells itself has to
        // keep these positions within the 8 x 8 picture.
        for (const int32_t pos : {INT_MIN, -1, 0, INT_MAX})
            r.BlendCells(picture.buffer, pos, pos, 0xFFFFFFFFu, 2, {INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    }
}

TEST(FragmentRasterizerHostile, HugeRadiiAndStrengthsAreCapped)
{
    CFragmentRasterizer r;
    CGlyphShape dot = Rectangle(0, 0, 64, 64);
    ASSERT_TRUE(r.BuildSpans(dot, {0, 0, 64, 64}));
    // Each WidenSpans call sets the radius anew from the same spans, so the calls here do not add
    // up. WidenRadius() counts eighths of a pixel, hence the factor 8.
    ASSERT_TRUE(r.WidenSpans(INT_MAX));
    EXPECT_EQ(r.WidenRadius(), CFragmentRasterizer::kMaxWidenRadiusPixels * 8);
    ASSERT_TRUE(r.WidenSpans(INT_MIN)); // counts as 0
    EXPECT_EQ(r.WidenRadius(), 0);
    ASSERT_TRUE(r.WidenSpans(64 * 40));
    ASSERT_TRUE(r.BuildCells(0, 0));
    r.SmoothPlane(std::numeric_limits<float>::infinity(), 1);
    // This strength is finite, so a test for infinity alone would let it through, yet it is far
    // beyond any integer radius.
    r.SmoothPlane(1e30f, 2);
    SUCCEED();
}

TEST(FragmentRasterizerHostile, CellsBeyondTheByteCapAreRefused)
{
    // 16384 x 16384 pixels: 1 GiB of cells, four times the cap.
    CFragmentRasterizer r;
    CGlyphShape square = Rectangle(0, 0, 16384 * 64, 16384 * 64);
    // The spans of this square are still accepted. The refusal belongs to BuildCells, whose memory
    // grows with the pixel area.
    ASSERT_TRUE(r.BuildSpans(square, {0, 0, 16384 * 64, 16384 * 64}));
    EXPECT_FALSE(r.BuildCells(0, 0));
    EXPECT_EQ(r.Cells(), nullptr);
    EXPECT_EQ(r.CellWidth(), 0);
    sltest::TestPicture picture(4, 4, sl::kClearPicturePixel);
    // Blending after a refused build is allowed and reports an empty rectangle.
    const RECT painted = r.BlendCells(picture.buffer, 0, 0, 0xFFFFFFFFu, 0, {0, 0, 4, 4});
    EXPECT_TRUE(IsRectEmpty(&painted));
}

TEST(FragmentRasterizerHostile, UnusableTargetsAndPlanesPaintNothing)
{
    CFragmentRasterizer r;
    CGlyphShape square = Rectangle(0, 0, 640, 640);
    ASSERT_TRUE(r.BuildSpans(square, {0, 0, 640, 640}));
    ASSERT_TRUE(r.BuildCells(0, 0));
    sltest::TestPicture picture(4, 4, sl::kClearPicturePixel);
    struct Case {
        const char* name;
        int32_t plane;
        int32_t height;
        int32_t pitch;
    };
    // Each case spoils one value only. Four pixels of four bytes need a pitch of 16, so 12 is one
    // pixel short, and planes 3 and -1 lie just outside the planes 0 to 2.
    const Case cases[] = {{"plane 3", 3, 4, 16}, {"plane -1", -1, 4, 16}, {"bottom-up height", 0, -4, 16},
                          {"short pitch", 0, 4, 12}};
    for (const Case& c : cases) {
        // The changes go into a copy, so picture.buffer stays valid for the next case. The pixels
        // are not cleared between cases, since each case must leave them untouched.
        sl::PictureBuffer target = picture.buffer;
        target.height = c.height;
        target.pitch = c.pitch;
        const RECT painted = r.BlendCells(target, 0, 0, 0xFFFFFFFFu, c.plane, {0, 0, 4, 4});
        EXPECT_TRUE(IsRectEmpty(&painted)) << c.name;
        for (const uint32_t p : picture.pixels)
            EXPECT_EQ(p, sl::kClearPicturePixel) << c.name;
    }
}
