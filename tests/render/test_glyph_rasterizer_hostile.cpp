// Untrusted geometry: drawings in subtitle files can carry any coordinates,
// radii, blur values and point types. Each gives false or paints nothing,
// never a crash, an overrun or a stall.
#include <windows.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "tests/render/test_glyph_rasterizer_support.h"

using sl::CGlyphRasterizer;
using sltest::PolyShape;
using sltest::Rect64;
using sltest::SetPolygons;
using sltest::TestPicture;

namespace {

const sl::GlyphColorList kWhite = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
const RECT kEverything = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Runs the whole pipeline and reports whether anything reached the target.
bool PaintsSomething(CGlyphRasterizer& r, int32_t x = 0, int32_t y = 0)
{
    TestPicture picture(64, 64);
    r.BlendOverlay(picture.buffer, x, y, &kWhite, true, false, kEverything);
    for (uint32_t p : picture.pixels)
        if (p != sl::kClearPicturePixel)
            return true;
    return false;
}

} // namespace

TEST(GlyphRasterizerHostile, OutOfReachCoordinatesAreRefused)
{
    const int32_t reach = CGlyphRasterizer::kMaxOutlineReachPixels * 64;
    const std::vector<PolyShape> shapes[] = {
        {Rect64(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)},
        {Rect64(0, 0, INT32_MAX, 640)},
        {{{INT32_MIN, 0}, {INT32_MAX, 640}, {0, 640}}},
        {Rect64(0, 0, 640, 640), Rect64(0, reach + 1, 640, reach + 640)},
        {Rect64(-reach - 8, 0, 640, 640)},
    };
    for (const auto& shape : shapes) {
        CGlyphRasterizer r;
        SetPolygons(r, shape);
        EXPECT_FALSE(r.BuildSpans());
        EXPECT_TRUE(r.PathPoints().empty());
        EXPECT_EQ(r.SpanWidth(), 0);
        EXPECT_TRUE(r.FillSpans().empty());
        EXPECT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
        EXPECT_EQ(r.OverlayWidth(), 0);
        EXPECT_FALSE(PaintsSomething(r));
    }
}

TEST(GlyphRasterizerHostile, AnOutlineAsLargeAsTheReachGivesNoOverlay)
{
    // Spans of a square four target sides wide exist, but its overlay is
    // beyond the overlay limit: false and nothing painted.
    const int32_t reach = CGlyphRasterizer::kMaxOutlineReachPixels * 64;
    CGlyphRasterizer r;
    SetPolygons(r, {Rect64(-reach, -reach, reach, reach)});
    ASSERT_TRUE(r.BuildSpans());
    EXPECT_EQ(r.SpanHeight(), 2 * CGlyphRasterizer::kMaxOutlineReachPixels * 8 + 1);
    EXPECT_FALSE(r.BuildOverlay(0, 0, 0, 0.0));
    EXPECT_EQ(r.OverlayWidth(), 0);
    EXPECT_EQ(r.OverlayPixels(), nullptr);
    EXPECT_FALSE(PaintsSomething(r));
}

TEST(GlyphRasterizerHostile, TooManyEdgeCrossingsFailInsteadOfExhaustingMemory)
{
    // A zigzag of 80 edges each crossing 2^19 sub-scanlines needs about 42
    // million records, beyond the limit.
    const int32_t reach = CGlyphRasterizer::kMaxOutlineReachPixels * 64;
    PolyShape zigzag;
    for (int i = 0; i < 80; ++i)
        zigzag.push_back({i * 64, (i % 2) ? reach : -reach});
    CGlyphRasterizer r;
    SetPolygons(r, {zigzag});
    EXPECT_FALSE(r.BuildSpans());
    EXPECT_TRUE(r.FillSpans().empty());
    EXPECT_EQ(r.SpanWidth(), 0);
    EXPECT_TRUE(r.PathPoints().empty());
}

