// Block boxes aligned in the layout rectangle and placed without overlap.
#include <windows.h>

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "render/definition/block_placement.h"
#include "render/definition/definition_text_renderer.h"

// Coordinates are in 1/64 pixel. Without a position, the free space (rectangle less box) is shared
// out by the alignment: centred, x is 640 + (5760 - 640) / 2 = 3200. With a position, the point is
// scaled by 64 and added to the corner, and the alignment then tells which part of the box lies on
// it.
TEST(BlockPlacement, AlignBoxInRectFollowsAlignmentOrPosition)
{
    struct Case {
        const char* name;
        float hAlign, vAlign;
        bool positioned;
        float px, py;
        POINT expected;
    };
    const RECT rect = {640, 1280, 6400, 3840}; // 90 x 40 pixels
    const Case cases[] = {
        {"top left", 0.0f, 0.0f, false, 0, 0, {640, 1280}},
        {"centre", 0.5f, 0.5f, false, 0, 0, {640 + (5760 - 640) / 2, 1280 + (2560 - 320) / 2}},
        {"bottom right", 1.0f, 1.0f, false, 0, 0, {6400 - 640, 3840 - 320}},
        {"positioned, centred on it", 0.5f, 1.0f, true, 10, 20, {640 + 640 - 320, 1280 + 1280 - 320}},
    };
    for (const Case& c : cases) {
        sl::DefinitionTextStyle style;
        style.horizontalAlign = c.hAlign;
        style.verticalAlign = c.vAlign;
        style.positionXUnset = style.positionYUnset = !c.positioned;
        style.positionX = c.px;
        style.positionY = c.py;
        const POINT p = sl::AlignBoxInRect(style, 64.0f, 64.0f, rect, 640, 320);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
    }
    sl::DefinitionTextStyle hostile;
    hostile.positionXUnset = hostile.positionYUnset = false;
    hostile.positionX = 1e30f;
    hostile.positionY = std::numeric_limits<float>::quiet_NaN();
    // The box has no size, so alignment adds nothing. A huge position is limited to 1 << 26 and a
    // NaN becomes 0, so neither reaches a float to integer conversion out of range.
    const POINT p = sl::AlignBoxInRect(hostile, 64.0f, 64.0f, rect, 0, 0);
    EXPECT_EQ(p.x, 1 << 26);
    EXPECT_EQ(p.y, 0);
}

TEST(BlockPlacement, BlocksOfOneLayerAreStackedEdgeToEdge)
{
    struct Case {
        const char* name;
        float secondLayer;
        bool vertical;
        float vAlign, hAlign;
        RECT expected; // the second box after placement
    };
    const RECT first = {0, 1000, 1000, 2000};
    // The second box starts 500 units inside the first and keeps its size of 1000. It moves along
    // y, or along x for vertical text, away from the edge it is aligned to. A result of -1000
    // shows that it may leave the target area.
    const Case cases[] = {
        {"bottom-aligned goes above", 0.0f, false, 1.0f, 0.0f, {0, 0, 1000, 1000}},
        {"top-aligned goes below", 0.0f, false, 0.0f, 0.0f, {0, 2000, 1000, 3000}},
        {"other layer stays", 1.0f, false, 1.0f, 0.0f, {0, 1500, 1000, 2500}},
        {"vertical, left-aligned goes right", 0.0f, true, 0.0f, 0.0f, {1000, 1500, 2000, 2500}},
        {"vertical, right-aligned goes left", 0.0f, true, 0.0f, 1.0f, {-1000, 1500, 0, 2500}},
    };
    for (const Case& c : cases) {
        // The renderer remembers placements by key, so each case needs a fresh one.
        auto renderer = sl::CDefinitionTextRenderer::Create();
        ASSERT_NE(renderer, nullptr);
        RECT a = first;
        renderer->PlaceWithoutOverlap(a, L"a", 0.0f, c.vertical, c.vAlign, c.hAlign, 0, 0);
        EXPECT_TRUE(EqualRect(&a, &first)) << c.name;
        RECT b = {0, 1500, 1000, 2500};
        renderer->PlaceWithoutOverlap(b, L"b", c.secondLayer, c.vertical, c.vAlign, c.hAlign, 0, 0);
        EXPECT_TRUE(EqualRect(&b, &c.expected)) << c.name << ": " << b.left << "," << b.top << "," << b.right << ","
                                                << b.bottom;
    }
}

TEST(BlockPlacement, BordersWidenThePlacedRectangleAndRepeatsKeepThePlace)
{
    auto renderer = sl::CDefinitionTextRenderer::Create();
    ASSERT_NE(renderer, nullptr);
    RECT a = {0, 0, 1000, 1000};
    renderer->PlaceWithoutOverlap(a, L"a", 0.0f, false, 0.0f, 0.0f, 64, 128);
    // The stored rectangle is the box with its allowances: 0 - 64 at the top and 1000 + 128 at the
    // bottom.
    EXPECT_EQ(renderer->Placements()[L"a"].rect.top, -64);
    EXPECT_EQ(renderer->Placements()[L"a"].rect.bottom, 1128);
    // Touching the border allowance pushes the next block below it.
    RECT b = {0, 1100, 1000, 2100};
    renderer->PlaceWithoutOverlap(b, L"b", 0.0f, false, 0.0f, 0.0f, 0, 0);
    EXPECT_EQ(b.top, 1128);
    // Placing "b" again from the same box gives the same place.
    RECT again = {0, 1100, 1000, 2100};
    // A block must not collide with its own earlier entry; if it did, "b" would move on to 2128.
    renderer->PlaceWithoutOverlap(again, L"b", 0.0f, false, 0.0f, 0.0f, 0, 0);
    EXPECT_EQ(again.top, 1128);
    // A stack of many blocks ends, each below the last.
    for (int i = 0; i < 50; ++i) {
        RECT r = {0, 0, 1000, 100};
        renderer->PlaceWithoutOverlap(r, std::to_wstring(i), 0.0f, false, 0.0f, 0.0f, 0, 0);
        // Each box starts at 0, is pushed past "a" to 1128, past "b" to 2128, and then past the
        // earlier boxes of 100 each, so the last one lands at 7028.
        EXPECT_EQ(r.top, 2128 + 100 * i);
    }
    for (const auto& [k1, e1] : renderer->Placements())
        for (const auto& [k2, e2] : renderer->Placements()) {
            RECT overlap;
            if (k1 != k2) {
                // Rectangles that only share an edge do not intersect for IntersectRect, so
                // stacking edge to edge passes.
                EXPECT_FALSE(IntersectRect(&overlap, &e1.rect, &e2.rect));
            }
        }
}
