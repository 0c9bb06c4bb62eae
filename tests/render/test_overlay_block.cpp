// Overlay blocks taken again from one build to the next: a recycled block
// comes back all zero (its last use's coverage and extents cleared), or is
// given back for a fresh one when it is too small or far too large; and an
// animated item that rebuilds its overlay every frame (other sizes, phases,
// borders, blurs, a spare in between) gets, every time, the very overlay and
// the very blend a rasterizer building it for the first time gets.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_block.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_overlay_block_support.h"
#include "tests/support/test_seed.h"

using sl::CGlyphRasterizer;
using sl::OverlayBlock;
using sl::OverlayBlockUse;
using sl::OverlayRowExtent;
using sltest::AllZero;
using sltest::CSimdFlagsScope;
using sltest::DrawUse;
using sltest::PolyShape;
using sltest::TakeBlock;

namespace {

TEST(OverlayBlock, RecycledBlocksComeBackZeroOrAreReplaced)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    struct Case {
        OverlayBlockUse lastUse;
        OverlayBlockUse next;
        bool recycled; // whether the block of lastUse is taken again
    };
    const Case cases[] = {
        {{1, 1}, {1, 1}, true},
        {{3, 7}, {7, 3}, true},          // same pixels, other shape
        {{33, 17}, {5, 2}, true},        // much smaller, but the block is small
        {{300, 200}, {290, 210}, true},  // a turned line one frame on
        {{300, 200}, {301, 260}, false}, // grew past the block
        {{400, 400}, {40, 40}, false},   // would waste the block
        {{400, 400}, {300, 300}, true},  // within the waste the block may carry
        {{1, 513}, {1, 1}, true},
    };
    for (const Case& c : cases) {
        OverlayBlock block = TakeBlock(sl::OverlayBlockBytes(c.lastUse));
        ASSERT_NE(nullptr, block.bytes);
        ASSERT_GE(block.capacity, sl::OverlayBlockBytes(c.lastUse));
        ASSERT_TRUE(AllZero(block));
        DrawUse(block, c.lastUse, rng);
        // The heap may hand a freed block out again: a fresh block shows in
        // its size, which is that of the new use.
        const size_t formerCapacity = block.capacity;
        const size_t bytes = sl::OverlayBlockBytes(c.next);
        OverlayBlock taken = sl::TakeZeroedOverlayBlock(block, c.lastUse, bytes);
        ASSERT_NE(nullptr, taken.bytes);
        EXPECT_EQ(c.recycled, taken.capacity == formerCapacity)
            << c.lastUse.width << "x" << c.lastUse.height << " -> " << c.next.width << "x" << c.next.height;
        EXPECT_GE(taken.capacity, bytes);
        EXPECT_TRUE(AllZero(taken)) << c.lastUse.width << "x" << c.lastUse.height << " seed " << seed;
        // A second use of the taken block clears as well.
        DrawUse(taken, c.next, rng);
        OverlayBlock again = sl::TakeZeroedOverlayBlock(taken, c.next, bytes);
        EXPECT_TRUE(AllZero(again)) << "second use, seed " << seed;
        sl::FreeOverlayBlock(again);
        EXPECT_EQ(nullptr, again.bytes);
    }
}

// A bar of length x thickness (1/64 pixel) turned by degrees about (cx, cy),
// and a dot beside it, so that the overlay's box changes with the turn while
// the coverage stays a narrow band.
std::vector<PolyShape> TurnedBar(double degrees, int32_t length, int32_t thickness)
{
    const double a = degrees * 3.14159265358979323846 / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = 4000, cy = 3000;
    const double corners[4][2] = {{-length / 2.0, -thickness / 2.0},
                                  {length / 2.0, -thickness / 2.0},
                                  {length / 2.0, thickness / 2.0},
                                  {-length / 2.0, thickness / 2.0}};
    PolyShape bar;
    for (const auto& p : corners)
        bar.push_back({static_cast<LONG>(std::lround(cx + p[0] * c - p[1] * s)),
                       static_cast<LONG>(std::lround(cy + p[0] * s + p[1] * c))});
    return {bar, sltest::Rect64(static_cast<int32_t>(cx) + 9, static_cast<int32_t>(cy) + 5,
                                static_cast<int32_t>(cx) + 200, static_cast<int32_t>(cy) + 170)};
}

