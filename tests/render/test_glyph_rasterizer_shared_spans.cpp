// Spans handed over by reference (ShareSpans / UseSharedSpans) draw exactly
// what a copy of them draws, and whoever builds again after taking shared
// spans leaves the shared shape as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "test_glyph_rasterizer_support.h"

using namespace sl;
using namespace sltest;

namespace {

struct SharedSpansCase {
    const char* name;
    std::vector<PolyShape> polygons;
    int32_t borderX; // 1/8 pixel; 0 and 0: not widened
    int32_t borderY;
    int32_t boxPasses;
    double sigma;
};

std::vector<SharedSpansCase> SharedSpansCases()
{
    const PolyShape triangle = {{13, 7}, {900, 301}, {211, 777}};
    const PolyShape ring = Rect64(50, 40, 1250, 900);
    const PolyShape hole = Rect64(300, 260, 1000, 650, false);
    return {
        {"square", {Rect64(0, 0, 640, 640)}, 0, 0, 0, 0.0},
        {"triangle", {triangle}, 0, 0, 0, 0.0},
        {"ring_bordered", {ring, hole}, 24, 24, 0, 0.0},
        {"triangle_elliptic_border", {triangle}, 40, 9, 0, 0.0},
        {"ring_box_blur", {ring, hole}, 0, 0, 2, 0.0},
        {"triangle_border_gaussian", {triangle}, 16, 16, 0, 1.5},
        {"negative_coordinates", {Rect64(-900, -333, -17, 455)}, 8, 8, 1, 0.0},
    };
}

void BuildShapeOf(CGlyphRasterizer& r, const SharedSpansCase& c)
{
    SetPolygons(r, c.polygons);
    ASSERT_TRUE(r.BuildSpans());
    if (c.borderX != 0 || c.borderY != 0) {
        ASSERT_TRUE(r.WidenSpans(c.borderX, c.borderY));
    }
}

// Overlay geometry and bytes, for comparing two rasterizers' overlays.
struct OverlayImage {
    int32_t originX, originY, width, height, unclippedWidth;
    std::vector<uint8_t> bytes;
    bool operator==(const OverlayImage&) const = default;
};

OverlayImage OverlayOf(CGlyphRasterizer& r, int32_t phaseX, int32_t phaseY, const SharedSpansCase& c)
{
    EXPECT_TRUE(r.BuildOverlay(phaseX, phaseY, c.boxPasses, c.sigma));
    OverlayImage image = {r.OverlayOriginX(), r.OverlayOriginY(), r.OverlayWidth(), r.OverlayHeight(),
                          r.UnclippedOverlayWidth(), {}};
    const size_t bytes = static_cast<size_t>(r.OverlayWidth()) * r.OverlayHeight() * 2;
    if (bytes)
        image.bytes.assign(r.OverlayPixels(), r.OverlayPixels() + bytes);
    return image;
}

void ExpectSameSpans(const CGlyphRasterizer& a, const CGlyphRasterizer& b)
{
    EXPECT_EQ(a.SpanOriginX(), b.SpanOriginX());
    EXPECT_EQ(a.SpanOriginY(), b.SpanOriginY());
    EXPECT_EQ(a.SpanWidth(), b.SpanWidth());
    EXPECT_EQ(a.SpanHeight(), b.SpanHeight());
    EXPECT_EQ(a.BorderExtent(), b.BorderExtent());
    ASSERT_EQ(a.FillSpans().size(), b.FillSpans().size());
    ASSERT_EQ(a.WidenedSpans().size(), b.WidenedSpans().size());
    EXPECT_EQ(0, std::memcmp(a.FillSpans().data(), b.FillSpans().data(), a.FillSpans().size() * sizeof(Span)));
    EXPECT_EQ(0, std::memcmp(a.WidenedSpans().data(), b.WidenedSpans().data(),
                             a.WidenedSpans().size() * sizeof(Span)));
}

} // namespace

