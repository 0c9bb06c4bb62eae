// CFragmentRasterizer on small shapes whose coverage is known to the bit:
// spans, winding, widening, cells, smoothing and blending.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/fragment_rasterizer.h"
#include "tests/render/definition/fragment_test_support.h"

using sl::CFragmentRasterizer;
using sl::CGlyphShape;
using sl::MakeSpanKey;
using sltest::AddRectangle;
using sltest::Rectangle;
using sltest::TestPicture;

namespace {

// One span in sub-units, covering columns from up to but not including to. A pixel is 8 sub-units
// wide and high, and shape coordinates are 1/64 pixel, so one sub-unit is 8 of those: x = 640 is
// pixel 10 and sub-column 80.
struct SpanCase {
    int32_t row, from, to;
};

// Unpacks the span keys in array order. Tests that index the result rely on the spans being sorted
// by row, then by column.
std::vector<SpanCase> SpansOf(const sl::CAlignedSpanArray& spans)
{
    std::vector<SpanCase> out;
    for (uint32_t i = 0; i < spans.Size(); ++i)
        out.push_back({sl::SpanKeyRow(spans[i].start), sl::SpanKeyX(spans[i].start), sl::SpanKeyX(spans[i].end)});
    return out;
}

// Cells are stored row by row, four bytes each: plane 0 is the fill, 1 the widened shape and 2 the
// ring around the fill. A value runs from 0 to 64, the number of covered sub-units in an 8x8
// pixel. Nothing is range-checked, so x and y must lie inside CellWidth and CellHeight.
uint8_t Cell(const CFragmentRasterizer& r, int32_t x, int32_t y, int32_t plane)
{
    return r.Cells()[(size_t(y) * size_t(r.CellWidth()) + size_t(x)) * 4 + size_t(plane)];
}

// Rasterizes shape within its own bounds and builds cells at (x, y).
void Rasterize(CFragmentRasterizer& r, CGlyphShape shape, RECT bounds, int32_t x = 0, int32_t y = 0,
               int32_t widen = -1)
{
    // BuildSpans moves the points of the shape it is given, so this helper takes its shape by
    // value and the caller's stays as it was. A failed ASSERT leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(r.BuildSpans(shape, bounds));
    // A negative value skips widening; 0 would still call WidenSpans. Widening has to come before
    // BuildCells, which fills the widened and ring planes from its result.
    if (widen >= 0) {
        ASSERT_TRUE(r.WidenSpans(widen));
    }
    ASSERT_TRUE(r.BuildCells(x, y));
}

} // namespace

