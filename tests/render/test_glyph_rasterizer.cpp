// Exact coverage of the glyph rasterizer: span box, overlay geometry and
// coverage of small shapes against an independent reference scan converter,
// winding, the walk's closing rules, border widening and blur.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/support/test_seed.h"

using sl::CGlyphRasterizer;
using sltest::OverlayAt;
using sltest::PolyShape;
using sltest::Rect64;
using sltest::ReferenceCoverage;
using sltest::SetPolygons;

namespace {

// Builds spans and the overlay for the polygons at sub-pixel phase (sx, sy).
void Rasterize(CGlyphRasterizer& r, const std::vector<PolyShape>& polygons, int sx = 0, int sy = 0)
{
    SetPolygons(r, polygons);
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.BuildOverlay(sx, sy, 0, 0.0));
}

// Every overlay pixel equals the reference, and the reference has no coverage
// outside the overlay (checked through the totals over a wider area).
void ExpectOverlayMatchesReference(const CGlyphRasterizer& r, const std::vector<PolyShape>& polygons, int plane = 0)
{
    long overlayTotal = 0, referenceTotal = 0;
    for (int j = -2; j < r.OverlayHeight() + 2; ++j) {
        for (int i = -2; i < r.OverlayWidth() + 2; ++i) {
            int expected = ReferenceCoverage(polygons, r.OverlayOriginX() + 8 * i, r.OverlayOriginY() + 8 * j);
            int actual = OverlayAt(r, i, j, plane);
            referenceTotal += expected;
            overlayTotal += actual;
            if (i >= 0 && j >= 0 && i < r.OverlayWidth() && j < r.OverlayHeight()) {
                ASSERT_EQ(actual, expected) << "overlay pixel " << i << "," << j;
            }
        }
    }
    EXPECT_EQ(overlayTotal, referenceTotal);
}

} // namespace

TEST(GlyphRasterizerCoverage, TenPixelSquareGivesItsSpanBoxOverlayAndFullCoverage)
{
    CGlyphRasterizer r;
    Rasterize(r, {Rect64(0, 0, 640, 640)});
    EXPECT_EQ(r.SpanOriginX(), 0);
    EXPECT_EQ(r.SpanOriginY(), 0);
    EXPECT_EQ(r.SpanWidth(), 81);  // right = (640 + 7) >> 3 = 80, plus one
    EXPECT_EQ(r.SpanHeight(), 81);
    ASSERT_EQ(r.FillSpans().size(), 80u); // sub-scanlines 0..79, one span each
    for (size_t k = 0; k < r.FillSpans().size(); ++k) {
        EXPECT_EQ(r.FillSpans()[k].start, sl::MakeSpanKey(int32_t(k), 0));
        EXPECT_EQ(r.FillSpans()[k].end, sl::MakeSpanKey(int32_t(k), 80));
    }
    EXPECT_TRUE(r.WidenedSpans().empty());
    EXPECT_EQ(r.OverlayWidth(), 12); // ((81 + 7) >> 3) + 1
    EXPECT_EQ(r.OverlayHeight(), 12); // ((81 + 14) >> 3) + 1
    EXPECT_EQ(r.OverlayOriginX(), 0);
    EXPECT_EQ(r.OverlayOriginY(), 0);
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(OverlayAt(r, i, j, 0), (i < 10 && j < 10) ? 64 : 0) << i << "," << j;
            EXPECT_EQ(OverlayAt(r, i, j, 1), 0);
        }
}

TEST(GlyphRasterizerCoverage, EverySubPixelPhaseOfASquareMatchesTheReference)
{
    // A square off the pixel grid, at every one of the 64 phases: the overlay
    // moves by the phase, the total stays 64 per covered pixel.
    const std::vector<PolyShape> square = {Rect64(-200, 330, 440, 970)};
    for (int sy = 0; sy < 8; ++sy) {
        for (int sx = 0; sx < 8; ++sx) {
            SCOPED_TRACE(testing::Message() << "phase " << sx << "," << sy);
            CGlyphRasterizer r;
            Rasterize(r, square, sx, sy);
            EXPECT_EQ(r.OverlayOriginX(), r.SpanOriginX() - sx);
            EXPECT_EQ(r.OverlayOriginY(), r.SpanOriginY() - sy);
            ExpectOverlayMatchesReference(r, square);
        }
    }
}

