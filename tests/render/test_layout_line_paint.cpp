// The paint passes on drawn boxes: where items go on a line, shadow offsets,
// the border ring and the opaque box, the karaoke colour split, fades and
// clip masks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/styled_text/drawing_item_clip.h"
#include "render/styled_text/layout_line.h"
#include "tests/render/test_layout_line_support.h"

using sl::CLayoutLine;
using sltest::CTestPicture;

namespace {

// Draws lines of plain boxes into small cleared pictures and compares exact pixels, pixel counts
// and bounding boxes with figures worked out by hand. Box makes an item and LineOf gathers items
// into a line with its metrics; a shadow, border or fill pass then paints that line at an origin
// given in 1/8 pixel. Boxes on whole pixels have no blended edges, which is why counting one exact
// colour gives an area. Passes drawn into the same picture add up, so a test that needs a fresh
// result takes a new picture or clears the old one.
constexpr uint32_t kRed = 0x0000FF;   // style colours are 0x00BBGGRR
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
// Grey has equal channels and reads the same in both byte orders, so it needs no separate pixel
// constant.
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kRedPixel = 0x00FF0000;  // picture pixels 0xTTRRGGBB
constexpr uint32_t kBluePixel = 0x000000FF;
constexpr uint32_t kGreenPixel = 0x0000FF00;

sl::StyleRecord ColouredStyle()
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.colors[sl::kColorPrimary] = kRed;
    style.colors[sl::kColorSecondary] = kBlue;
    style.colors[sl::kColorBorder] = kGreen;
    style.colors[sl::kColorShadow] = kGrey;
    // Alpha 0 is opaque here. With it the fill, border and shadow reach the picture as the exact
    // pixel constants above, with a zero top byte.
    for (uint8_t& alpha : style.alphas)
        alpha = 0;
    return style;
}

std::unique_ptr<sl::CDrawingItem> Box(int32_t wPx, int32_t hPx, const sl::StyleRecord& style, int32_t kind = 0,
                                      int32_t start = 0, int32_t end = 0)
{
    return std::make_unique<sl::CDrawingItem>(style, sltest::RectCommands(wPx, hPx), kind, start, end, 0, 1.0, 1.0);
}

// A line of the given items with the metrics BuildLine would give it.
std::unique_ptr<CLayoutLine> LineOf(std::vector<std::unique_ptr<sl::CLayoutItem>> items)
{
    // Widths add up because items stand side by side, while ascent and descent take the largest
    // item so that all share one baseline. The items are moved into the line, which owns them
    // afterwards.
    auto line = std::make_unique<CLayoutLine>();
    for (auto& item : items) {
        line->width += item->width;
        line->ascent = std::max(line->ascent, item->ascent);
        line->descent = std::max(line->descent, item->descent);
        line->items.push_back(std::move(item));
    }
    return line;
}

template <class... Items>
std::unique_ptr<CLayoutLine> LineOf(Items... items)
{
    // The items are move-only, so they are pushed one by one rather than listed in braces; the
    // comma fold keeps them in argument order.
    std::vector<std::unique_ptr<sl::CLayoutItem>> list;
    (list.push_back(std::move(items)), ...);
    // Overload resolution prefers the non-template LineOf for a vector. Without that overload this
    // call would choose the template again and never end.
    return LineOf(std::move(list));
}

int CountPixels(const CTestPicture& picture, uint32_t value)
{
    int n = 0;
    for (uint32_t p : picture.Pixels())
        n += p == value;
    // Only exact matches count; a pixel blended with its background is left out.
    return n;
}

TEST(LayoutLinePaint, ItemsSitOnTheBaselineOneAfterAnother)
{
    const sl::StyleRecord style = ColouredStyle();
    auto line = LineOf(Box(10, 10, style), Box(6, 20, style));
    CTestPicture picture(64, 48);
    // The origin is pixel (4, 5). With a line ascent of 20 px the baseline lies at row 25, so the
    // first box covers rows 15 to 24 and columns 4 to 13, the second rows 5 to 24 and columns 14
    // to 19.
    const RECT painted =
        line->DrawFillPass(picture.buffer, {.clip = picture.Whole(), .xEighths = 4 * 8, .yEighths = 5 * 8});
    // The 10 px box is 10 px lower than the 20 px one: their bottoms align.
    EXPECT_EQ(picture.At(4, 14), sl::kClearPicturePixel);
    EXPECT_EQ(picture.At(4, 15), kRedPixel);
    EXPECT_EQ(picture.At(4, 25), sl::kClearPicturePixel);
    EXPECT_EQ(picture.At(13, 24), kRedPixel);
    EXPECT_EQ(picture.At(14, 5), kRedPixel);
    EXPECT_EQ(picture.At(19, 24), kRedPixel);
    EXPECT_EQ(picture.At(20, 24), sl::kClearPicturePixel);
    EXPECT_EQ(CountPixels(picture, kRedPixel), 100 + 120);
    // The returned rectangle has to contain everything drawn but may be larger, so each side is
    // only bounded.
    EXPECT_LE(painted.left, 4);
    EXPECT_GE(painted.right, 20);
    EXPECT_LE(painted.top, 5);
    EXPECT_GE(painted.bottom, 25);
}