// The builder, its shared shape and a taker draw what a copy (the former
// hand-over) draws, at every sub-pixel phase, plain and SSE2.
TEST(GlyphRasterizerSharedSpans, DrawLikeACopy)
{
    for (const uint8_t simd : SimdSettings()) {
        CSimdFlagsScope scope(simd);
        for (const SharedSpansCase& c : SharedSpansCases()) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(int(simd));
            CGlyphRasterizer builder;
            BuildShapeOf(builder, c);
            const CGlyphRasterizer copy(builder);
            ASSERT_FALSE(copy.FillSpans().empty());
            const std::shared_ptr<const CGlyphRasterizer> shape = builder.ShareSpans();
            CGlyphRasterizer taker;
            SetPolygons(taker, {Rect64(0, 0, 64, 64)}); // a path the hand-over drops
            taker.UseSharedSpans(shape);
            EXPECT_TRUE(taker.PathTypes().empty());
            ExpectSameSpans(copy, *shape);
            ExpectSameSpans(copy, builder);
            ExpectSameSpans(copy, taker);
            EXPECT_EQ(shape->FillSpans().data(), taker.FillSpans().data()); // not copied
            EXPECT_EQ(shape->FillSpans().data(), builder.FillSpans().data());
            for (int32_t phaseY = 0; phaseY < 8; phaseY += 3) {
                for (int32_t phaseX = 0; phaseX < 8; phaseX += 5) {
                    CGlyphRasterizer reference(copy);
                    const OverlayImage expected = OverlayOf(reference, phaseX, phaseY, c);
                    EXPECT_EQ(expected, OverlayOf(taker, phaseX, phaseY, c));
                    EXPECT_EQ(expected, OverlayOf(builder, phaseX, phaseY, c));
                }
            }
        }
    }
}

// A taker that builds or widens again gets its own spans; the shape, the
// builder and other takers keep theirs. Copies and takers of takers share too.
TEST(GlyphRasterizerSharedSpans, RebuildLeavesTheShape)
{
    const std::vector<SharedSpansCase> cases = SharedSpansCases();
    const SharedSpansCase& bordered = cases[2];
    CGlyphRasterizer builder;
    BuildShapeOf(builder, bordered);
    const CGlyphRasterizer before(builder);
    const std::shared_ptr<const CGlyphRasterizer> shape = builder.ShareSpans();

    // Widening a shared fill again: widened spans of its own, as a private
    // build gives them.
    CGlyphRasterizer rewidened;
    rewidened.UseSharedSpans(shape);
    ASSERT_TRUE(rewidened.WidenSpans(48, 8));
    CGlyphRasterizer privateBuild(before);
    ASSERT_TRUE(privateBuild.WidenSpans(48, 8));
    ExpectSameSpans(privateBuild, rewidened);
    EXPECT_NE(shape->WidenedSpans().data(), rewidened.WidenedSpans().data());

    // Building another outline: the new one's spans.
    CGlyphRasterizer rebuilt;
    rebuilt.UseSharedSpans(shape);
    BuildShapeOf(rebuilt, cases[1]);
    CGlyphRasterizer fresh;
    BuildShapeOf(fresh, cases[1]);
    ExpectSameSpans(fresh, rebuilt);

    // A copy of a taker and a taker of a re-shared taker read the same arrays.
    CGlyphRasterizer taker;
    taker.UseSharedSpans(shape);
    const CGlyphRasterizer copyOfTaker(taker);
    EXPECT_EQ(shape->FillSpans().data(), copyOfTaker.FillSpans().data());
    const std::shared_ptr<const CGlyphRasterizer> reshared = taker.ShareSpans();
    CGlyphRasterizer second;
    second.UseSharedSpans(reshared);
    EXPECT_EQ(shape->WidenedSpans().data(), second.WidenedSpans().data());

    ExpectSameSpans(before, *shape);
    ExpectSameSpans(before, builder);
    ExpectSameSpans(before, copyOfTaker);
    ExpectSameSpans(before, second);
}

// The taken spans outlive the shape's last other owner.
TEST(GlyphRasterizerSharedSpans, TakerKeepsTheSpansAlive)
{
    const SharedSpansCase c = SharedSpansCases()[3];
    CGlyphRasterizer taker;
    CGlyphRasterizer reference;
    {
        auto builder = std::make_unique<CGlyphRasterizer>();
        BuildShapeOf(*builder, c);
        reference = *builder;
        taker.UseSharedSpans(builder->ShareSpans());
    }
    ExpectSameSpans(reference, taker);
    EXPECT_EQ(OverlayOf(reference, 3, 5, c), OverlayOf(taker, 3, 5, c));
}