TEST(GlyphRasterizerCoverage, WindingDecidesUnionsAndHoles)
{
    struct Case {
        const char* name;
        std::vector<PolyShape> shape;
        int insideInner; // coverage of a pixel inside the second shape's core
    } cases[] = {
        {"overlapping squares of one winding fill their union",
         {Rect64(0, 0, 640, 640), Rect64(320, 320, 960, 960)}, 64},
        {"an inner square wound the other way is a hole",
         {Rect64(0, 0, 1280, 1280), Rect64(320, 320, 960, 960, false)}, 0},
        {"an inner square of the same winding stays filled",
         {Rect64(0, 0, 1280, 1280), Rect64(320, 320, 960, 960)}, 64},
        {"overlapping squares of opposite winding cancel where they overlap",
         {Rect64(0, 0, 960, 960), Rect64(320, 320, 1280, 1280, false)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGlyphRasterizer r;
        Rasterize(r, c.shape);
        // Pixel (7, 7) lies inside the second square and inside the first.
        EXPECT_EQ(OverlayAt(r, 7 - r.OverlayOriginX() / 8, 7 - r.OverlayOriginY() / 8), c.insideInner);
        EXPECT_EQ(OverlayAt(r, 1, 1), 64);
        ExpectOverlayMatchesReference(r, c.shape);
    }
}

TEST(GlyphRasterizerCoverage, RandomPolygonsMatchTheReference)
{
    // Polygons whose every edge has a power-of-two height up to 2^13 path
    // units, so the rasterizer's 16.16 slope is exact and the reference can
    // use exact crossings. They self-intersect freely and mix windings.
    const unsigned seed = sltest::TestSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        std::vector<PolyShape> shape;
        int count = 1 + rng() % 3;
        for (int n = 0; n < count; ++n) {
            std::vector<int> heights;
            int steps = 1 + rng() % 4;
            for (int s = 0; s < steps; ++s)
                heights.push_back(1 << (3 + rng() % 7));
            PolyShape poly;
            POINT p = {LONG(int(rng() % 1200) - 600), LONG(int(rng() % 1200) - 600)};
            poly.push_back(p);
            for (int h : heights) {
                p.x += int(rng() % 1000) - 500;
                p.y += h;
                poly.push_back(p);
            }
            std::shuffle(heights.begin(), heights.end(), rng);
            for (size_t s = 0; s < heights.size(); ++s) {
                p.x += int(rng() % 1000) - 500;
                p.y -= heights[s];
                if (s + 1 < heights.size())
                    poly.push_back(p);
            }
            // The last step returns to the start height; its point is a
            // horizontal neighbour of the start.
            poly.push_back({p.x, poly[0].y});
            if (rng() % 2)
                std::reverse(poly.begin(), poly.end());
            shape.push_back(poly);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        CGlyphRasterizer r;
        Rasterize(r, shape, rng() % 8, rng() % 8);
        ExpectOverlayMatchesReference(r, shape);
        if (HasFatalFailure())
            return;
    }
}

TEST(GlyphRasterizerCoverage, TheWalkClosesFiguresOnce)
{
    auto spansOf = [](std::vector<uint8_t> types, std::vector<POINT> points) {
        CGlyphRasterizer r;
        r.SetPath(types.data(), points.data(), uint32_t(points.size()));
        EXPECT_TRUE(r.BuildSpans());
        return r.FillSpans();
    };
    auto equal = [](const std::vector<sl::Span>& a, const std::vector<sl::Span>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](const sl::Span& x, const sl::Span& y) { return x.start == y.start && x.end == y.end; });
    };
    const POINT a = {0, 0}, b = {640, 0}, c = {640, 640}, d = {0, 640};
    const auto implicit = spansOf({6, 2, 2, 2}, {a, b, c, d});
    ASSERT_EQ(implicit.size(), 80u);
    // An explicit close bit, a last point back on the start and a second move
    // before the figure all give the same coverage.
    EXPECT_TRUE(equal(spansOf({6, 2, 2, 3}, {a, b, c, d}), implicit));
    EXPECT_TRUE(equal(spansOf({6, 2, 2, 2, 2}, {a, b, c, d, a}), implicit));
    EXPECT_TRUE(equal(spansOf({6, 6, 2, 2, 2}, {{3000, 5000}, a, b, c, d}), implicit));
    // Two figures: the first is closed by the second move.
    const POINT e = {1280, 0}, f = {1920, 0}, g = {1920, 640}, h = {1280, 640};
    auto two = spansOf({6, 2, 2, 2, 6, 2, 2, 2}, {a, b, c, d, e, f, g, h});
    EXPECT_EQ(two.size(), 160u);
    // A point the outline only passes through (a drawing's non-closing point
    // type) is reached by a straight edge from the next segment.
    EXPECT_TRUE(equal(spansOf({6, 0xFE, 2, 2}, {a, b, c, d}), implicit));
}