// The overlay of r, and its blend (border ring and fill) into a clear picture.
struct Drawn {
    int32_t width, height, originX, originY;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> blended;
};

Drawn Draw(const CGlyphRasterizer& r, bool border)
{
    Drawn d{r.OverlayWidth(), r.OverlayHeight(), r.OverlayOriginX(), r.OverlayOriginY(), {}, {}};
    d.pixels.assign(r.OverlayPixels(), r.OverlayPixels() + static_cast<size_t>(d.width) * d.height * 2);
    sltest::TestPicture picture(400, 300);
    const sl::GlyphColorList colors = {0xC0FF8040, sl::kSingleColorMarker, 0, 0};
    const RECT clip = {0, 0, 400, 300};
    // Drawn so that the overlay's box lands inside the picture.
    const int32_t x = -r.OverlayOriginX() + 16, y = -r.OverlayOriginY() + 16;
    if (border)
        r.BlendOverlay(picture.buffer, x, y, &colors, false, true, clip);
    r.BlendOverlay(picture.buffer, x, y, &colors, true, false, clip);
    d.blended = picture.pixels;
    return d;
}

void ExpectSame(const Drawn& expected, const Drawn& actual, const char* what)
{
    ASSERT_EQ(expected.width, actual.width) << what;
    ASSERT_EQ(expected.height, actual.height) << what;
    ASSERT_EQ(expected.originX, actual.originX) << what;
    ASSERT_EQ(expected.originY, actual.originY) << what;
    ASSERT_TRUE(expected.pixels == actual.pixels) << what;
    ASSERT_TRUE(expected.blended == actual.blended) << what;
}

TEST(OverlayBlock, AnimatedItemsDrawAsIfEveryOverlayWereFresh)
{
    struct Look {
        int32_t border; // 1/8 pixel
        int32_t boxPasses;
        double sigma;
    };
    const Look looks[] = {{0, 0, 0.0}, {24, 0, 0.0}, {0, 0, 2.0}, {24, 0, 2.0}, {16, 2, 0.0}};
    for (uint8_t flags : sltest::SimdSettings()) {
        CSimdFlagsScope scope(flags);
        for (const Look& look : looks) {
            CGlyphRasterizer animated;
            for (int32_t frame = 0; frame < 40; ++frame) {
                // Turns, grows and shrinks; some frames draw two phases (a
                // fractional shadow) and go back to the first.
                const double degrees = frame * 9.0;
                const int32_t length = 9000 - (frame % 13) * 500;
                sltest::SetPolygons(animated, TurnedBar(degrees, length, 700 + (frame % 3) * 200));
                ASSERT_TRUE(animated.BuildSpans());
                ASSERT_TRUE(animated.WidenSpans(look.border, look.border));
                const int32_t phases[][2] = {{frame % 8, (frame * 3) % 8}, {(frame + 5) % 8, frame % 8}};
                const int32_t phaseCount = frame % 4 == 1 ? 2 : 1;
                for (int32_t p = 0; p < phaseCount; ++p) {
                    ASSERT_TRUE(animated.BuildOverlay(phases[p][0], phases[p][1], look.boxPasses, look.sigma));
                    CGlyphRasterizer fresh(animated);
                    ASSERT_TRUE(fresh.BuildOverlay(phases[p][0], phases[p][1], look.boxPasses, look.sigma));
                    ExpectSame(Draw(fresh, look.border != 0), Draw(animated, look.border != 0), "built");
                    if (HasFatalFailure())
                        FAIL() << "frame " << frame << " phase " << p << " border " << look.border << " simd "
                               << int(flags);
                }
                if (phaseCount == 2) {
                    ASSERT_TRUE(animated.SelectOverlay(phases[0][0], phases[0][1]));
                    CGlyphRasterizer fresh(animated);
                    ASSERT_TRUE(fresh.BuildOverlay(phases[0][0], phases[0][1], look.boxPasses, look.sigma));
                    ExpectSame(Draw(fresh, look.border != 0), Draw(animated, look.border != 0), "selected");
                    if (HasFatalFailure())
                        FAIL() << "frame " << frame << " back to the first phase, simd " << int(flags);
                }
            }
        }
    }
}

} // namespace