TEST(LayoutLinePaint, APassStopsAtALineBreak)
{
    const sl::StyleRecord style = ColouredStyle();
    auto line = LineOf(Box(10, 10, style), sltest::BreakItem(80, 0, style), Box(10, 10, style));
    CTestPicture picture(64, 32);
    line->DrawFillPass(picture.buffer, {.clip = picture.Whole()});
    // One box is 100 pixels; going on past the break would give more.
    EXPECT_EQ(CountPixels(picture, kRedPixel), 100);
}

TEST(LayoutLinePaint, ShadowIsOffsetAndSkippedWithoutDepth)
{
    sl::StyleRecord style = ColouredStyle();
    style.shadowDepthX = 2 * 8;
    style.shadowDepthY = 3 * 8 + 3.7; // rounds to 3 px + 4/8: still lands on whole rows below
    auto line = LineOf(Box(10, 10, style));
    CTestPicture picture(40, 40);
    line->DrawShadowPass(picture.buffer, {.clip = picture.Whole(), .xEighths = 8 * 8, .yEighths = 8 * 8});
    // The box starts at (8, 8) and moves by 2 px across and 28/8 = 3.5 px down. It then covers
    // rows 11.5 to 21.5, which touches rows 11 to 21, so the bounding box ends at 22.
    const RECT box = picture.DrawnBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 11);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 22); // 4/8 pixel down: half rows at both ends
    EXPECT_EQ(picture.At(15, 15), 0x00808080u);

    sl::StyleRecord flat = ColouredStyle();
    auto none = LineOf(Box(10, 10, flat));
    CTestPicture empty(40, 40);
    none->DrawShadowPass(empty.buffer, {.clip = empty.Whole(), .xEighths = 8 * 8, .yEighths = 8 * 8});
    // DrawnBox gives an all-zero rectangle for an untouched picture, so right == 0 means that
    // nothing was drawn.
    EXPECT_EQ(empty.DrawnBox().right, 0);
}

TEST(LayoutLinePaint, FullFadeHidesEveryPass)
{
    sl::StyleRecord style = ColouredStyle();
    // Both widths are 2 px, so without the fade each of the three passes would leave pixels. They
    // share one picture, and a single pixel from any of them breaks the count at the end.
    style.shadowDepthX = style.shadowDepthY = 16;
    style.borderWidthX = style.borderWidthY = 16;
    auto line = LineOf(Box(10, 10, style));
    CTestPicture picture(40, 40);
    line->DrawShadowPass(picture.buffer,
                         {.clip = picture.Whole(), .fade = 255, .xEighths = 8 * 8, .yEighths = 8 * 8});
    line->DrawBorderPass(picture.buffer,
                         {.clip = picture.Whole(), .fade = 255, .xEighths = 8 * 8, .yEighths = 8 * 8});
    line->DrawFillPass(picture.buffer,
                       {.clip = picture.Whole(), .fade = 255, .xEighths = 8 * 8, .yEighths = 8 * 8});
    EXPECT_EQ(CountPixels(picture, sl::kClearPicturePixel), 40 * 40);
}

TEST(LayoutLinePaint, BorderRingAndFullBorder)
{
    struct Case {
        double border;
        uint8_t primaryAlpha;
        bool ring, inside;
    };
    const Case cases[] = {
        {0, 0, false, false},   // \bord0: no border at all
        {16, 0, true, true},    // behind an opaque fill the whole shape
        {16, 0x80, true, false}, // behind a translucent fill only the ring
    };
    for (const Case& c : cases) {
        sl::StyleRecord style = ColouredStyle();
        style.borderWidthX = style.borderWidthY = c.border;
        style.alphas[sl::kColorPrimary] = c.primaryAlpha;
        auto line = LineOf(Box(10, 10, style));
        CTestPicture picture(40, 40);
        line->DrawBorderPass(picture.buffer, {.clip = picture.Whole(), .xEighths = 10 * 8, .yEighths = 10 * 8});
        // The box covers 10 to 19 on both axes and a border of 16/8 = 2 px reaches out to column
        // 8, so (9, 15) lies in the ring and (15, 15) inside the box.
        EXPECT_EQ(picture.At(9, 15) == kGreenPixel, c.ring) << "border " << c.border;
        EXPECT_EQ(picture.At(15, 15) == kGreenPixel, c.inside) << "border " << c.border;
        // An inner pixel that is not green must be untouched. A partly covered one would show
        // through the translucent fill.
        EXPECT_EQ(picture.At(15, 15) == sl::kClearPicturePixel, !c.inside);
    }
}

