// Widening against the former whole-shape algorithm (one merge of the moved
// and grown fill spans into the result per row offset), kept here as the
// reference: random shapes and radii must give the identical span lists.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/support/test_seed.h"

using sl::CGlyphRasterizer;
using sl::Span;
using sltest::PolyShape;
using sltest::SetPolygons;

namespace {

void EmitReference(std::vector<Span>& out, const Span& next)
{
    if (!out.empty() && next.start <= out.back().end)
        out.back().end = std::max(out.back().end, next.end);
    else
        out.push_back(next);
}

// destination U (fill moved down dy rows, grown by dx at both ends).
void MergeOffsetReference(std::vector<Span>& destination, const std::vector<Span>& fill, int32_t dx, int32_t dy)
{
    const uint64_t rowShift = static_cast<uint64_t>(static_cast<int64_t>(dy)) << 32;
    const uint64_t grow = static_cast<uint64_t>(static_cast<int64_t>(dx));
    std::vector<Span> out;
    size_t a = 0, b = 0;
    while (a < destination.size() && b < fill.size()) {
        const uint64_t bStart = fill[b].start + rowShift - grow;
        if (destination[a].start <= bStart) {
            EmitReference(out, destination[a++]);
        } else {
            EmitReference(out, {bStart, fill[b].end + rowShift + grow});
            ++b;
        }
    }
    for (; a < destination.size(); ++a)
        EmitReference(out, destination[a]);
    for (; b < fill.size(); ++b)
        EmitReference(out, {fill[b].start + rowShift - grow, fill[b].end + rowShift + grow});
    destination.swap(out);
}

std::vector<Span> WidenReference(const std::vector<Span>& fill, int32_t rx, int32_t ry)
{
    rx = std::max(rx, 0);
    ry = std::max(ry, 0);
    std::vector<Span> widened;
    if (fill.empty() || (rx == 0 && ry == 0))
        return widened;
    if (ry > 0) {
        for (int32_t i = -ry; i <= ry; ++i) {
            float s = std::sqrt(static_cast<float>(ry * ry - i * i));
            int32_t w = static_cast<int32_t>(s * rx / ry + 0.5);
            MergeOffsetReference(widened, fill, w, i);
        }
    } else {
        MergeOffsetReference(widened, fill, rx, 0);
    }
    return widened;
}

// Rectangles, triangles and stars in 1/64 pixel, some wound backwards (holes
// under the nonzero rule), some far apart so rows have empty stretches.
std::vector<PolyShape> RandomShapes(std::mt19937& random)
{
    std::uniform_int_distribution<int32_t> coordinate(-1500, 3000), size(1, 900), count(1, 6), kind(0, 2);
    std::vector<PolyShape> shapes;
    const int n = count(random);
    for (int k = 0; k < n; ++k) {
        const int32_t x = coordinate(random), y = coordinate(random);
        switch (kind(random)) {
        case 0:
            shapes.push_back(sltest::Rect64(x, y, x + size(random), y + size(random), random() % 3 != 0));
            break;
        case 1:
            shapes.push_back({{x, y}, {x + size(random), y + size(random)}, {x - size(random), y + size(random)}});
            break;
        default: {
            // A five-pointed star drawn in one stroke: its centre winds twice.
            const double radius = size(random);
            PolyShape star;
            for (int p = 0; p < 5; ++p) {
                const double angle = p * 4 * 3.14159265358979 / 5;
                star.push_back({x + static_cast<LONG>(radius * std::sin(angle)),
                                y - static_cast<LONG>(radius * std::cos(angle))});
            }
            shapes.push_back(star);
            break;
        }
        }
    }
    return shapes;
}

// A ring (outer polygon clockwise, inner one backwards) of `sides` sides,
// squashed and turned, like the bowl of a glyph: its sloped and curved edges
// give rows whose spans stick out of their neighbours on both sides.
std::vector<PolyShape> Ring(int32_t cx, int32_t cy, double radius, double inner, double squash, double turn,
                            int sides)
{
    PolyShape outer, hole;
    for (int p = 0; p < sides; ++p) {
        const double a = 2 * 3.14159265358979 * p / sides;
        const double x = std::cos(a), y = std::sin(a) * squash;
        const double rx = x * std::cos(turn) - y * std::sin(turn), ry = x * std::sin(turn) + y * std::cos(turn);
        outer.push_back({cx + static_cast<LONG>(radius * rx), cy + static_cast<LONG>(radius * ry)});
        hole.push_back({cx + static_cast<LONG>(inner * rx), cy + static_cast<LONG>(inner * ry)});
    }
    std::reverse(hole.begin(), hole.end());
    return inner > 0 ? std::vector<PolyShape>{outer, hole} : std::vector<PolyShape>{outer};
}

// A line of glyph-like pieces: rings, slanted stems and serifs side by side, as
// many rows of a rotated subtitle line cross.
std::vector<PolyShape> GlyphLine(std::mt19937& random, int glyphs, double turn)
{
    std::uniform_int_distribution<int32_t> size(200, 3200), kind(0, 2);
    std::vector<PolyShape> shapes;
    const double c = std::cos(turn), s = std::sin(turn);
    for (int g = 0; g < glyphs; ++g) {
        const int32_t height = size(random);
        const double along = g * 2400.0;
        const int32_t x = static_cast<int32_t>(along * c), y = static_cast<int32_t>(along * s);
        switch (kind(random)) {
        case 0:
            for (PolyShape& p : Ring(x, y, height / 2.0, height / 3.0, 0.6 + 0.1 * (g % 5), turn + 0.3 * g, 24))
                shapes.push_back(p);
            break;
        case 1: {
            // A stem slanted by the line's turn, with a serif foot.
            const double w = height / 6.0, h = static_cast<double>(height);
            const double pts[][2] = {{0, 0}, {w, 0}, {w, h}, {2 * w, h}, {2 * w, h + w}, {-w, h + w}, {-w, h}, {0, h}};
            PolyShape stem;
            for (const auto& pt : pts)
                stem.push_back({x + static_cast<LONG>(pt[0] * c - pt[1] * s), y + static_cast<LONG>(pt[0] * s + pt[1] * c)});
            shapes.push_back(stem);
            break;
        }
        default:
            for (PolyShape& p : Ring(x, y, height / 2.0, 0, 1.0, turn, 7 + g % 9))
                shapes.push_back(p);
            break;
        }
    }
    return shapes;
}

// On the plain path and, where the processor has it, the SSE2 one.
void ExpectWidenedEqualsReference(CGlyphRasterizer& r, int32_t rx, int32_t ry)
{
    const std::vector<Span> expected = WidenReference(r.FillSpans(), rx, ry);
    for (const uint8_t flags : sltest::SimdSettings()) {
        SCOPED_TRACE(testing::Message() << "radii " << rx << "," << ry << " simd " << int(flags));
        sltest::CSimdFlagsScope scope(flags);
        ASSERT_TRUE(r.WidenSpans(rx, ry));
        const std::vector<Span>& actual = r.WidenedSpans();
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            ASSERT_EQ(actual[i].start, expected[i].start) << "span " << i;
            ASSERT_EQ(actual[i].end, expected[i].end) << "span " << i;
        }
    }
}

