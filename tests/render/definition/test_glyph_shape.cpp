// CGlyphShape: appending and the outline moved outwards for borders.
#include <windows.h>

#include <gtest/gtest.h>

#include "render/definition/glyph_shape.h"
#include "tests/render/definition/fragment_test_support.h"

using sl::CGlyphShape;

TEST(GlyphShape, AppendAndEmptiness)
{
    CGlyphShape a;
    EXPECT_TRUE(a.IsEmpty());
    a.types.push_back(sl::kPathMove);
    EXPECT_TRUE(a.IsEmpty()); // a type without a point
    a = sltest::Rectangle(0, 0, 64, 64);
    EXPECT_FALSE(a.IsEmpty());
    a.Append(a); // the same shape: nothing
    EXPECT_EQ(a.points.size(), 4u);
    a.Append(sltest::Rectangle(100, 100, 200, 200));
    EXPECT_EQ(a.points.size(), 8u);
    EXPECT_EQ(a.types.size(), 8u);
    EXPECT_EQ(a.points[4].x, 100);
}

TEST(GlyphShape, OffsetOutlineGrowsOuterFiguresAndShrinksHoles)
{
    struct Case {
        const char* name;
        bool reversed;
        double width;
        POINT firstCorner; // the moved top-left corner
    };
    const Case cases[] = {
        // An outer figure (clockwise on screen) grows by the width at each
        // side, so its corner moves diagonally by width on both axes.
        {"outer grows", false, 64.0, {-64, -64}},
        {"outer shrinks with negative width", false, -64.0, {64, 64}},
        // A hole runs the other way and closes in.
        {"hole closes", true, 64.0, {64, 64}},
    };
    for (const Case& c : cases) {
        CGlyphShape source;
        sltest::AddRectangle(source, 0, 0, 640, 640, c.reversed);
        CGlyphShape border;
        border.BuildOffsetOutline(source, c.width);
        ASSERT_EQ(border.points.size(), 4u) << c.name;
        EXPECT_EQ(border.types, source.types) << c.name;
        EXPECT_EQ(border.points[0].x, c.firstCorner.x) << c.name;
        EXPECT_EQ(border.points[0].y, c.firstCorner.y) << c.name;
        // The opposite corner moves the other way by the same amount.
        EXPECT_EQ(border.points[2].x, 640 - c.firstCorner.x) << c.name;
        EXPECT_EQ(border.points[2].y, 640 - c.firstCorner.y) << c.name;
    }
}

TEST(GlyphShape, OffsetOutlineSkipsDuplicatesAndLimitsSpikes)
{
    // A duplicated point takes its neighbours' directions; a spike of nearly
    // reversing direction moves at most the miter limit of four widths.
    CGlyphShape source;
    source.types = {sl::kPathMove, sl::kPathLine, sl::kPathLine, sl::kPathLine, sl::kPathLine};
    source.points = {{0, 0}, {640, 0}, {640, 0}, {640, 640}, {0, 640}};
    CGlyphShape border;
    border.BuildOffsetOutline(source, 64.0);
    EXPECT_EQ(border.points[1].x, 704);
    EXPECT_EQ(border.points[1].y, -64);
    EXPECT_EQ(border.points[2].x, 704);
    EXPECT_EQ(border.points[2].y, -64);

    CGlyphShape spike;
    spike.types = {sl::kPathMove, sl::kPathLine, sl::kPathLine};
    spike.points = {{0, 0}, {6400, 10}, {0, 20}};
    border.BuildOffsetOutline(spike, 64.0);
    const double dx = double(border.points[1].x) - 6400, dy = double(border.points[1].y) - 10;
    EXPECT_LE(dx * dx + dy * dy, (4 * 64.0 + 1) * (4 * 64.0 + 1));
    EXPECT_GT(dx, 200.0); // it does point beyond the tip

    // A figure of one point and a shape built from itself.
    CGlyphShape dot;
    dot.types = {sl::kPathMove, sl::kPathLine};
    dot.points = {{5, 5}, {5, 5}};
    dot.BuildOffsetOutline(dot, 64.0);
    EXPECT_EQ(dot.points[0].x, 5);
    EXPECT_EQ(dot.points[1].y, 5);
}