TEST(LayoutLinePaint, OpaqueBoxSurroundsTheItem)
{
    sl::StyleRecord style = ColouredStyle();
    style.borderStyle = 1;
    style.borderWidthX = style.borderWidthY = 3 * 8;
    style.scaleX = 200; // the box follows the scaled width once
    auto line = LineOf(Box(10, 10, style));
    CTestPicture picture(64, 40);
    line->DrawBorderPass(picture.buffer, {.clip = picture.Whole(), .xEighths = 10 * 8, .yEighths = 10 * 8});
    const RECT box = picture.DrawnBox();
    // Scaling makes the box 20 px wide, columns 10 to 29. The border adds 3 px on each side
    // without being scaled: 7 to 33 across and 7 to 23 down, which is 26 * 16 pixels.
    EXPECT_EQ(box.left, 7);
    EXPECT_EQ(box.top, 7);
    EXPECT_EQ(box.right, 33);
    EXPECT_EQ(box.bottom, 23);
    EXPECT_EQ(CountPixels(picture, kGreenPixel), 26 * 16);
    line->DrawFillPass(picture.buffer, {.clip = picture.Whole(), .xEighths = 10 * 8, .yEighths = 10 * 8});
    // The fill goes over the border in the same picture and replaces the green of the item's own
    // 20 * 10 pixels.
    EXPECT_EQ(CountPixels(picture, kRedPixel), 20 * 10);
}

TEST(LayoutLinePaint, KaraokeSwitchShowsNoPrimaryBeforeTheSyllable)
{
    // With and without a border: before the start not one column of the
    // fill is in the primary colour; from the start all of it is.
    for (double border : {0.0, 16.0, 13.0}) {
        for (int32_t kind : {int32_t(sl::kKaraokeSwitch), int32_t(sl::kKaraokeSweep), int32_t(sl::kKaraokeBorder)}) {
            sl::StyleRecord style = ColouredStyle();
            // A border of 13 is 1.625 px, so its edge falls between pixels; the colour split must
            // still leave no stray column.
            style.borderWidthX = style.borderWidthY = border;
            auto line = LineOf(Box(10, 10, style, kind, 1000, 2000));
            CTestPicture before(40, 40);
            line->DrawFillPass(
                before.buffer,
                {.clip = before.Whole(), .cueTimeMs = 999, .xEighths = 8 * 8, .yEighths = 8 * 8});
            EXPECT_EQ(CountPixels(before, kRedPixel), 0) << "kind " << kind << " border " << border;
            EXPECT_EQ(CountPixels(before, kBluePixel), 100);
            CTestPicture after(40, 40);
            // A sweep has only begun at its start time, so its full colour is checked at the end
            // time 2000. The other two kinds change at once at 1000.
            line->DrawFillPass(after.buffer, {.clip = after.Whole(),
                                              .cueTimeMs = kind == sl::kKaraokeSweep ? 2000 : 1000,
                                              .xEighths = 8 * 8,
                                              .yEighths = 8 * 8});
            EXPECT_EQ(CountPixels(after, kRedPixel), 100) << "kind " << kind << " border " << border;
        }
    }
}

TEST(LayoutLinePaint, KaraokeSweepMovesLeftToRight)
{
    sl::StyleRecord style = ColouredStyle();
    auto line = LineOf(Box(40, 4, style, sl::kKaraokeSweep, 0, 1000));
    // Starting below zero lets the first step pass with any count.
    int previous = -1;
    for (int32_t t : {100, 300, 500, 700, 900}) {
        CTestPicture picture(64, 16);
        line->DrawFillPass(picture.buffer, {.clip = picture.Whole(), .cueTimeMs = t});
        // The box is 4 rows high, so a quarter of the pixels is the number of coloured columns.
        const int red = CountPixels(picture, kRedPixel) / 4;
        // The two colours together must fill all 40 columns, so no column is missing or blended at
        // the moving edge.
        EXPECT_EQ(red + CountPixels(picture, kBluePixel) / 4, 40);
        EXPECT_GT(red, previous);
        // At t = 300 the edge is expected at column 12, give or take 2.
        EXPECT_NEAR(red, 40 * t / 1000.0, 2.0) << "t " << t;
        // Primary on the left, secondary on the right.
        EXPECT_EQ(picture.At(0, 1), kRedPixel);
        EXPECT_EQ(picture.At(39, 1), kBluePixel);
        previous = red;
    }
}