TEST(GlyphRasterizerHostile, EmptyAndFlatPathsPaintNothing)
{
    CGlyphRasterizer empty;
    EXPECT_FALSE(empty.BuildSpans());
    EXPECT_TRUE(empty.BuildOverlay(0, 0, 0, 0.0));
    EXPECT_FALSE(PaintsSomething(empty));

    // Outlines inside one sub-scanline (between two sample centres), a lone
    // move, a point repeated, and a horizontal line: no spans, 0 x 0 overlay.
    const std::vector<PolyShape> flat[] = {
        {{{0, 5}, {640, 5}, {640, 11}, {0, 11}}},
        {{{0, 0}}},
        {{{30, 30}, {30, 30}, {30, 30}}},
        {{{-6400, 100}, {6400, 100}}},
        {{{0, 4}, {640, 4}, {0, 4}}},
    };
    for (const auto& shape : flat) {
        CGlyphRasterizer r;
        SetPolygons(r, shape);
        EXPECT_TRUE(r.BuildSpans());
        EXPECT_TRUE(r.FillSpans().empty());
        EXPECT_TRUE(r.WidenSpans(24, 24));
        EXPECT_TRUE(r.WidenedSpans().empty());
        EXPECT_TRUE(r.BuildOverlay(3, 3, 2, 1.5));
        EXPECT_EQ(r.OverlayWidth(), 0);
        EXPECT_EQ(r.OverlayHeight(), 0);
        EXPECT_FALSE(PaintsSomething(r));
    }
}

TEST(GlyphRasterizerHostile, MalformedPointTypesDrawNothingOutOfPlace)
{
    // Segments with missing points, a path not starting with a move, curves at
    // index 0 and unknown types: the walk never reads outside the arrays.
    const std::vector<uint8_t> typeLists[] = {
        {2, 2, 2, 2}, {4, 4, 4, 4}, {0xFA, 0xFA, 0xFA, 0xFA}, {0xFC, 2, 2, 2}, {6, 4, 4, 2},
        {6, 2, 4, 4},  {6, 0xFA, 0xFA, 0xFA}, {0x55, 0xFF, 0x00, 0x81}, {6, 0xFC, 0xFC, 0xFC},
    };
    const std::vector<POINT> points = {{0, 0}, {640, 0}, {640, 640}, {0, 640}};
    for (const auto& types : typeLists) {
        CGlyphRasterizer r;
        r.SetPath(types.data(), points.data(), uint32_t(points.size()));
        EXPECT_TRUE(r.BuildSpans());
        EXPECT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
        PaintsSomething(r);
        // Whatever was painted lies inside the points' box.
        for (const sl::Span& s : r.FillSpans()) {
            EXPECT_GE(sl::SpanKeyX(s.start), 0);
            EXPECT_LE(sl::SpanKeyX(s.end), 80);
        }
    }
}

TEST(GlyphRasterizerHostile, HostileRadiiBlurAndPositionsAreContained)
{
    CGlyphRasterizer r;
    SetPolygons(r, {Rect64(0, 0, 640, 640)});
    ASSERT_TRUE(r.BuildSpans());

    // Radii are cut to the border limit (a wide, flat border stays cheap).
    EXPECT_TRUE(r.WidenSpans(INT32_MAX, 8));
    EXPECT_EQ(r.BorderExtent(), CGlyphRasterizer::kMaxBorderRadiusPixels * 8);
    EXPECT_TRUE(r.WidenSpans(INT32_MIN, INT32_MIN));
    EXPECT_EQ(r.BorderExtent(), 0);
    EXPECT_TRUE(r.WidenedSpans().empty());

    // Non-finite sigma: false, no overlay.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double sigma : bad) {
        EXPECT_FALSE(r.BuildOverlay(0, 0, 0, sigma));
        EXPECT_EQ(r.OverlayPixels(), nullptr);
        EXPECT_FALSE(PaintsSomething(r));
    }
    // Huge sigma and pass counts are cut; negative ones add only the margin.
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 1e300));
    const int sigmaMargin = ((int(CGlyphRasterizer::kMaxBlurSigma * 24 + 0.5) | 1) + 7) & ~7;
    EXPECT_EQ(r.OverlayOriginX(), -sigmaMargin);
    ASSERT_TRUE(r.BuildOverlay(0, 0, INT32_MAX, 0.0));
    EXPECT_EQ(r.OverlayOriginX(), -8);
    ASSERT_TRUE(r.BuildOverlay(0, 0, INT32_MIN, -5.0));
    EXPECT_EQ(r.OverlayOriginX(), -8);
    EXPECT_EQ(sltest::OverlayAt(r, 1, 1), 64);

    // Positions at the ends of the 32-bit range paint nothing and do not wrap.
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    const int32_t positions[][2] = {{INT32_MAX, 0}, {INT32_MIN, 0}, {0, INT32_MAX}, {0, INT32_MIN},
                                    {INT32_MAX, INT32_MAX}};
    for (const auto& p : positions)
        EXPECT_FALSE(PaintsSomething(r, p[0], p[1])) << p[0] << "," << p[1];
    EXPECT_TRUE(PaintsSomething(r, 0, 0));
}