TEST(GlyphRasterizerCoverage, CurvesStayInsideTheirControlHullAndCoverIt)
{
    // A closed Bezier "circle" from four arcs and a closed B-spline: both
    // symmetric, inside their hull, and covering their middle fully.
    const double k = 0.5523 * 640;
    const int R = 640;
    std::vector<POINT> pts = {{R, 0},
                              {R, LONG(k)}, {LONG(k), R}, {0, R},
                              {LONG(-k), R}, {-R, LONG(k)}, {-R, 0},
                              {-R, LONG(-k)}, {LONG(-k), -R}, {0, -R},
                              {LONG(k), -R}, {R, LONG(-k)}, {R, 0}};
    std::vector<uint8_t> types = {6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    CGlyphRasterizer r;
    r.SetPath(types.data(), pts.data(), uint32_t(pts.size()));
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    EXPECT_EQ(r.OverlayOriginX(), -80);
    EXPECT_EQ(OverlayAt(r, 10, 10), 64);
    EXPECT_EQ(OverlayAt(r, 0, 0), 0);
    long total = 0;
    for (int j = 0; j < r.OverlayHeight(); ++j)
        for (int i = 0; i < r.OverlayWidth(); ++i) {
            total += OverlayAt(r, i, j);
            // The arcs are flattened from their own start, so the mirror image
            // differs only by the flattening steps.
            EXPECT_NEAR(OverlayAt(r, i, j), OverlayAt(r, 19 - i, j), 6) << "mirror " << i << "," << j;
        }
    // pi * 10^2 pixels of 64, within the flattening error.
    EXPECT_NEAR(total / 64.0, 314.16, 3.0);

    // A B-spline through the corners of a square: start point, two more,
    // then continuation points closing the loop.
    std::vector<POINT> sp = {{0, 0}, {1280, 0}, {1280, 1280}, {0, 1280}, {0, 0}, {1280, 0}, {1280, 1280}};
    std::vector<uint8_t> st = {6, 0xFC, 0xFC, 0xFC, 0xFA, 0xFA, 0xFA};
    CGlyphRasterizer s;
    s.SetPath(st.data(), sp.data(), uint32_t(sp.size()));
    ASSERT_TRUE(s.BuildSpans());
    ASSERT_TRUE(s.BuildOverlay(0, 0, 0, 0.0));
    EXPECT_EQ(OverlayAt(s, 10, 10), 64);
    EXPECT_EQ(OverlayAt(s, 0, 0), 0);
    EXPECT_LE(s.SpanWidth(), 161);
}

namespace {

std::set<std::pair<int, int>> Cells(const std::vector<sl::Span>& spans)
{
    std::set<std::pair<int, int>> cells;
    for (const sl::Span& s : spans)
        for (int x = sl::SpanKeyX(s.start); x < sl::SpanKeyX(s.end); ++x)
            cells.insert({sl::SpanKeyRow(s.start), x});
    return cells;
}

// The widened cells by definition: the fill dilated by the ellipse whose
// row i reaches trunc(sqrt(ry^2 - i^2) * rx / ry + 0.5) columns.
std::set<std::pair<int, int>> DilatedCells(const std::vector<sl::Span>& fill, int rx, int ry)
{
    std::set<std::pair<int, int>> out;
    for (const auto& [row, x] : Cells(fill)) {
        if (ry == 0) {
            for (int dx = -rx; dx <= rx; ++dx)
                out.insert({row, x + dx});
            continue;
        }
        for (int i = -ry; i <= ry; ++i) {
            float s = std::sqrt(float(ry * ry - i * i));
            int w = int(s * rx / ry + 0.5);
            for (int dx = -w; dx <= w; ++dx)
                out.insert({row + i, x + dx});
        }
    }
    return out;
}

} // namespace

TEST(GlyphRasterizerWiden, WidenedSpansAreTheFillDilatedByTheEllipse)
{
    // An L shape and a triangle (exact slopes), with round, flat and tall radii.
    const std::vector<PolyShape> shapes[] = {
        {{{0, 0}, {256, 0}, {256, 512}, {512, 512}, {512, 768}, {0, 768}}},
        {{{0, 0}, {512, 512}, {-256, 512}}},
    };
    const int radii[][2] = {{12, 12}, {20, 6}, {5, 17}, {9, 0}, {1, 1}};
    for (const auto& shape : shapes) {
        for (const auto& radius : radii) {
            SCOPED_TRACE(testing::Message() << "radii " << radius[0] << "," << radius[1]);
            CGlyphRasterizer r;
            SetPolygons(r, shape);
            ASSERT_TRUE(r.BuildSpans());
            ASSERT_TRUE(r.WidenSpans(radius[0], radius[1]));
            EXPECT_EQ(r.BorderExtent(), std::max(radius[0], radius[1]));
            EXPECT_EQ(Cells(r.WidenedSpans()), DilatedCells(r.FillSpans(), radius[0], radius[1]));
            // Sorted, and no two spans of a row touch.
            for (size_t i = 1; i < r.WidenedSpans().size(); ++i)
                EXPECT_LT(r.WidenedSpans()[i - 1].end, r.WidenedSpans()[i].start);
        }
    }
}

TEST(GlyphRasterizerWiden, BorderGrowsTheOverlayByItsRoundedExtent)
{
    CGlyphRasterizer r;
    SetPolygons(r, {Rect64(0, 0, 640, 640)});
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.WidenSpans(0, 0));
    EXPECT_TRUE(r.WidenedSpans().empty());
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    EXPECT_EQ(r.OverlayWidth(), 12); // no margin without border or blur

    ASSERT_TRUE(r.WidenSpans(20, 0)); // horizontal only, extent 20 -> 24
    for (const sl::Span& s : r.WidenedSpans()) {
        EXPECT_EQ(sl::SpanKeyX(s.start), -20);
        EXPECT_EQ(sl::SpanKeyX(s.end), 100);
    }
    EXPECT_EQ(r.WidenedSpans().size(), 80u);
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    EXPECT_EQ(r.BorderExtent(), 24);
    EXPECT_EQ(r.OverlayOriginX(), -24);
    EXPECT_EQ(r.OverlayOriginY(), -24);
    EXPECT_EQ(r.OverlayWidth(), 18);  // ((81 + 48 + 7) >> 3) + 1
    EXPECT_EQ(r.OverlayHeight(), 18); // ((81 + 48 + 14) >> 3) + 1
    // Row of item pixel 5: the border ring is 2.5 px on each side.
    const int j = 5 + 3;
    EXPECT_EQ(OverlayAt(r, 0, j, 1), 32);  // item pixel -3: columns -20..-17 of it
    EXPECT_EQ(OverlayAt(r, 1, j, 1), 64);
    EXPECT_EQ(OverlayAt(r, 3, j, 1), 64);
    EXPECT_EQ(OverlayAt(r, 3, j, 0), 64);
    EXPECT_EQ(OverlayAt(r, 2, j, 0), 0);
    EXPECT_EQ(OverlayAt(r, 15, j, 1), 32);
    EXPECT_EQ(OverlayAt(r, 16, j, 1), 0);
    EXPECT_EQ(OverlayAt(r, 8, 1, 1), 0); // no vertical growth
}

