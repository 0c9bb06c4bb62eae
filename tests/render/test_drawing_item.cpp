// Drawing commands: what each command adds, rejected drawings, metrics from
// the bounding box and the baseline, duplicates, the opaque box and clip
// masks.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "render/styled_text/drawing_item.h"
#include "render/styled_text/drawing_item_clip.h"
#include "tests/render/test_layout_line_support.h"

using sl::CClipDrawing;
using sl::CDrawingItem;

namespace {

std::unique_ptr<CDrawingItem> Parse(const std::wstring& commands, double scale = 1.0, int32_t baseline = 0,
                                    const sl::StyleRecord& style = sltest::PlainStyle())
{
    return std::make_unique<CDrawingItem>(style, commands, sl::kKaraokeSwitch, 0, 0, baseline, scale, scale);
}

std::vector<uint8_t> Types(const CDrawingItem& item) { return item.pointTypes; }

TEST(DrawingItem, CommandsAndTheirPointTypes)
{
    using T = std::vector<uint8_t>;
    struct Case {
        const wchar_t* commands;
        T types;
    };
    const uint8_t M = sl::kPathMove, L = sl::kPathLine, B = sl::kPathBezier, S = sl::kPathSplineStart,
                  P = sl::kPathSplineNext, N = sl::kPathMoveNoClose;
    const Case cases[] = {
        {L"m 0 0 l 10 0 10 10", T{M, L, L}},
        {L"m0 0l10 0 10 10", T{M, L, L}},                         // no separators needed
        {L"m 0 0 l 10 0 10", T{M, L}},                            // an unpaired number is dropped
        {L"m 0 0 b 1 1 2 2 3 3 4 4 5 5", T{M, B, B, B}},          // five points keep three
        {L"m 0 0 b 1 1 2 2", T{M}},                               // no whole curve
        {L"m 0 0 s 1 1 2 2", T{M}},                               // a spline needs three points
        {L"m 0 0 s 1 1 2 2 3 3 4 4", T{M, S, S, S, P}},           // further pairs extend it
        {L"m 0 0 s 1 1 2 2 3 3 p 4 4 c", T{M, S, S, S, P, P, P, P}}, // c closes: three points
        {L"m 0 0 c l 5 5", T{M, L}},                              // c without a spline
        {L"m 0 0 n 5 5 l 6 6", T{M, N, L}},
        {L"m 0 0 x 5 5 l 6 6", T{M, L}},                          // other letters end the numbers
        {L"m 0 0 l -10 +10", T{M, L}},
        {L"m 0 0 m 5 5 l 1 1", T{M, M, L}},
    };
    for (const Case& c : cases) {
        const auto item = Parse(c.commands);
        EXPECT_EQ(Types(*item), c.types) << testing::PrintToString(std::wstring(c.commands));
        EXPECT_EQ(item->points.size(), item->pointTypes.size());
    }
    // c repeats the point before the spline and its first two points.
    const auto closed = Parse(L"m 7 8 s 1 1 2 2 3 3 c");
    ASSERT_EQ(closed->points.size(), 7u);
    EXPECT_EQ(closed->points[4].x, 7 * 64);
    EXPECT_EQ(closed->points[5].x, 1 * 64);
    EXPECT_EQ(closed->points[6].x, 2 * 64);
}

TEST(DrawingItem, DrawingsWithoutALeadingMoveAreRejected)
{
    for (const wchar_t* commands : {L"l 10 10 20 20", L"n 0 0 m 1 1 l 5 5", L"", L"hello", L"m", L"m 1"}) {
        const auto item = Parse(commands);
        EXPECT_TRUE(item->points.empty()) << testing::PrintToString(std::wstring(commands));
        EXPECT_FALSE(item->BuildOutline());
        EXPECT_FALSE(item->PrepareOverlay(0, 0, 0, 0));
    }
}

TEST(DrawingItem, MetricsFromTheBoundingBox)
{
    struct Case {
        const wchar_t* commands;
        double scale;
        int32_t baseline;
        double styleScaleX, styleScaleY;
        int32_t width, ascent, descent;
    };
    const Case cases[] = {
        {L"m 0 0 l 10 0 10 10", 1.0, 0, 100, 100, 80, 80, 0},
        {L"m 5 5 l 15 5 15 25", 1.0, 0, 100, 100, 80, 160, 0},   // the box, not the origin
        {L"m 0 0 l 10 0 10 10", 0.5, 0, 100, 100, 40, 40, 0},    // drawing scale (level 2)
        {L"m 0 0 l 10 0 10 10", 1.0, 4, 100, 100, 80, 48, 32},   // 4 units below the baseline
        {L"m 0 0 l 10 0 10 10", 1.0, 0, 200, 50, 160, 40, 0},    // style scales
        {L"m 0 0 l -10 0 -10 -10", 1.0, 0, 100, 100, 80, 80, 0},
    };
    for (const Case& c : cases) {
        sl::StyleRecord style = sltest::PlainStyle();
        style.scaleX = c.styleScaleX;
        style.scaleY = c.styleScaleY;
        const auto item = Parse(c.commands, c.scale, c.baseline, style);
        EXPECT_EQ(item->width, c.width) << testing::PrintToString(std::wstring(c.commands));
        EXPECT_EQ(item->ascent, c.ascent);
        EXPECT_EQ(item->descent, c.descent);
    }
}

// Sum of the fill coverage of an item's overlay.
long Coverage(const sl::CGlyphRasterizer& r)
{
    long total = 0;
    for (int32_t i = 0; i < r.OverlayWidth() * r.OverlayHeight(); ++i)
        total += r.OverlayPixels()[2 * i];
    return total;
}

TEST(DrawingItem, TheOutlineIsTheDrawingAtItsPosition)
{
    const auto item = Parse(sltest::RectCommands(10, 10));
    ASSERT_TRUE(item->PrepareOverlay(0, 0, 0, 0));
    EXPECT_EQ(Coverage(*item), 100 * 64);

    sltest::CTestPicture picture(40, 30);
    const sl::GlyphColorList white = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
    const RECT drawn = item->BlendOverlay(picture.buffer, 5 * 8, 7 * 8, &white, true, false, picture.Whole());
    EXPECT_EQ(picture.DrawnBox().left, 5);
    EXPECT_EQ(picture.DrawnBox().top, 7);
    EXPECT_EQ(picture.DrawnBox().right, 15);
    EXPECT_EQ(picture.DrawnBox().bottom, 17);
    EXPECT_EQ(picture.At(10, 10), 0x00FFFFFFu);
    EXPECT_LE(drawn.left, 5);
    EXPECT_GE(drawn.right, 15);
}

TEST(DrawingItem, DuplicatesPaintWhatTheOriginalPaints)
{
    // A copy of a prepared item has spans but no overlay of its own; it must
    // build one when first painted at the same phase.
    for (bool prepared : {false, true}) {
        auto item = Parse(sltest::RectCommands(12, 9));
        if (prepared) {
            ASSERT_TRUE(item->PrepareOverlay(3, 5, 0, 0));
        }
        const auto copy = item->Duplicate();
        EXPECT_EQ(copy->width, item->width);
        EXPECT_EQ(copy->ascent, item->ascent);
        EXPECT_EQ(copy->OverlayWidth(), 0);
        ASSERT_TRUE(copy->PrepareOverlay(3, 5, 0, 0));
        ASSERT_TRUE(item->PrepareOverlay(3, 5, 0, 0));
        sltest::CTestPicture a(32, 32), b(32, 32);
        const sl::GlyphColorList white = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
        item->BlendOverlay(a.buffer, 3, 5, &white, true, false, a.Whole());
        copy->BlendOverlay(b.buffer, 3, 5, &white, true, false, b.Whole());
        EXPECT_EQ(a.Pixels(), b.Pixels());
        EXPECT_NE(b.DrawnBox().right, 0);
    }
}

TEST(DrawingItem, PhaseChangesRebuildTheOverlay)
{
    auto item = Parse(sltest::RectCommands(4, 4));
    ASSERT_TRUE(item->PrepareOverlay(0, 0, 0, 0));
    const long whole = Coverage(*item);
    // Phase 7 on both axes is a real phase, not "no position".
    ASSERT_TRUE(item->PrepareOverlay(7, 7, 0, 0));
    EXPECT_EQ(Coverage(*item), whole);
    EXPECT_EQ(item->OverlayOriginX(), -7);
    ASSERT_TRUE(item->PrepareOverlay(8 * 3 + 7, 8 * 2 + 7, 0, 0)); // same phase elsewhere
    EXPECT_EQ(item->OverlayOriginX(), -7);
    ASSERT_TRUE(item->PrepareOverlay(4, 0, 0, 0));
    EXPECT_EQ(item->OverlayOriginX(), -4);
}

TEST(DrawingItem, AStaticItemIsRasterisedOnce)
{
    // Moved by whole pixels (as a static cue from frame to frame, or a move
    // at whole-pixel steps) the overlay is kept. A changed blur would show
    // in any rebuilt overlay.
    auto item = Parse(sltest::RectCommands(30, 20));
    ASSERT_TRUE(item->PrepareOverlay(3, 5, 0, 0));
    const std::vector<uint8_t> first(item->OverlayPixels(),
                                     item->OverlayPixels() + 2 * item->OverlayWidth() * item->OverlayHeight());
    item->style.blurPasses = 3;
    for (int32_t frame = 0; frame < 50; ++frame) {
        ASSERT_TRUE(item->PrepareOverlay(3 + 8 * frame, 5 + 16 * frame, 0, 0));
        ASSERT_EQ(std::vector<uint8_t>(item->OverlayPixels(),
                                       item->OverlayPixels() + 2 * item->OverlayWidth() * item->OverlayHeight()),
                  first)
            << "frame " << frame;
    }
    // Another phase rebuilds it (with the blur now).
    ASSERT_TRUE(item->PrepareOverlay(4, 5, 0, 0));
    EXPECT_NE(item->OverlayWidth() * item->OverlayHeight() * 2, int32_t(first.size()));
}

TEST(DrawingItem, OpaqueBoxIsScaledOnce)
{
    // A 10 x 10 drawing at 200 % wide with a 2 px border in box style: the
    // box is the scaled item (20 x 10 px) grown by 2 px on every side.
    for (double scaleX : {100.0, 200.0}) {
        sl::StyleRecord style = sltest::PlainStyle();
        style.borderStyle = 1;
        style.borderWidthX = style.borderWidthY = 16;
        style.scaleX = scaleX;
        auto item = Parse(sltest::RectCommands(10, 10), 1.0, 0, style);
        ASSERT_TRUE(item->PrepareOverlay(0, 0, 0, 0));
        ASSERT_TRUE(item->opaqueBox);
        const int32_t boxWidthPx = int32_t(10 * scaleX / 100) + 4;
        EXPECT_EQ(Coverage(*item->opaqueBox), long(boxWidthPx) * 14 * 64) << "scale " << scaleX;
        EXPECT_EQ(item->opaqueBox->style.colors[sl::kColorPrimary], style.colors[sl::kColorBorder]);
        // The item itself gets no widened border in box style.
        EXPECT_TRUE(item->WidenedSpans().empty());
    }
}

TEST(DrawingItem, OpaqueBoxOfADuplicateIsMadeWhenFirstPrepared)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.borderStyle = 1;
    style.borderWidthX = style.borderWidthY = 8;
    auto item = Parse(sltest::RectCommands(10, 10), 1.0, 0, style);
    ASSERT_TRUE(item->PrepareOverlay(0, 0, 0, 0));
    const auto copy = item->Duplicate();
    EXPECT_FALSE(copy->opaqueBox);
    ASSERT_TRUE(copy->PrepareOverlay(0, 0, 0, 0));
    ASSERT_TRUE(copy->opaqueBox);
    EXPECT_EQ(Coverage(*copy->opaqueBox), 12L * 12 * 64);
}

