// Spans cut to a window around the target: inside the target every pixel
// must be what the whole outline draws (fill, border ring, blur, karaoke
// colour split), while the parts far outside are never rasterised; and a
// layout item rebuilds its cut spans once it has moved beyond them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/raster/glyph_rasterizer.h"
#include "render/styled_text/drawing_item.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_layout_line_support.h"

namespace {

using sltest::PolyShape;
using sltest::Rect64;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

struct ClipCase {
    const char* name;
    std::vector<PolyShape> shape; // 1/64 pixel, relative to the item
    int32_t x, y;                 // item position, 1/8 pixel
    int32_t rx, ry;               // border radii, 1/8 pixel
    int32_t boxPasses;
    double sigma;
    bool cutAway; // the window leaves part of the outline out
};

// Draws the case into picture: the fill in two colours split at the middle
// of the (unclipped) overlay, then the border ring in a third colour.
void Draw(sl::CGlyphRasterizer& r, const ClipCase& c, const RECT* window, sltest::CTestPicture& picture)
{
    sltest::SetPolygons(r, c.shape);
    ASSERT_TRUE(r.BuildSpans(window)) << c.name;
    ASSERT_TRUE(r.WidenSpans(c.rx, c.ry)) << c.name;
    ASSERT_TRUE(r.BuildOverlay(c.x, c.y, c.boxPasses, c.sigma)) << c.name;
    const sl::GlyphColorList fill = {0xFFFF2010, 0, 0xC010FF20, r.UnclippedOverlayWidth() / 2};
    const sl::GlyphColorList ring = {0xFF2030FF, sl::kSingleColorMarker, 0, 0};
    r.BlendOverlay(picture.buffer, c.x, c.y, &fill, true, false, picture.Whole());
    if (c.rx > 0 || c.ry > 0)
        r.BlendOverlay(picture.buffer, c.x, c.y, &ring, false, true, picture.Whole());
}

// The target in the item's span units, grown by what border and blur reach.
RECT TargetWindow(const ClipCase& c)
{
    const int32_t reach = std::max(c.rx, c.ry) + sl::CGlyphRasterizer::BlurMargin(c.boxPasses, c.sigma) + 16;
    return {-c.x - reach, -c.y - reach, kWidth * 8 - c.x + reach, kHeight * 8 - c.y + reach};
}

TEST(GlyphRasterizerClip, InsideTheTargetTheCutSpansDrawWhatTheWholeOutlineDraws)
{
    const int32_t px = 64; // one pixel in path units
    const ClipCase cases[] = {
        {"square far over every edge, border", {Rect64(-100 * px, -80 * px, 200 * px, 150 * px)}, 84, 26, 24, 24, 0,
         0, true},
        {"square over every edge, gaussian blur", {Rect64(-100 * px, -80 * px, 200 * px, 150 * px)}, 84, 26, 0, 0, 0,
         2.5, true},
        {"elliptical border and box blur", {Rect64(-300 * px, 5 * px, 30 * px, 400 * px)}, 3, 5, 16, 40, 2, 0, true},
        {"slanted edges crossing left and right",
         {{{-500 * px, 10 * px}, {600 * px, 30 * px}, {20 * px, 400 * px}}},
         0, 0, 8, 8, 0, 1.0, true},
        {"opposite windings over the left edge",
         {Rect64(-200 * px, 4 * px, 30 * px, 30 * px), Rect64(-100 * px, 10 * px, 10 * px, 40 * px, false)}, 5, 3, 12,
         12, 0, 0, true},
        {"item placed left of and above the target", {Rect64(0, 0, 400 * px, 300 * px)}, -30 * 8 - 3, -20 * 8 - 5, 20,
         20, 1, 0.8, true},
        {"wholly below the target", {Rect64(0, 200 * px, 50 * px, 260 * px)}, 0, 0, 16, 16, 0, 0, true},
        {"wholly inside the target", {Rect64(3 * px, 4 * px, 50 * px, 40 * px)}, 7, 9, 16, 16, 1, 1.5, false},
    };
    for (const ClipCase& c : cases) {
        sl::CGlyphRasterizer whole, cut;
        sltest::CTestPicture expected(kWidth, kHeight), got(kWidth, kHeight);
        Draw(whole, c, nullptr, expected);
        const RECT window = TargetWindow(c);
        Draw(cut, c, &window, got);
        EXPECT_EQ(got.Pixels(), expected.Pixels()) << c.name;
        if (cut.OverlayPixels()) { // none when nothing of the outline is near
            EXPECT_EQ(cut.UnclippedOverlayWidth(), whole.OverlayWidth()) << c.name;
        }
        EXPECT_EQ(whole.UnclippedOverlayWidth(), whole.OverlayWidth()) << c.name;
        const int64_t wholeArea = int64_t(whole.OverlayWidth()) * whole.OverlayHeight();
        const int64_t cutArea = int64_t(cut.OverlayWidth()) * cut.OverlayHeight();
        if (c.cutAway) {
            EXPECT_LT(cutArea, wholeArea) << c.name;
            EXPECT_LT(cut.FillSpans().size(), whole.FillSpans().size()) << c.name;
        } else {
            EXPECT_EQ(cutArea, wholeArea) << c.name;
            EXPECT_EQ(cut.FillSpans().size(), whole.FillSpans().size()) << c.name;
        }
        EXPECT_TRUE(cut.SpansCover(window)) << c.name;
        EXPECT_TRUE(whole.SpansCover(window)) << c.name;
    }
}

TEST(GlyphRasterizerClip, CutSpansCoverOnlyTheirWindow)
{
    const int32_t px = 64;
    sl::CGlyphRasterizer r;
    sltest::SetPolygons(r, {Rect64(-1000 * px, 0, 1000 * px, 10 * px)});
    const RECT window = {-80, -80, 800, 800};
    ASSERT_TRUE(r.BuildSpans(&window));
    EXPECT_EQ(r.SpanOriginX(), -80);
    EXPECT_EQ(r.SpanWidth(), 880);
    struct Case {
        RECT window;
        bool covered;
    };
    const Case cases[] = {
        {{-80, -80, 800, 800}, true},
        {{0, 0, 400, 40}, true},
        {{-81, 0, 400, 40}, false},      // one column left of what was kept
        {{0, 0, 801, 40}, false},
        {{0, 100 * 8, 800, 200 * 8}, true}, // below the outline: nothing is needed there
        {{5000, 0, 6000, 40}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.SpansCover(c.window), c.covered) << c.window.left << "," << c.window.right;

    // Nothing of the outline inside the window: true, no spans, no overlay.
    const RECT away = {0, 500 * 8, 800, 600 * 8};
    sltest::SetPolygons(r, {Rect64(-1000 * px, 0, 1000 * px, 10 * px)});
    ASSERT_TRUE(r.BuildSpans(&away));
    EXPECT_TRUE(r.FillSpans().empty());
    EXPECT_FALSE(r.SpansCover(window));
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0));
    EXPECT_EQ(r.OverlayPixels(), nullptr);
}