TEST(LayoutLinePaint, KaraokeBorderKindShowsTheBorderFromTheStart)
{
    sl::StyleRecord style = ColouredStyle();
    style.borderWidthX = style.borderWidthY = 16;
    auto line = LineOf(Box(10, 10, style, sl::kKaraokeBorder, 500, 800));
    CTestPicture before(40, 40), after(40, 40);
    // One millisecond before the start the border is absent, and at the start time itself it is
    // there: the start belongs to the syllable.
    line->DrawBorderPass(before.buffer,
                         {.clip = before.Whole(), .cueTimeMs = 499, .xEighths = 8 * 8, .yEighths = 8 * 8});
    line->DrawBorderPass(after.buffer,
                         {.clip = after.Whole(), .cueTimeMs = 500, .xEighths = 8 * 8, .yEighths = 8 * 8});
    EXPECT_EQ(before.DrawnBox().right, 0);
    EXPECT_GT(CountPixels(after, kGreenPixel), 0);
}

TEST(LayoutLinePaint, KaraokeSplitByKindTimeAndTurn)
{
    struct Case {
        int32_t kind;
        double angleZ;
        int32_t t;
        double ratio;
        bool swapped;
    };
    // Kinds 0 and 2 jump from 0 to 1 at the start time 100, while kind 1 grows as (t - 100) / 100.
    // At 180 degrees the sweep is mirrored: t = 125 gives 1 - 0.25 = 0.75 with the colours
    // swapped. A turn of 540 acts like 180 and 450 like 90, but -180 is not mirrored. After the
    // end the ratio is 1 and nothing is swapped.
    const Case cases[] = {
        {0, 0, 99, 0, false},      {0, 0, 100, 1, false},     {2, 0, 100, 1, false},
        {1, 0, 99, 0, false},      {1, 0, 150, 0.5, false},   {1, 0, 200, 1, false},
        {1, 180, 125, 0.75, true}, {1, 450, 125, 0.25, false}, {1, 90, 125, 0.25, false},
        {1, 540, 125, 0.75, true}, {1, -180, 125, 0.25, false}, {1, 180, 250, 1, false},
    };
    for (const Case& c : cases) {
        sl::StyleRecord style = ColouredStyle();
        style.angleZ = c.angleZ;
        const auto item = Box(4, 4, style, c.kind, 100, 200);
        const sl::KaraokeSplit split = sl::ComputeKaraokeSplit(*item, c.t);
        EXPECT_DOUBLE_EQ(split.ratio, c.ratio) << "kind " << c.kind << " angle " << c.angleZ << " t " << c.t;
        EXPECT_EQ(split.swapped, c.swapped);
    }
}

TEST(LayoutLinePaint, TheClipMaskLimitsEveryPass)
{
    sl::StyleRecord style = ColouredStyle();
    auto line = LineOf(Box(20, 10, style));
    CTestPicture picture(32, 16);
    // Only the right half of the target is inside the clip.
    sl::CClipDrawing clip(L"m 16 0 l 32 0 32 16 16 16", false, 32, 16, 1.0, 1.0, 0, 0);
    line->DrawFillPass(picture.buffer, {.clip = picture.Whole(), .mask = clip.MaskFor(picture.buffer)});
    EXPECT_EQ(picture.DrawnBox().left, 16);
    // The box covers columns 0 to 19 and the clip begins at 16, which leaves 4 columns of 10 rows.
    EXPECT_EQ(CountPixels(picture, kRedPixel), 4 * 10);
    // The clip rectangle cuts as well.
    picture.Clear();
    // The picture was cleared first because the 40 red pixels of the masked draw would otherwise
    // be counted again. Here no mask is given, so only the rectangle limits the fill.
    line->DrawFillPass(picture.buffer, {.clip = {0, 0, 5, 16}});
    EXPECT_EQ(CountPixels(picture, kRedPixel), 5 * 10);
}

} // namespace
