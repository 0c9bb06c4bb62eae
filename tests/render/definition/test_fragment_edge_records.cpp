// CFragmentRasterizer's crossing records start at an estimate from the
// shape and grow when it falls short: rows of rectangles whose spans are
// known exactly, from a few records to many times the first block, and a
// shape whose estimate counts rows that the limit cuts away, all give every
// span of every row.
#include <windows.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "render/definition/fragment_rasterizer.h"
#include "tests/render/definition/fragment_test_support.h"

using sl::CFragmentRasterizer;
using sl::CGlyphShape;

namespace {

constexpr LONG kPixel = 64;

// Checks that spans hold, row by row, `count` spans of `width` pixels every
// `pitch` pixels from column 0, on `rows` sub-rows from sub-row 0.
void ExpectRectangleRows(const sl::CAlignedSpanArray& spans, int32_t rows, int32_t count, int32_t width,
                         int32_t pitch, const char* name)
{
    ASSERT_EQ(spans.Size(), uint32_t(rows) * uint32_t(count)) << name;
    for (uint32_t i = 0; i < spans.Size(); ++i) {
        const int32_t row = int32_t(i) / count, column = int32_t(i) % count;
        ASSERT_EQ(sl::SpanKeyRow(spans[i].start), row) << name << " span " << i;
        ASSERT_EQ(sl::SpanKeyX(spans[i].start), column * pitch * 8) << name << " span " << i;
        ASSERT_EQ(sl::SpanKeyX(spans[i].end), (column * pitch + width) * 8) << name << " span " << i;
    }
}

} // namespace

TEST(FragmentEdgeRecords, EveryCrossingIsKeptWhateverTheShapeNeeds)
{
    struct Case {
        const char* name;
        int32_t count;  // rectangles side by side
        int32_t width;  // pixels
        int32_t height; // pixels
    };
    // Records needed: 2 x count x 8 x height.
    const Case cases[] = {
        {"one small square", 1, 3, 3},
        {"a line of glyph-sized boxes", 40, 20, 48},
        {"beyond the first block", 2, 10, 5000},
        {"many doublings", 100, 4, 250},
    };
    for (const Case& c : cases) {
        CGlyphShape shape;
        const int32_t pitch = c.width + 2;
        for (int32_t k = 0; k < c.count; ++k)
            sltest::AddRectangle(shape, k * pitch * kPixel, 0, (k * pitch + c.width) * kPixel, c.height * kPixel);
        const RECT bounds = {0, 0, (c.count * pitch) * kPixel, c.height * kPixel};
        CFragmentRasterizer r;
        ASSERT_TRUE(r.BuildSpans(shape, bounds)) << c.name;
        ExpectRectangleRows(r.FillSpans(), c.height * 8, c.count, c.width, pitch, c.name);
    }
}

TEST(FragmentEdgeRecords, RowsOutsideTheLimitTakeNoRecords)
{
    // A column far taller than the window: its estimate is held to the first
    // block, and only the window's rows are recorded (the span area's extra
    // last sub-row lies inside the column too).
    CGlyphShape shape = sltest::Rectangle(0, -4000000, 6 * kPixel, 4000000);
    const RECT bounds = {0, -4000000, 6 * kPixel, 4000000};
    const RECT window = {0, 0, 6 * kPixel, 30 * kPixel};
    CFragmentRasterizer r;
    ASSERT_TRUE(r.BuildSpans(shape, bounds, &window));
    EXPECT_EQ(r.SpanOriginY(), 0);
    ExpectRectangleRows(r.FillSpans(), 30 * 8 + 1, 1, 6, 6, "window");
}