// A drawing item far larger than the target, drawn through PrepareOverlay
// with and without the visible area, at positions that move it across the
// target: the cut item is rebuilt where its spans no longer reach and always
// draws the pixels of the uncut one.
TEST(GlyphRasterizerClip, ALayoutItemRebuildsItsCutSpansWhereItMoves)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.borderWidthX = style.borderWidthY = 24;
    style.shadowDepthX = style.shadowDepthY = 40;
    style.gaussianBlur = 1.5;
    const std::wstring commands = L"m 0 0 l 900 0 900 700 0 700 m 100 100 l 100 600 800 600 800 100";
    sl::CDrawingItem whole(style, commands, sl::kKaraokeSwitch, 0, 0, 0, 1.0, 1.0);
    sl::CDrawingItem cut(style, commands, sl::kKaraokeSwitch, 0, 0, 0, 1.0, 1.0);
    sltest::CTestPicture expected(kWidth, kHeight), got(kWidth, kHeight);
    const RECT visible = got.Whole();
    const sl::GlyphColorList fill = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
    const sl::GlyphColorList ring = {0xFF000000, sl::kSingleColorMarker, 0, 0};
    // x, y in 1/8 pixel: the inner hole's edge crosses the target, then the
    // outer edge, then a jump far beyond the slack.
    const POINT positions[] = {{-90 * 8, -90 * 8}, {-93 * 8 - 3, -91 * 8}, {-860 * 8, -10 * 8},
                               {-20 * 8 + 5, -660 * 8 + 1}, {-90 * 8, -90 * 8}};
    for (const POINT& p : positions) {
        expected.Clear();
        got.Clear();
        const int32_t x = p.x, y = p.y;
        ASSERT_TRUE(whole.PrepareOverlay(x, y, 0, 0));
        whole.BlendOverlay(expected.buffer, x, y, &fill, true, false, expected.Whole());
        whole.BlendOverlay(expected.buffer, x, y, &ring, false, true, expected.Whole());
        ASSERT_TRUE(cut.PrepareOverlay(x, y, 0, 0, &visible));
        cut.BlendOverlay(got.buffer, x, y, &fill, true, false, got.Whole());
        cut.BlendOverlay(got.buffer, x, y, &ring, false, true, got.Whole());
        EXPECT_EQ(got.Pixels(), expected.Pixels()) << x << "," << y;
        EXPECT_LT(int64_t(cut.OverlayWidth()) * cut.OverlayHeight(),
                  int64_t(whole.OverlayWidth()) * whole.OverlayHeight() / 4)
            << x << "," << y;
    }
}

// Moving a partly visible item by whole pixels within the slack keeps its
// cut spans and its overlay; a move beyond the slack builds them again.
TEST(GlyphRasterizerClip, SmallMovesKeepTheCutSpans)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.borderWidthX = style.borderWidthY = 16;
    const std::wstring commands = L"m 0 0 l 3000 0 3000 40 0 40";
    sl::CDrawingItem item(style, commands, sl::kKaraokeSwitch, 0, 0, 0, 1.0, 1.0);
    sltest::CTestPicture picture(kWidth, kHeight);
    const RECT visible = picture.Whole();
    ASSERT_TRUE(item.PrepareOverlay(-1000 * 8 + 3, 8, 0, 0, &visible));
    const uint64_t built = sl::CGlyphRasterizer::OverlaysBuilt();
    for (int32_t step = 1; step <= 20; ++step)
        ASSERT_TRUE(item.PrepareOverlay((-1000 + step) * 8 + 3, 8, 0, 0, &visible));
    EXPECT_EQ(sl::CGlyphRasterizer::OverlaysBuilt(), built);
    ASSERT_TRUE(item.PrepareOverlay(-2000 * 8 + 3, 8, 0, 0, &visible));
    EXPECT_GT(sl::CGlyphRasterizer::OverlaysBuilt(), built);
}

} // namespace