TEST(ClipDrawing, MaskOfARectangleAndItsInverse)
{
    for (bool inverse : {false, true}) {
        // A 10 x 6 px rectangle at (4, 3) px, drawing scale 1, placed 2 px
        // right of the target's left edge.
        CClipDrawing clip(L"m 4 3 l 14 3 14 9 4 9", inverse, 32, 16, 1.0, 1.0, 2 * 8, 0);
        ASSERT_EQ(clip.mask.size(), 32u * 16u);
        const uint8_t inside = inverse ? 0 : 64, outside = inverse ? 64 : 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const bool in = x >= 6 && x < 16 && y >= 3 && y < 9;
                ASSERT_EQ(clip.mask[y * 32 + x], in ? inside : outside) << x << "," << y;
            }
        EXPECT_EQ(clip.MaskFor(32, 16), clip.mask.data());
        EXPECT_EQ(clip.MaskFor(32, 17), nullptr);
        const auto copy = clip.Duplicate();
        EXPECT_EQ(static_cast<CClipDrawing&>(*copy).mask, clip.mask);
    }
}

TEST(ClipDrawing, EmptyAndOddClips)
{
    CClipDrawing emptyInverse(L"", true, 8, 4, 1.0, 1.0, 0, 0);
    EXPECT_EQ(emptyInverse.mask, std::vector<uint8_t>(32, 64));
    CClipDrawing empty(L"l 1 1", false, 8, 4, 1.0, 1.0, 0, 0);
    EXPECT_EQ(empty.mask, std::vector<uint8_t>(32, 0));
    CClipDrawing negative(sltest::RectCommands(4, 4), false, -1, 4, 1.0, 1.0, 0, 0);
    EXPECT_TRUE(negative.mask.empty());
    EXPECT_EQ(negative.MaskFor(0, 4), nullptr);
    // A drawing far outside the mask leaves it empty.
    CClipDrawing away(L"m 1000 1000 l 1010 1000 1010 1010", false, 8, 4, 1.0, 1.0, 0, 0);
    EXPECT_EQ(away.mask, std::vector<uint8_t>(32, 0));
    CClipDrawing left(sltest::RectCommands(4, 4), false, 8, 4, 1.0, 1.0, -100 * 8, -100 * 8);
    EXPECT_EQ(left.mask, std::vector<uint8_t>(32, 0));
}

} // namespace