namespace {

// The blur of a plane by its definition, with weight scale 2^16.
std::vector<int> ReferenceBlur(const std::vector<int>& plane, int w, int h, double sigma)
{
    int width = std::max(int(3 * sigma + 0.5) | 1, 3), half = width / 2;
    auto g = [&](double x) { return std::exp(-x * x / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * 3.14159265358979323846)); };
    std::vector<int> k(width);
    k[half] = int(65536 * g(0));
    for (int i = 1; i <= half; ++i)
        k[half - i] = k[half + i] = int(65536 * g(i) + 0.5);
    int sum = 0;
    for (int v : k)
        sum += v;
    std::vector<int> rows(plane.size()), out(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long acc = 0;
            for (int j = 0; j < width; ++j)
                acc += long(plane[y * w + (x + j - half + w) % w]) * k[j];
            rows[y * w + x] = std::clamp(int(acc / sum), 0, 255);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long acc = 0;
            for (int j = 0; j < width; ++j)
                acc += long(rows[((y + j - half + h) % h) * w + x]) * k[j];
            out[y * w + x] = std::clamp(int(acc / sum), 0, 255);
        }
    return out;
}

std::vector<int> ReferencePlane(const CGlyphRasterizer& r, const std::vector<PolyShape>& shape)
{
    std::vector<int> plane(size_t(r.OverlayWidth()) * r.OverlayHeight());
    for (int j = 0; j < r.OverlayHeight(); ++j)
        for (int i = 0; i < r.OverlayWidth(); ++i)
            plane[j * r.OverlayWidth() + i] =
                ReferenceCoverage(shape, r.OverlayOriginX() + 8 * i, r.OverlayOriginY() + 8 * j);
    return plane;
}

} // namespace

