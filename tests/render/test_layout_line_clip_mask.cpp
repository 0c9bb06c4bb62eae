// Fade-away edges of banners and scrolls in the entry's clip mask.
#include <gtest/gtest.h>

#include <memory>

#include "render/styled_text/layout_line_entry.h"

using sl::CEntryLayout;

namespace {

// Gives an entry one banner or scroll effect, calls BuildClipMask and checks the weights it leaves
// in the mask, from 0 (hidden) to 64 (full). Target sizes and scroll areas are passed in 1/8
// pixel, while fade widths and the mask itself count whole pixels, one byte each, row after row. A
// clip is made when there is a fade to draw; one that is already there keeps its size and is faded
// in place.
constexpr int32_t kPx = 8;

std::unique_ptr<CEntryLayout> WithEffect(int kind, std::initializer_list<int32_t> params)
{
    auto layout = std::make_unique<CEntryLayout>();
    layout->effects[kind] = std::make_unique<sl::EntryEffect>();
    int i = 0;
    // The values fill p from index 0 in list order, so the list must not be longer than p.
    for (int32_t p : params)
        layout->effects[kind]->p[i++] = p;
    return layout;
}

TEST(ClipMaskEdges, BannerFadesBothSides)
{
    auto layout = WithEffect(sl::kEffectBanner, {10, 0, 16});
    layout->BuildClipMask(64 * kPx, 4 * kPx);
    ASSERT_TRUE(layout->clip);
    const sl::CClipDrawing& clip = *layout->clip;
    ASSERT_EQ(clip.mask.size(), 64u * 4u);
    for (int32_t row = 0; row < 4; ++row) {
        const uint8_t* line = clip.mask.data() + row * 64;
        EXPECT_EQ(line[0], 0);
        EXPECT_EQ(line[8], 32);           // half way in: 64 * 8/16
        EXPECT_EQ(line[16], 64);
        EXPECT_EQ(line[47], 64);
        EXPECT_EQ(line[48], 64);          // the right edge starts at full weight
        EXPECT_EQ(line[56], 32);
        // The right ramp measures the distance to column 64: 64 * (64 - 63) / 16 = 4. The last
        // column therefore keeps a little weight, while column 0 has none.
        EXPECT_EQ(line[63], 4);
        for (int32_t x = 1; x < 16; ++x)
            EXPECT_GE(line[x], line[x - 1]);
    }
}

TEST(ClipMaskEdges, ABannerFadeWiderThanTheTargetFadesTheWholeRow)
{
    auto layout = WithEffect(sl::kEffectBanner, {10, 1, 100});
    layout->BuildClipMask(32 * kPx, 2 * kPx);
    ASSERT_TRUE(layout->clip);
    for (uint8_t value : layout->clip->mask)
        EXPECT_LT(value, 64);
}

TEST(ClipMaskEdges, ScrollFadesTopAndBottomOfItsArea)
{
    // Area rows 4 .. 20, fading over 4 rows at each end.
    auto layout = WithEffect(sl::kEffectScroll, {4 * kPx, 20 * kPx, 10, 0, 4});
    layout->BuildClipMask(8 * kPx, 24 * kPx);
    ASSERT_TRUE(layout->clip);
    const std::vector<uint8_t>& mask = layout->clip->mask;
    auto row = [&](int32_t y) { return mask[y * 8 + 3]; };
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(row(y), 0) << y;
    EXPECT_EQ(row(4), 0);
    // Below the top edge the weight is 64 * (y - 4) / 4, so row 5 gives 16 and row 8 is the first
    // full one.
    EXPECT_EQ(row(5), 16);
    EXPECT_EQ(row(6), 32);
    EXPECT_EQ(row(8), 64);
    EXPECT_EQ(row(15), 64);
    EXPECT_EQ(row(16), 64);
    // Towards the bottom edge it is 64 * (20 - y) / 4: 32 at row 18, 16 at row 19.
    EXPECT_EQ(row(18), 32);
    EXPECT_EQ(row(19), 16);
    for (int32_t y = 20; y < 24; ++y)
        EXPECT_EQ(row(y), 0) << y;
}

TEST(ClipMaskEdges, AnExistingClipIsFadedAndOddValuesAreSafe)
{
    // The area reaches far outside the 16 rows of the target, and 64 times this fade width does
    // not fit in 32 bits.
    auto layout = WithEffect(sl::kEffectScroll, {-100 * kPx, 1000000 * kPx, 10, 1, 1 << 30});
    layout->clip = std::make_unique<sl::CClipDrawing>(L"", true, 16, 16, 1.0, 1.0, 0, 0);
    layout->BuildClipMask(16 * kPx, 16 * kPx);
    for (uint8_t value : layout->clip->mask)
        EXPECT_LE(value, 64);

    // Without a fade width nothing is made.
    auto plain = WithEffect(sl::kEffectBanner, {10, 0, 0});
    plain->BuildClipMask(16 * kPx, 16 * kPx);
    EXPECT_FALSE(plain->clip);
    // A clip of another size is faded within its own size.
    auto other = WithEffect(sl::kEffectBanner, {10, 0, 4});
    other->clip = std::make_unique<sl::CClipDrawing>(L"", true, 4, 4, 1.0, 1.0, 0, 0);
    other->BuildClipMask(64 * kPx, 64 * kPx);
    EXPECT_EQ(other->clip->mask.size(), 16u);
}

} // namespace
