// Where entries go: alignment 1..9 inside the margins, collision stacking
// within a layer, keeping places across frames, and which entries take part.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/styled_text/placement_list.h"
#include "tests/render/test_layout_line_support.h"

using sl::CEntryLayout;
using sl::CPlacedRectList;

namespace {

constexpr int32_t kPx = 8;

// One 100 x 10 px box laid out in a 640 x 480 target with margins l 10,
// t 20, r 30, b 40 px.
std::unique_ptr<CEntryLayout> BoxEntry(int32_t alignment, int32_t widthPx = 100, int32_t heightPx = 10)
{
    auto layout = std::make_unique<CEntryLayout>();
    layout->alignment = alignment;
    layout->wrapStyle = sl::kWrapAtWidth;
    layout->items.push_back(sltest::BoxItem(widthPx, heightPx));
    layout->BuildLines(640 * kPx, 480 * kPx, {10 * kPx, 20 * kPx, 30 * kPx, 40 * kPx});
    return layout;
}

TEST(Placement, AlignmentGridWithMargins)
{
    struct Case {
        int32_t alignment;
        int32_t leftPx;
        int32_t topPx;
    };
    // left: l; centre of the space between the margins; Wt - w - r.
    // top: Ht - b - h; middle between the margins; t.
    const Case cases[] = {
        {1, 10, 430}, {2, 260, 430}, {3, 510, 430}, {4, 10, 225}, {5, 260, 225},
        {6, 510, 225}, {7, 10, 20},  {8, 260, 20},  {9, 510, 20},
    };
    for (const Case& c : cases) {
        const auto layout = BoxEntry(c.alignment);
        EXPECT_EQ(layout->rect.left, c.leftPx * kPx) << "alignment " << c.alignment;
        EXPECT_EQ(layout->rect.top, c.topPx * kPx) << "alignment " << c.alignment;
        EXPECT_EQ(layout->rect.right - layout->rect.left, 100 * kPx);
        EXPECT_EQ(layout->rect.bottom - layout->rect.top, 10 * kPx);
    }
}

TEST(Placement, LineStartsFollowTheAlignment)
{
    EXPECT_EQ(sl::LineStartX(1, 800, 200), 800);
    EXPECT_EQ(sl::LineStartX(2, 800, 200), 700);
    EXPECT_EQ(sl::LineStartX(3, 800, 200), 600);
    EXPECT_EQ(sl::LineStartX(10, 800, 200), 800); // legacy \a4 / \a8 map to 10: left
}

TEST(Placement, BottomEntriesStackUpwardTopEntriesDownward)
{
    for (int32_t alignment : {2, 8}) {
        CPlacedRectList list;
        const auto first = BoxEntry(alignment);
        const auto second = BoxEntry(alignment);
        const auto third = BoxEntry(alignment);
        const RECT a = list.Place(*first, 4, 0, 0);
        const RECT b = list.Place(*second, 4, 1, 0);
        const RECT c = list.Place(*third, 4, 2, 0);
        EXPECT_EQ(a.top, first->rect.top) << "the first entry stays";
        if (alignment <= 3) {
            EXPECT_EQ(b.bottom, a.top);
            EXPECT_EQ(c.bottom, b.top);
        } else {
            EXPECT_EQ(b.top, a.bottom);
            EXPECT_EQ(c.top, b.bottom);
        }
        EXPECT_EQ(b.bottom - b.top, a.bottom - a.top);
        EXPECT_EQ(b.left, a.left);
    }
}

TEST(Placement, OtherLayersAndSeparateEntriesAreNotMoved)
{
    CPlacedRectList list;
    const auto first = BoxEntry(2);
    const auto second = BoxEntry(2);
    const auto apart = BoxEntry(8);
    EXPECT_EQ(list.Place(*first, 0, 0, 0).top, first->rect.top);
    EXPECT_EQ(list.Place(*second, 0, 1, 1).top, second->rect.top);
    EXPECT_EQ(list.Place(*apart, 0, 2, 0).top, apart->rect.top);
}

TEST(Placement, BordersKeepStackedEntriesApart)
{
    sl::StyleRecord bordered = sltest::PlainStyle();
    bordered.borderWidthY = 24; // 3 px
    auto make = [&] {
        auto layout = std::make_unique<CEntryLayout>();
        layout->alignment = 2;
        layout->wrapStyle = sl::kWrapAtWidth;
        layout->items.push_back(sltest::BoxItem(100, 10, bordered));
        layout->BuildLines(640 * kPx, 480 * kPx, {});
        return layout;
    };
    const auto first = make();
    const auto second = make();
    EXPECT_EQ(first->firstLineBorderY, 24);
    EXPECT_EQ(first->lastLineBorderY, 24);
    CPlacedRectList list;
    const RECT a = list.Place(*first, 0, 0, 0);
    const RECT b = list.Place(*second, 0, 1, 0);
    EXPECT_EQ(a.top, first->rect.top);
    // The borders of both lines fit between the two boxes.
    EXPECT_EQ(a.top - b.bottom, 2 * 24);
}

TEST(Placement, AnEntryKeepsItsPlaceWhileItsSegmentsLast)
{
    CPlacedRectList list;
    const auto first = BoxEntry(2);
    const auto second = BoxEntry(2);
    const auto late = BoxEntry(2);
    list.Prune(5, {0, 1});
    const RECT a = list.Place(*first, 5, 0, 0);
    const RECT b = list.Place(*second, 5, 1, 0);

    // Next frame, same segment: same places, whatever order.
    list.Prune(5, {0, 1});
    EXPECT_EQ(list.Place(*second, 5, 1, 0).top, b.top);
    EXPECT_EQ(list.Place(*first, 5, 0, 0).top, a.top);

    // The next segment: entry 0 ended, a new one starts at the bottom. The
    // one still showing does not jump down into the freed place.
    list.Prune(6, {1, 2});
    EXPECT_EQ(list.Place(*second, 6, 1, 0).top, b.top);
    const RECT c = list.Place(*late, 6, 2, 0);
    EXPECT_EQ(c.top, late->rect.top) << "the freed place is taken by the new entry";
    EXPECT_EQ(list.Rects().size(), 2u);

    // Three segments on, everything is forgotten.
    list.Prune(9, {1, 2});
    EXPECT_TRUE(list.Rects().empty());
}

TEST(Placement, ManyEqualEntriesStackWithoutOverlap)
{
    CPlacedRectList list;
    std::vector<std::unique_ptr<CEntryLayout>> entries;
    std::vector<RECT> placed;
    for (int i = 0; i < 300; ++i) {
        entries.push_back(BoxEntry(2));
        placed.push_back(list.Place(*entries.back(), 0, i, 0));
    }
    for (size_t i = 1; i < placed.size(); ++i)
        EXPECT_EQ(placed[i].bottom, placed[i - 1].top);
}

TEST(Placement, OnlyStaticEntriesArePlaced)
{
    // A \pos or \move entry (a move effect), a rotation origin, a banner, a
    // scroll and an animated entry are drawn where they are and never
    // pushed by or pushing others.
    const auto plain = BoxEntry(2);
    EXPECT_TRUE(sl::TakesPlacement(*plain));
    for (int kind : {sl::kEffectMove, sl::kEffectOrigin, sl::kEffectBanner, sl::kEffectScroll}) {
        auto layout = BoxEntry(2);
        layout->effects[kind] = std::make_unique<sl::EntryEffect>();
        EXPECT_FALSE(sl::TakesPlacement(*layout)) << "effect " << kind;
    }
    auto animated = BoxEntry(2);
    animated->animated = true;
    EXPECT_FALSE(sl::TakesPlacement(*animated));
    // A fade alone does not position the entry.
    auto faded = BoxEntry(2);
    faded->effects[sl::kEffectFade] = std::make_unique<sl::EntryEffect>();
    EXPECT_TRUE(sl::TakesPlacement(*faded));
}

} // namespace