TEST(GlyphRasterizerBlur, GaussianBlurAddsItsMarginAndBlursTheFillPlane)
{
    const std::vector<PolyShape> shape = {Rect64(0, 0, 640, 640), {{100, 700}, {612, 1212}, {-412, 1212}}};
    const double sigmas[] = {0.5, 1.0, 2.7};
    for (double sigma : sigmas) {
        SCOPED_TRACE(testing::Message() << "sigma " << sigma);
        CGlyphRasterizer r;
        SetPolygons(r, shape);
        ASSERT_TRUE(r.BuildSpans());
        ASSERT_TRUE(r.BuildOverlay(3, 6, 0, sigma));
        // Margin: trunc(24 sigma + 0.5) | 1, rounded up to a whole pixel.
        int margin = ((int(sigma * 24 + 0.5) | 1) + 7) & ~7;
        EXPECT_EQ(r.OverlayOriginX(), r.SpanOriginX() - 3 - margin);
        EXPECT_EQ(r.OverlayOriginY(), r.SpanOriginY() - 6 - margin);
        std::vector<int> expected = ReferenceBlur(ReferencePlane(r, shape), r.OverlayWidth(), r.OverlayHeight(), sigma);
        for (int j = 0; j < r.OverlayHeight(); ++j)
            for (int i = 0; i < r.OverlayWidth(); ++i) {
                ASSERT_EQ(OverlayAt(r, i, j, 0), expected[j * r.OverlayWidth() + i]) << i << "," << j;
                ASSERT_EQ(OverlayAt(r, i, j, 1), 0);
            }
    }
}