// Each shape filled, then widened by every pair of radii on both paths.
void ExpectShapesWidenLikeTheReference(const std::vector<std::vector<PolyShape>>& shapes,
                                       std::span<const std::pair<int32_t, int32_t>> radii)
{
    for (size_t c = 0; c < shapes.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "shape " << c);
        CGlyphRasterizer r;
        SetPolygons(r, shapes[c]);
        ASSERT_TRUE(r.BuildSpans());
        ASSERT_FALSE(r.FillSpans().empty());
        for (const auto& [rx, ry] : radii)
            ExpectWidenedEqualsReference(r, rx, ry);
    }
}

} // namespace

TEST(GlyphRasterizerWidenReference, WidenedSpansEqualTheWholeShapeMergesOnGlyphLines)
{
    // Lines of glyph-like pieces at several turns (level, slight, steep,
    // upright, backwards), the radii of real borders and unequal axes.
    const unsigned seed = sltest::TestSeed();
    std::mt19937 random(seed);
    const double turns[] = {0.0, 0.05, 0.4, 0.785, 1.5708, 2.7, -0.3};
    const std::pair<int32_t, int32_t> radii[] = {{24, 24}, {8, 8}, {16, 16}, {1, 1}, {3, 17}, {40, 6},
                                                 {0, 24},  {24, 0}, {80, 80}, {13, 11}, {7, 64}};
    for (const double turn : turns) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " turn " << turn);
        CGlyphRasterizer r;
        SetPolygons(r, GlyphLine(random, 12, turn));
        ASSERT_TRUE(r.BuildSpans());
        for (const auto& [rx, ry] : radii)
            ExpectWidenedEqualsReference(r, rx, ry);
    }
}