TEST(FragmentRasterizer, SquareAtWholePixelsCoversItsPixelsFully)
{
    CFragmentRasterizer r;
    CGlyphShape square = Rectangle(0, 0, 640, 640);
    ASSERT_TRUE(r.BuildSpans(square, {0, 0, 640, 640}));
    // 640 / 8 = 80 sub-units, plus one extra column and row.
    EXPECT_EQ(r.Width(), 81);
    EXPECT_EQ(r.Height(), 81);
    const auto spans = SpansOf(r.FillSpans());
    // One span for each of the 80 covered sub-rows; the extra last row has none.
    ASSERT_EQ(spans.size(), 80u);
    for (int32_t row = 0; row < 80; ++row) {
        EXPECT_EQ(spans[size_t(row)].row, row);
        EXPECT_EQ(spans[size_t(row)].from, 0);
        EXPECT_EQ(spans[size_t(row)].to, 80);
    }
    ASSERT_TRUE(r.BuildCells(0, 0));
    // Ten covered pixels and two empty ones at the right and bottom, which leave room for a shape
    // placed between pixels.
    ASSERT_EQ(r.CellWidth(), 12);
    ASSERT_EQ(r.CellHeight(), 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            EXPECT_EQ(Cell(r, x, y, 0), (x < 10 && y < 10) ? 64 : 0) << x << "," << y;
}

TEST(FragmentRasterizer, HalfPixelPositionSplitsTheEdgePixels)
{
    struct Case {
        int32_t x, y;
        // These are the values at (0, 0), (10, 0) and (5, 0). For the shift (32, 32) the corner
        // keeps 4 x 4 = 16 of its 64 sub-units, and a pixel in the middle of the first row keeps 8
        // x 4 = 32.
        uint8_t firstColumn, lastColumn, firstRow;
    };
    // Half a pixel right: the first and the eleventh column take half;
    // half a pixel down as well: the corner takes a quarter.
    const Case cases[] = {{32, 0, 32, 32, 64}, {32, 32, 16, 16, 32}, {0, 32, 32, 0, 32}};
    for (const Case& c : cases) {
        CFragmentRasterizer r;
        Rasterize(r, Rectangle(0, 0, 640, 640), {0, 0, 640, 640}, c.x, c.y);
        EXPECT_EQ(Cell(r, 0, 0, 0), c.firstColumn) << c.x << "," << c.y;
        EXPECT_EQ(Cell(r, 10, 0, 0), c.lastColumn) << c.x << "," << c.y;
        EXPECT_EQ(Cell(r, 5, 0, 0), c.firstRow) << c.x << "," << c.y;
        EXPECT_EQ(Cell(r, 5, 5, 0), 64);
        uint32_t total = 0;
        // Steps over four bytes at a time to add up plane 0 only.
        for (int32_t i = 0; i < r.CellWidth() * r.CellHeight(); ++i)
            total += r.Cells()[size_t(i) * 4];
        EXPECT_EQ(total, 100u * 64u); // a shift moves ink, it never adds any
    }
}

TEST(FragmentRasterizer, NonZeroWindingFillsOverlapsOnceAndReversedFiguresCutHoles)
{
    struct Case {
        const char* name;
        bool secondReversed;
        LONG l, t, r, b;
        // Sub-row 30 lies at y = 240, inside the inner figure, which spans y 160 to 480 or
        // sub-rows 20 to 60.
        std::vector<SpanCase> row30;
    };
    // The reversed figure brings the winding to 0 between sub-columns 160 / 8 = 20 and 480 / 8 =
    // 60, which leaves a hole. With the same winding the count there is 2, still not zero, so the
    // row stays one span.
    const Case cases[] = {
        {"overlap, same winding", false, 320, 0, 960, 640, {{30, 0, 120}}},
        {"inner figure reversed", true, 160, 160, 480, 480, {{30, 0, 20}, {30, 60, 80}}},
        {"inner figure same winding", false, 160, 160, 480, 480, {{30, 0, 80}}},
    };
    for (const Case& c : cases) {
        CGlyphShape shape = Rectangle(0, 0, 640, 640);
        AddRectangle(shape, c.l, c.t, c.r, c.b, c.secondReversed);
        CFragmentRasterizer r;
        // The bounds have to reach the right edge of the wider figure: 960 in the first case, 640
        // in the others.
        ASSERT_TRUE(r.BuildSpans(shape, {0, 0, std::max<LONG>(640, c.r), 640})) << c.name;
        std::vector<SpanCase> row30;
        for (const SpanCase& s : SpansOf(r.FillSpans()))
            if (s.row == 30)
                row30.push_back(s);
        ASSERT_EQ(row30.size(), c.row30.size()) << c.name;
        for (size_t i = 0; i < row30.size(); ++i) {
            EXPECT_EQ(row30[i].from, c.row30[i].from) << c.name;
            EXPECT_EQ(row30[i].to, c.row30[i].to) << c.name;
        }
    }
}

TEST(FragmentRasterizer, ShapeIsMovedBySpanOriginAndBoundsAreAlignedToPixels)
{
    // Bounds from (100, 200) in 1/64: 12.5 and 25 sub-units, aligned down to
    // whole pixels (8 and 24).
    CFragmentRasterizer r;
    CGlyphShape shape = Rectangle(100, 200, 740, 840);
    ASSERT_TRUE(r.BuildSpans(shape, {100, 200, 740, 840}));
    EXPECT_EQ(r.SpanOriginX(), 8);
    EXPECT_EQ(r.SpanOriginY(), 24);
    // The origin is in sub-units and the points in 1/64 pixel: 8 x 8 = 64 and 24 x 8 = 192. The
    // caller's own shape is changed, so a second build from it would start from moved points.
    EXPECT_EQ(shape.points[0].x, 100 - 64);
    EXPECT_EQ(shape.points[0].y, 200 - 192);
}

TEST(FragmentRasterizer, CurvesFlattenInsideTheirHull)
{
    // A quarter-circle-like Bézier bulging right of the chord x = 0.
    CGlyphShape shape;
    // A move and three Bézier points make one cubic. The figure is left open, and the fill closes
    // it along the straight line x = 0.
    shape.types = {sl::kPathMove, sl::kPathBezier, sl::kPathBezier, sl::kPathBezier};
    shape.points = {{0, 0}, {640, 0}, {640, 640}, {0, 640}};
    CFragmentRasterizer r;
    ASSERT_TRUE(r.BuildSpans(shape, {0, 0, 640, 640}));
    ASSERT_FALSE(r.FillSpans().IsEmpty());
    // At t = 1/2, x is 3/8 x 640 + 3/8 x 640 = 480, which is 60 sub-columns.
    int32_t widest = 0;
    for (const SpanCase& s : SpansOf(r.FillSpans())) {
        EXPECT_GE(s.from, 0);
        EXPECT_LE(s.to, 80);
        widest = std::max(widest, s.to - s.from);
    }
    // The cubic reaches 3/4 of its control polygon's width at t = 1/2.
    EXPECT_EQ(widest, 60);
}

TEST(FragmentRasterizer, EmptyInputsBuildNothing)
{
    CFragmentRasterizer r;
    CGlyphShape empty;
    EXPECT_FALSE(r.BuildSpans(empty, {0, 0, 640, 640}));
    CGlyphShape square = Rectangle(0, 0, 640, 640);
    // Bounds without width build nothing even when the shape itself has area.
    EXPECT_FALSE(r.BuildSpans(square, {0, 0, 0, 640}));
    EXPECT_EQ(r.Width(), 0);
    // Having no spans is not an error here: the call succeeds with a null cell pointer, and
    // blending afterwards paints nothing and returns an empty rectangle.
    EXPECT_TRUE(r.BuildCells(0, 0));
    EXPECT_EQ(r.Cells(), nullptr);
    TestPicture picture(4, 4, sl::kClearPicturePixel);
    const RECT painted = r.BlendCells(picture.buffer, 0, 0, 0xFFFFFFFFu, 0, {0, 0, 4, 4});
    EXPECT_TRUE(IsRectEmpty(&painted));
}

TEST(FragmentRasterizer, WideningByADiscExtendsRowsByTheRoundedChord)
{
    CFragmentRasterizer r;
    CGlyphShape pixel = Rectangle(0, 0, 64, 64);
    ASSERT_TRUE(r.BuildSpans(pixel, {0, 0, 64, 64}));
    ASSERT_TRUE(r.WidenSpans(16)); // R = 2 sub-units: chords 0, 2, 2, 2, 0
    EXPECT_EQ(r.WidenRadius(), 2);
    // The pixel fills rows 0 to 7 and columns 0 to 8. Row -2 is two rows from the nearest filled
    // row, where the chord is 0, so it keeps 0 to 8; row -1 is one row away, where the chord is 2,
    // and gets -2 to 10. Rows and columns count from the fill's origin, so they can be negative.
    const std::vector<SpanCase> expected = {{-2, 0, 8},  {-1, -2, 10}, {0, -2, 10}, {1, -2, 10},
                                            {2, -2, 10}, {3, -2, 10},  {4, -2, 10}, {5, -2, 10},
                                            {6, -2, 10}, {7, -2, 10},  {8, -2, 10}, {9, 0, 8}};
    const auto spans = SpansOf(r.WidenedSpans());
    ASSERT_EQ(spans.size(), expected.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(spans[i].row, expected[i].row) << i;
        EXPECT_EQ(spans[i].from, expected[i].from) << i;
        EXPECT_EQ(spans[i].to, expected[i].to) << i;
    }
}

TEST(FragmentRasterizer, WideningJoinsTouchingSpansAndRingStaysOutsideTheFill)
{
    // Two squares 4 sub-columns apart: a radius of 2 sub-units closes the gap.
    CGlyphShape shape = Rectangle(0, 0, 320, 320);
    // The gap from 320 to 352 is 32 / 8 = 4 sub-columns, which two extensions of 2 just close.
    AddRectangle(shape, 352, 0, 672, 320);
    CFragmentRasterizer r;
    ASSERT_TRUE(r.BuildSpans(shape, {0, 0, 672, 320}));
    ASSERT_TRUE(r.WidenSpans(16));
    for (const SpanCase& s : SpansOf(r.WidenedSpans())) {
        // Rows above and below the fill are shortened by the rounding, so only the fill's own 40
        // rows have the full width.
        if (s.row >= 0 && s.row < 40) {
            // The squares end at 672 / 8 = 84, and the radius adds 2 on each side. Spans left
            // apart would be 40 + 4 = 44 wide and fail here.
            EXPECT_EQ(s.to - s.from, 84 + 4) << s.row;
        }
    }
    ASSERT_TRUE(r.BuildCells(0, 0));
    const int32_t margin = 5; // ((2 + 7) & ~7) + 32 sub-units = 5 pixels
    // The blend origin is in sub-units: 5 pixels of margin to the left are -40.
    EXPECT_EQ(r.BlendOriginX(), -margin * 8);
    for (int32_t y = 0; y < r.CellHeight(); ++y)
        for (int32_t x = 0; x < r.CellWidth(); ++x) {
            const int32_t fill = Cell(r, x, y, 0), widened = Cell(r, x, y, 1), ring = Cell(r, x, y, 2);
            // The ring takes only what the fill leaves free, so the two together never cover more
            // than 64 of a cell.
            EXPECT_EQ(ring, std::min(widened, 64 - fill)) << x << "," << y;
            EXPECT_GE(widened, fill);
        }
    EXPECT_EQ(Cell(r, margin + 2, margin + 2, 2), 0); // inside the fill
    EXPECT_EQ(Cell(r, margin + 2, margin + 2, 1), 64);
    EXPECT_EQ(Cell(r, margin + 5, margin + 2, 1), 64); // the closed gap
    // This pixel holds sub-columns 40 to 47. The gap takes 40 to 43 and the second square starts
    // at 44, so the fill has 4 x 8 = 32 while the widened plane is full.
    EXPECT_EQ(Cell(r, margin + 5, margin + 2, 0), 32);
}

TEST(FragmentRasterizer, SmoothingRunsCeilStrengthPassesAboveTheThreshold)
{
    // Smoothing changes the cells in place, so each strength gets a new rasterizer, and the cells
    // are copied out before it goes away.
    auto smoothed = [](float strength) {
        CFragmentRasterizer r;
        CGlyphShape square = Rectangle(0, 0, 640, 640);
        EXPECT_TRUE(r.BuildSpans(square, {0, 0, 640, 640}));
        EXPECT_TRUE(r.WidenSpans(128));
        EXPECT_TRUE(r.BuildCells(0, 0));
        r.SmoothPlane(strength, 1);
        return std::vector<uint8_t>(r.Cells(), r.Cells() + size_t(r.CellWidth()) * size_t(r.CellHeight()) * 4);
    };
    const auto none = smoothed(0.0f);
    // The ceiling of 0.5 is 1, but the strength is not above the threshold, so no pass runs.
    // Negative and NaN strengths also leave the cells alone.
    EXPECT_EQ(smoothed(0.5f), none);
    EXPECT_EQ(smoothed(-3.0f), none);
    EXPECT_EQ(smoothed(std::numeric_limits<float>::quiet_NaN()), none);
    const auto three = smoothed(3.0f);
    // Without this check, a smoothing that did nothing would pass the comparison with 2.5 below.
    EXPECT_NE(three, none);
    EXPECT_EQ(smoothed(2.5f), three);
    EXPECT_NE(smoothed(2.0f), three);
    // Only the chosen plane changes.
    for (size_t i = 0; i < none.size(); i += 4) {
        // The ring is not worked out again from the smoothed plane: it keeps the values BuildCells
        // gave it.
        EXPECT_EQ(three[i], none[i]);
        EXPECT_EQ(three[i + 2], none[i + 2]);
    }
    // A strength from a hostile file ends after the pass cap.
    EXPECT_EQ(smoothed(1e9f), smoothed(float(CFragmentRasterizer::kMaxSmoothPasses)));
}

TEST(FragmentRasterizer, SmoothingWeighsOneTwoOne)
{
    // One full pixel; one pass spreads it to (2,1)/4 at the border and
    // 1-2-1 inside, along rows, then columns.
    CFragmentRasterizer r;
    Rasterize(r, Rectangle(64, 64, 128, 128), {0, 0, 192, 192});
    ASSERT_EQ(Cell(r, 1, 1, 0), 64);
    // The pass keeps the total: the centre's 16, four sides of 8 and four corners of 4 add up to
    // 64 again.
    r.SmoothPlane(1.0f, 0);
    // Along row 1: 16, 32, 16. Then down each column.
    EXPECT_EQ(Cell(r, 1, 1, 0), 16); // 2 * 32 / 4
    EXPECT_EQ(Cell(r, 1, 0, 0), 8);  // the top border: (2 * 0 + 32) / 4
    EXPECT_EQ(Cell(r, 0, 1, 0), 8);  // 2 * 16 / 4
    EXPECT_EQ(Cell(r, 0, 0, 0), 4);  // the corner: (2 * 0 + 16) / 4
    EXPECT_EQ(Cell(r, 2, 2, 0), 4);
    // One pass reaches one pixel, and this cell is two away from the full one.
    EXPECT_EQ(Cell(r, 3, 3, 0), 0);
}

TEST(FragmentRasterizer, BlendFollowsCoverageAndOpacity)
{
    struct Case {
        const char* name;
        int32_t x;       // fragment x, 1/64 pixel
        uint32_t color;  // 0xOORRGGBB
        // The top byte of a target pixel is transparency, the reverse of the colour's opacity:
        // 0xFF is fully clear and 0 is opaque.
        uint32_t before; // every target pixel
        uint32_t pixel0; // target (0, 0) after
        uint32_t pixel5; // target (5, 0) after
    };
    // Each channel is (colour x a + before x (255 - a)) >> 8, with both products added before the
    // shift. Over grey with a = 128 that is 255 x 128 + 64 x 127 = 40768, and 40768 >> 8 = 159 =
    // 0x9F; shifting each product on its own would give 127 + 31 = 158.
    const Case cases[] = {
        // Full coverage, opaque: colour * 255 >> 8, transparency 0.
        {"opaque over clear", 0, 0xFF80FF10u, 0xFF000000u, 0x007FFE0Fu, 0x007FFE0Fu},
        // Half coverage at the first column: a = 32 * 255 >> 6 = 127.
        {"half pixel", 32, 0xFF80FF10u, 0xFF000000u, 0x7F3F7E07u, 0x007FFE0Fu},
        // Opacity 0x80 at full coverage: a = 128.
        {"half opacity over grey", 0, 0x80FFFFFFu, 0x00404040u, 0x009F9F9Fu, 0x009F9F9Fu},
        // Opacity 0: nothing changes.
        {"invisible colour", 0, 0x00FFFFFFu, 0x12345678u, 0x12345678u, 0x12345678u},
    };
    for (const Case& c : cases) {
        // Runs each case with SIMD off and with SSE2. Both paths must give the same bits, so they
        // share one set of expected values.
        for (const uint8_t flags : {uint8_t(0), sl::kSimdSse2}) {
            sltest::CScopedSimdFlags simd(flags);
            CFragmentRasterizer r;
            Rasterize(r, Rectangle(0, 0, 640, 64), {0, 0, 640, 64}, c.x, 0);
            TestPicture picture(16, 4, c.before);
            const RECT painted = r.BlendCells(picture.buffer, c.x, 0, c.color, 0, {0, 0, 16, 4});
            EXPECT_EQ(picture.At(0, 0), c.pixel0) << c.name << " simd " << int(flags);
            EXPECT_EQ(picture.At(5, 0), c.pixel5) << c.name << " simd " << int(flags);
            EXPECT_EQ(picture.At(5, 1), c.before) << c.name; // no coverage below the strip
            EXPECT_EQ(picture.At(15, 0), c.before) << c.name;
            // A colour with no opacity reports an empty rectangle, although the cells themselves
            // have coverage.
            if ((c.color >> 24) == 0) {
                EXPECT_TRUE(IsRectEmpty(&painted)) << c.name;
            } else {
                EXPECT_EQ(painted.left, 0) << c.name;
            }
        }
    }
}

TEST(FragmentRasterizer, BlendStaysInsideClipAndTarget)
{
    CFragmentRasterizer r;
    // The cells are built once for position (0, 0) and reused, which works because every position
    // below is a whole number of pixels.
    Rasterize(r, Rectangle(0, 0, 640, 640), {0, 0, 640, 640});
    struct Case {
        const char* name;
        int32_t x, y; // 1/64 pixel
        RECT clip;
        RECT painted;
    };
    // The painted rectangle is the whole 12x12 cell block cut by clip and target, empty border
    // cells included: at pixel 2 it runs from 2 to 14. At pixel -11 only the column -11 + 12 = 1
    // is left, and at pixel 25 the block would reach 37 but stops at 32.
    const Case cases[] = {
        {"inside", 64 * 2, 64 * 2, {0, 0, 32, 32}, {2, 2, 14, 14}},
        {"cut by clip", 64 * 2, 64 * 2, {4, 5, 8, 9}, {4, 5, 8, 9}},
        {"cut by target", 64 * 25, 64 * 28, {0, 0, 100, 100}, {25, 28, 32, 32}},
        {"left of target", -64 * 11, 0, {0, 0, 32, 32}, {0, 0, 1, 12}},
        {"outside clip", 64 * 2, 64 * 2, {20, 20, 30, 30}, {0, 0, 0, 0}},
        {"far outside", -64 * 100000, 64 * 100000, {0, 0, 32, 32}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TestPicture picture(32, 32, sl::kClearPicturePixel);
        const RECT painted = r.BlendCells(picture.buffer, c.x, c.y, 0xFFFFFFFFu, 0, c.clip);
        EXPECT_TRUE(EqualRect(&painted, &c.painted)) << c.name << ": " << painted.left << "," << painted.top << ","
                                                     << painted.right << "," << painted.bottom;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const POINT p = {x, y};
                // PtInRect leaves out the right and bottom edges, as the painted rectangle does,
                // so the pixels just past those edges are checked too.
                if (!PtInRect(&c.painted, p)) {
                    EXPECT_EQ(picture.At(x, y), sl::kClearPicturePixel) << c.name << " " << x << "," << y;
                }
            }
    }
}