TEST(GlyphRasterizerBlur, BlurAndBoxPassesWorkOnTheWidenedPlaneWhenThereIsABorder)
{
    CGlyphRasterizer r;
    SetPolygons(r, {Rect64(0, 0, 640, 640)});
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.WidenSpans(16, 16));
    ASSERT_TRUE(r.BuildOverlay(0, 0, 2, 0.0));
    // Border 16 plus the box margin 8.
    EXPECT_EQ(r.OverlayOriginX(), -24);
    // The fill plane is untouched, the widened one softened at its edge.
    EXPECT_EQ(OverlayAt(r, 3, 8, 0), 64);
    EXPECT_EQ(OverlayAt(r, 2, 8, 0), 0);
    EXPECT_EQ(OverlayAt(r, 0, 8, 1), 0); // edge pixels keep their values
    EXPECT_GT(OverlayAt(r, 1, 8, 1), 0);
    EXPECT_LT(OverlayAt(r, 1, 8, 1), 64);
    EXPECT_GT(OverlayAt(r, 2, 8, 1), OverlayAt(r, 1, 8, 1));
    EXPECT_EQ(OverlayAt(r, 8, 8, 1), 64);

    // One box pass by its definition on an unbordered square.
    CGlyphRasterizer b;
    const std::vector<PolyShape> shape = {Rect64(0, 0, 333, 517)};
    SetPolygons(b, shape);
    ASSERT_TRUE(b.BuildSpans());
    ASSERT_TRUE(b.BuildOverlay(5, 1, 1, 0.0));
    EXPECT_EQ(b.OverlayOriginX(), -5 - 8);
    std::vector<int> src = ReferencePlane(b, shape);
    const int w = b.OverlayWidth(), h = b.OverlayHeight();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int expected = src[j * w + i];
            if (i > 0 && j > 0 && i < w - 1 && j < h - 1) {
                auto at = [&](int x, int y) { return src[y * w + x]; };
                expected = (4 * at(i, j) + 2 * (at(i - 1, j) + at(i + 1, j) + at(i, j - 1) + at(i, j + 1)) +
                            at(i - 1, j - 1) + at(i + 1, j - 1) + at(i - 1, j + 1) + at(i + 1, j + 1)) >>
                           4;
            }
            ASSERT_EQ(OverlayAt(b, i, j), expected) << i << "," << j;
        }
}

TEST(GlyphRasterizerLifetime, ACopyKeepsTheSpansAndRebuildsItsOwnOverlay)
{
    CGlyphRasterizer r;
    SetPolygons(r, {Rect64(0, 0, 640, 640), Rect64(100, 900, 700, 1300, false)});
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.WidenSpans(8, 8));
    ASSERT_TRUE(r.BuildOverlay(2, 3, 0, 0.0));
    CGlyphRasterizer copy(r);
    EXPECT_EQ(copy.OverlayPixels(), nullptr);
    EXPECT_EQ(copy.OverlayWidth(), 0);
    EXPECT_TRUE(copy.PathPoints().empty());
    EXPECT_EQ(copy.FillSpans().size(), r.FillSpans().size());
    ASSERT_TRUE(copy.BuildOverlay(2, 3, 0, 0.0));
    ASSERT_EQ(copy.OverlayWidth(), r.OverlayWidth());
    ASSERT_EQ(copy.OverlayHeight(), r.OverlayHeight());
    EXPECT_NE(copy.OverlayPixels(), r.OverlayPixels());
    EXPECT_EQ(0, memcmp(copy.OverlayPixels(), r.OverlayPixels(), size_t(r.OverlayWidth()) * r.OverlayHeight() * 2));
    // A rebuilt phase reuses the spans.
    ASSERT_TRUE(r.BuildOverlay(7, 7, 0, 0.0));
    EXPECT_EQ(r.OverlayOriginX(), r.SpanOriginX() - 7 - 8);
    CGlyphRasterizer assigned;
    assigned = r;
    EXPECT_EQ(assigned.WidenedSpans().size(), r.WidenedSpans().size());
    EXPECT_EQ(assigned.OverlayPixels(), nullptr);
}