TEST(GlyphRasterizerWidenReference, HostileSizesMatchTheReference)
{
    // The widest radius kept, a sliver far wider than tall, a needle far
    // taller than wide, a staircase whose every row sticks out of the last,
    // and a comb of many narrow teeth in one row.
    constexpr int32_t kMax = CGlyphRasterizer::kMaxBorderRadiusPixels * 8;
    PolyShape stairs;
    for (int step = 0; step < 40; ++step) {
        stairs.push_back({step * 64, step * 8});
        stairs.push_back({(step + 1) * 64, step * 8});
    }
    stairs.push_back({40 * 64, 40 * 8});
    stairs.push_back({0, 40 * 8});
    std::vector<PolyShape> comb;
    for (int tooth = 0; tooth < 200; ++tooth)
        comb.push_back(sltest::Rect64(tooth * 24, (tooth % 7) * 8, tooth * 24 + 8, 400 + (tooth % 3) * 8));
    const std::vector<std::pair<std::vector<PolyShape>, std::vector<std::pair<int32_t, int32_t>>>> cases = {
        {{sltest::Rect64(0, 0, 64, 64)}, {{kMax, kMax}, {kMax, 1}, {1, kMax}, {kMax + 100, 3}}},
        {{sltest::Rect64(-400000, 0, 400000, 24)}, {{24, 24}, {1, 160}}},
        {{sltest::Rect64(0, -200000, 16, 200000)}, {{24, 24}, {160, 1}}},
        {{stairs}, {{24, 24}, {3, 3}, {8, 40}, {40, 8}}},
        {comb, {{1, 1}, {2, 24}, {24, 24}, {4, 2}}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        CGlyphRasterizer r;
        SetPolygons(r, cases[c].first);
        ASSERT_TRUE(r.BuildSpans());
        ASSERT_FALSE(r.FillSpans().empty());
        for (const auto& [rx, ry] : cases[c].second) {
            // Radii beyond the widest kept are cut before widening.
            ExpectWidenedEqualsReference(r, std::min(rx, kMax), std::min(ry, kMax));
            const std::vector<Span> cut = r.WidenedSpans();
            ASSERT_TRUE(r.WidenSpans(rx, ry));
            EXPECT_EQ(r.WidenedSpans().size(), cut.size());
        }
    }
}

TEST(GlyphRasterizerWidenReference, StrokesThatSplitJoinTouchOrPassMatchTheReference)
{
    // Strokes that split and join again (an "A" with its counter, a "U", a
    // crossing "X"), steps whose rows only touch corner to corner or stand a
    // quarter pixel apart, spans that touch within a row (two boxes of
    // opposite winding side by side), teeth ending at different rows while
    // their neighbours go on, and scattered dots whose grown order changes
    // from row to row.
    const PolyShape letterA = {{0, 0}, {600, 1600}, {-600, 1600}};
    const PolyShape counterA = {{0, 400}, {-300, 1200}, {300, 1200}};
    const PolyShape letterU = {{0, 0}, {200, 0}, {200, 1000}, {600, 1000}, {600, 0}, {800, 0}, {800, 1200}, {0, 1200}};
    const PolyShape barDown = {{0, 0}, {160, 0}, {1000, 1400}, {840, 1400}};
    const PolyShape barUp = {{840, 0}, {1000, 0}, {160, 1400}, {0, 1400}};
    std::vector<PolyShape> touchingSteps, apartSteps, teeth, dots;
    for (int step = 0; step < 24; ++step) {
        touchingSteps.push_back(sltest::Rect64(step * 64, step * 8, step * 64 + 64, step * 8 + 8));
        apartSteps.push_back(sltest::Rect64(step * 80, step * 8, step * 80 + 64, step * 8 + 8));
    }
    for (int tooth = 0; tooth < 30; ++tooth)
        teeth.push_back(sltest::Rect64(tooth * 40, 0, tooth * 40 + 24, 16 + ((tooth * 37) % 11) * 40));
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int32_t> dotX(0, 4000), dotY(0, 250), dotWidth(8, 200);
    for (int dot = 0; dot < 300; ++dot) {
        const int32_t x = dotX(random), y = dotY(random) * 8;
        dots.push_back(sltest::Rect64(x, y, x + dotWidth(random), y + 8));
    }
    const std::vector<std::vector<PolyShape>> shapes = {
        {letterA, counterA},
        {letterU},
        {barDown, barUp},
        touchingSteps,
        apartSteps,
        {sltest::Rect64(0, 0, 400, 800, true), sltest::Rect64(400, 0, 800, 800, false),
         sltest::Rect64(800, 400, 1200, 1200, true)},
        teeth,
        dots,
    };
    const std::pair<int32_t, int32_t> radii[] = {{1, 1}, {0, 24}, {24, 0}, {24, 24}, {2, 40},
                                                 {80, 80}, {40, 3}, {1, 0}, {0, 1}, {200, 120}};
    ExpectShapesWidenLikeTheReference(shapes, radii);
}

TEST(GlyphRasterizerWidenReference, WidenedSpansEqualTheWholeShapeMergesOnRandomShapes)
{
    // 1/8 pixel radii: none, fractional pixels, whole pixels up to 20, one
    // axis only and unequal axes; then random pairs.
    std::vector<std::pair<int32_t, int32_t>> radii = {
        {0, 0},  {1, 1},  {3, 3},   {5, 0},   {0, 7},   {8, 8},    {12, 12},  {13, 29},
        {24, 24}, {29, 13}, {80, 80}, {160, 160}, {160, 1}, {1, 160}, {40, 0},  {0, 40},
    };
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int32_t> radius(0, 160);
    for (int k = 0; k < 24; ++k)
        radii.push_back({radius(random), radius(random)});

    for (int shapeIndex = 0; shapeIndex < 12; ++shapeIndex) {
        const std::vector<PolyShape> shapes = RandomShapes(random);
        CGlyphRasterizer r;
        SetPolygons(r, shapes);
        if (!r.BuildSpans())
            continue;
        SCOPED_TRACE(testing::Message() << "shape " << shapeIndex);
        for (const auto& [rx, ry] : radii)
            ExpectWidenedEqualsReference(r, rx, ry);
    }
}

TEST(GlyphRasterizerWidenReference, SingleRowsAndNegativeRadiiMatchTheReference)
{
    // A one-sub-scanline sliver, two slivers with empty rows between, and
    // negative radii (counted as 0).
    const std::vector<std::vector<PolyShape>> cases = {
        {sltest::Rect64(0, 0, 640, 16)},
        {sltest::Rect64(0, 0, 64, 16), sltest::Rect64(100, 600, 300, 620)},
    };
    const std::pair<int32_t, int32_t> radii[] = {{-4, 6}, {6, -4}, {-1, -1}, {17, 17}, {2, 90}};
    ExpectShapesWidenLikeTheReference(cases, radii);
}

TEST(GlyphRasterizerWidenReference, ShapesAtTheEdgeOfThe16BitPassMatchTheReference)
{
    // The SSE2 pass takes 16-bit lanes while the shape's width plus the
    // border on both sides fits 65535 eighths, and 32-bit lanes beyond: bars
    // and pairs of far-apart strokes whose grown width is just inside, at and
    // just past that edge.
    for (const int32_t radius : {24, 80}) {
        for (const int32_t over : {-1, 0, 1}) {
            const int32_t width = 65535 - 2 * radius + over; // eighths
            SCOPED_TRACE(testing::Message() << "radius " << radius << " width " << width);
            const std::vector<std::vector<PolyShape>> shapes = {
                {sltest::Rect64(0, 0, width * 8, 64 * 8)},
                {sltest::Rect64(0, 0, 64, 64 * 8), sltest::Rect64(width * 8 - 64, 160, width * 8, 48 * 8),
                 {{300000, 0}, {300640, 0}, {200000, 64 * 8}, {199360, 64 * 8}}},
            };
            for (const std::vector<PolyShape>& shape : shapes) {
                CGlyphRasterizer r;
                SetPolygons(r, shape);
                ASSERT_TRUE(r.BuildSpans());
                ASSERT_FALSE(r.FillSpans().empty());
                ExpectWidenedEqualsReference(r, radius, radius);
                ExpectWidenedEqualsReference(r, radius, 3);
            }
        }
    }
}

TEST(GlyphRasterizerWidenReference, RowsWhoseChainsArriveOutOfOrderMatchTheReference)
{
    // Strokes that begin left of many strokes already reached: each output
    // row where they enter must move them past all the others, far more
    // moves than a row's sort may spend, so the row is sorted at once. Then
    // strokes that enter one by one to the left, and two combs whose teeth
    // interleave from row to row.
    std::vector<PolyShape> lateLeft, stepLeft, interleaved;
    for (int tooth = 0; tooth < 100; ++tooth)
        lateLeft.push_back(sltest::Rect64(40000 + tooth * 40, 0, 40000 + tooth * 40 + 16, 2000));
    for (int tooth = 0; tooth < 300; ++tooth)
        lateLeft.push_back(sltest::Rect64(tooth * 40, 800, tooth * 40 + 16, 1600));
    for (int tooth = 0; tooth < 120; ++tooth)
        stepLeft.push_back(sltest::Rect64((120 - tooth) * 48, tooth * 8, (120 - tooth) * 48 + 16, 1200));
    for (int tooth = 0; tooth < 60; ++tooth) {
        interleaved.push_back(sltest::Rect64(tooth * 96, 0, tooth * 96 + 24, 640));
        interleaved.push_back(sltest::Rect64(tooth * 96 + 40, 8 + (tooth % 5) * 8, tooth * 96 + 64, 720));
    }
    const std::vector<std::vector<PolyShape>> shapes = {lateLeft, stepLeft, interleaved};
    const std::pair<int32_t, int32_t> radii[] = {{24, 24}, {3, 40}, {80, 80}, {400, 2}};
    ExpectShapesWidenLikeTheReference(shapes, radii);
}

TEST(GlyphRasterizerWidenReference, BorderRadiiFromHalfAPixelToTwentyMatchTheReference)
{
    // Every radius of a real border from half a pixel to 20 pixels in
    // quarter-pixel steps, equal and odd pairs of axes, on a small glyph line
    // at a turn, a shape of a few eighths, and shapes far from the origin on
    // both sides.
    std::mt19937 random(20261227);
    const std::vector<std::vector<PolyShape>> shapes = {
        GlyphLine(random, 4, 0.6),
        {sltest::Rect64(0, 0, 8, 8)},
        {sltest::Rect64(3, 5, 19, 13), sltest::Rect64(70, 0, 78, 24)},
        {sltest::Rect64(-2000000, -1800000, -1999000, -1799200), sltest::Rect64(-1990000, -1800000, -1989800, -1799000)},
        {sltest::Rect64(1900000, 1700000, 1900500, 1703000)},
    };
    for (size_t c = 0; c < shapes.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "shape " << c);
        CGlyphRasterizer r;
        SetPolygons(r, shapes[c]);
        ASSERT_TRUE(r.BuildSpans());
        ASSERT_FALSE(r.FillSpans().empty());
        for (int32_t radius = 4; radius <= 160; radius += 2) {
            ExpectWidenedEqualsReference(r, radius, radius);
            ExpectWidenedEqualsReference(r, radius + 1, radius / 2 + 1);
            ExpectWidenedEqualsReference(r, radius / 3 + 1, radius + 3);
        }
    }
}
