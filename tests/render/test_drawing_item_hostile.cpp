// Hostile drawings: absurd coordinates and scales, huge command counts,
// endless numbers. Nothing may crash, overflow or hang; what cannot be shown
// draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "render/styled_text/drawing_item.h"
#include "render/styled_text/drawing_item_clip.h"
#include "render/styled_text/layout_line.h"
#include "tests/render/test_layout_line_support.h"

using sl::CDrawingItem;

namespace {

// Feeds extreme command strings and style values through the real parse, prepare and paint calls,
// with asserts on what stays observable: point counts, metrics, the return of PrepareOverlay and
// the box of painted pixels. Parse builds an item with plain style and one scale for both axes;
// tests that need another style or a clip construct theirs directly. Some inputs have no asserted
// result, and there the test only requires that the calls return. Painting goes through a
// CLayoutLine, which owns its items, so the item is either duplicated into it or created there.
std::unique_ptr<CDrawingItem> Parse(const std::wstring& commands, double scale = 1.0, int32_t baseline = 0)
{
    return std::make_unique<CDrawingItem>(sltest::PlainStyle(), commands, sl::kKaraokeSwitch, 0, 0, baseline, scale,
                                          scale);
}

TEST(DrawingItemHostile, GiantCoordinatesAreCutAndDrawNothing)
{
    const wchar_t* cases[] = {
        L"m 0 0 l 99999999999999999999999 0 0 99999999999999999999",
        L"m -2147483648 -2147483648 l 2147483647 2147483647 0 5",
        L"m 0 0 l 1048576 0 1048576 1048576",
    };
    for (const wchar_t* commands : cases) {
        for (double scale : {1.0, 1000.0, 1e300}) {
            // The baseline at the int32 limit puts the ascent and descent arithmetic under the
            // same strain as the coordinates.
            const auto item = Parse(commands, scale, std::numeric_limits<int32_t>::max());
            // Beyond the rasterizer's reach: refused, not wrapped around.
            EXPECT_FALSE(item->PrepareOverlay(0, 0, 0, 0)) << "scale " << scale;
            sltest::CTestPicture picture(16, 16);
            sl::CLayoutLine line;
            line.items.push_back(item->Duplicate());
            line.DrawFillPass(picture.buffer, sl::LinePaintArgs{picture.Whole()});
            // The box's right edge is exclusive, so a single painted pixel would make it at least
            // 1; 0 means nothing was painted.
            EXPECT_EQ(picture.DrawnBox().right, 0);
        }
    }
    // Coordinates are cut to the drawing range when read.
    const auto cut = Parse(L"m 0 0 l 99999999999 -99999999999");
    // Must be an ASSERT, because the lines below index points[1].
    ASSERT_EQ(cut->points.size(), 2u);
    EXPECT_EQ(cut->points[1].x, CDrawingItem::kMaxCoordinate * 64);
    EXPECT_EQ(cut->points[1].y, -CDrawingItem::kMaxCoordinate * 64);
    // Points are in 64ths of a unit and metrics in eighths of a pixel: at scale 1 a drawing 10
    // units wide has a point at 640 and a width of 80.
    EXPECT_EQ(cut->width, CDrawingItem::kMaxCoordinate * 8);
}

TEST(DrawingItemHostile, NonFiniteScalesCountAsZero)
{
    for (double scale : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const auto item = Parse(sltest::RectCommands(10, 10), scale);
        // Converting NaN or infinity to an integer is undefined in C++, so the scale has to be
        // replaced before the metrics are computed; a factor of 0 gives an empty box.
        EXPECT_EQ(item->width, 0);
        EXPECT_EQ(item->ascent, 0);
        item->PrepareOverlay(0, 0, 0, 0);
    }
}

TEST(DrawingItemHostile, ThousandsOfCommandsParseAndDraw)
{
    // 200000 commands of a star-like polygon: linear parsing and a bounded
    // path.
    std::wstring commands = L"m 0 0";
    for (int i = 0; i < 200000; ++i)
        commands += (i % 2) ? L" l 40 " + std::to_wstring(i % 40) : L"l 0 " + std::to_wstring(i % 40);
    const auto item = Parse(commands);
    // One point for the move and one for each of the 200000 line commands.
    EXPECT_EQ(item->points.size(), 200001u);
    EXPECT_TRUE(item->PrepareOverlay(0, 0, 0, 0));

    // Points beyond the cap are not taken.
    std::wstring many = L"m 0 0 l";
    // Each pair adds four characters, so this holds the whole string without regrowing.
    many.reserve(CDrawingItem::kMaxPoints * 4 + 100);
    for (size_t i = 0; i < CDrawingItem::kMaxPoints + 10; ++i)
        many += L" 1 1";
    const auto capped = Parse(many);
    // The move counts towards the cap too: kMaxPoints + 11 points are offered and exactly
    // kMaxPoints kept.
    EXPECT_EQ(capped->points.size(), CDrawingItem::kMaxPoints);
}

TEST(DrawingItemHostile, EndlessNumbersAndOddText)
{
    std::wstring digits = L"m 0 0 l " + std::wstring(1000000, L'9') + L" 5";
    const auto item = Parse(digits);
    // The million digits must be read as one number that pairs with the 5, giving the move and one
    // line point.
    EXPECT_EQ(item->points.size(), 2u);
    for (const wchar_t* commands : {L"m - 0", L"m 0 0 l - -", L"m\x00A0 0 0", L"mmmmmmmm", L"cccc", L"s p c b"}) {
        const auto odd = Parse(commands);
        odd->PrepareOverlay(0, 0, 0, 0);
    }
}

TEST(DrawingItemHostile, HugeBlurBorderAndShadowValuesAreCut)
{
    struct Case {
        int32_t passes;
        double sigma, border, shadow;
        // Covers all three passes together: true if the shadow, border or fill paints at least one
        // pixel.
        bool visible; // a tiny box blurred that much fades to nothing
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each extreme alone: together they only multiply the cost of the cut
    // values (a 1024 px border blurred 100 times takes seconds).
    const Case cases[] = {
        {std::numeric_limits<int32_t>::max(), 0, 0, 8, false},
        {-5, nan, 0, -8, true},
        {0, inf, 8, 8, true},
        {0, 1e300, 0, 0, false},
        {0, 0, 1e30, 1e30, true},
        {0, 0, nan, nan, true},
        {0, 0, -inf, -1e30, true},
    };
    for (const Case& c : cases) {
        sl::StyleRecord style = sltest::PlainStyle();
        style.blurPasses = c.passes;
        style.gaussianBlur = c.sigma;
        style.borderWidthX = style.borderWidthY = c.border;
        style.shadowDepthX = style.shadowDepthY = c.shadow;
        sltest::CTestPicture picture(32, 32);
        sl::CLayoutLine line;
        line.items.push_back(std::make_unique<CDrawingItem>(style, sltest::RectCommands(4, 4), sl::kKaraokeSwitch,
                                                            0, 0, 0, 1.0, 1.0));
        sl::LinePaintArgs args;
        args.clip = picture.Whole();
        // Eight eighths place the 4 x 4 box one whole pixel in from the picture's edges.
        args.xEighths = 8;
        args.yEighths = 8;
        line.DrawShadowPass(picture.buffer, args);
        line.DrawBorderPass(picture.buffer, args);
        line.DrawFillPass(picture.buffer, args);
        EXPECT_EQ(picture.DrawnBox().right != 0, c.visible) << "passes " << c.passes << " sigma " << c.sigma << " border "
                                               << c.border;
    }
}

TEST(DrawingItemHostile, HugeClipSizesMakeNoMask)
{
    // The product of the sides is 2^60, which would wrap to 0 in 32 bits, so the size has to be
    // checked without a plain int32 multiplication.
    sl::CClipDrawing huge(sltest::RectCommands(4, 4), true, 1 << 30, 1 << 30, 1.0, 1.0, 0, 0);
    EXPECT_TRUE(huge.mask.empty());
    sl::CClipDrawing distant(sltest::RectCommands(4, 4), false, 16, 16, 1.0, 1.0, INT32_MAX, INT32_MIN);
    // The mask still has its full 16 x 16 bytes; with a non-inverse clip, 0 marks pixels outside
    // the shape.
    EXPECT_EQ(distant.mask, std::vector<uint8_t>(256, 0));
}

} // namespace
