// Entries whose lines have no width (a lone combining accent, blanks only)
// take no part in collision placement: a line of dialogue beside one stays
// where it would be alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "render/styled_text/placement_list.h"
#include "tests/render/test_layout_line_support.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sl::CEntryLayout;
using sl::CPlacedRectList;

constexpr int32_t kPx = 8;

// One line of a box wPx wide and 10 px high, bottom (2) or top (8)
// aligned in a 640 x 480 target, with a 2 px border so that even a box of
// no width has a rect as wide as the border.
std::unique_ptr<CEntryLayout> Entry(int32_t alignment, int32_t widthPx)
{
    sl::StyleRecord bordered = sltest::PlainStyle();
    bordered.borderWidthX = bordered.borderWidthY = 2 * kPx;
    auto layout = std::make_unique<CEntryLayout>();
    layout->alignment = alignment;
    layout->wrapStyle = sl::kWrapAtWidth;
    layout->items.push_back(sltest::BoxItem(widthPx, 10, bordered));
    layout->BuildLines(640 * kPx, 480 * kPx, {});
    return layout;
}

TEST(PlacementZeroWidth, AnEntryWithoutWidthNeitherPushesNorIsPushed)
{
    for (int32_t alignment : {2, 8}) {
        const auto accent = Entry(alignment, 0);
        const auto dialogue = Entry(alignment, 100);
        ASSERT_EQ(accent->lines.size(), 1u);
        ASSERT_GT(accent->rect.right, accent->rect.left) << "the border makes the rect wide";
        EXPECT_FALSE(sl::TakesPlacement(*accent)) << alignment;
        EXPECT_TRUE(sl::TakesPlacement(*dialogue)) << alignment;

        // Placed first, the accent leaves the dialogue where it is alone.
        CPlacedRectList list;
        EXPECT_EQ(list.Place(*accent, 0, 0, 0).top, accent->rect.top) << alignment;
        EXPECT_EQ(list.Place(*dialogue, 0, 1, 0).top, dialogue->rect.top) << alignment;
        // Placed after it, the accent is not moved off the dialogue either.
        CPlacedRectList other;
        EXPECT_EQ(other.Place(*dialogue, 0, 1, 0).top, dialogue->rect.top) << alignment;
        EXPECT_EQ(other.Place(*accent, 0, 0, 0).top, accent->rect.top) << alignment;
        EXPECT_EQ(other.Rects().size(), 1u) << "only the dialogue is remembered";
    }
}

// The box of the pixels whose green channel is at least 128: the white
// dialogue, not the red accent.
RECT GreenBox(const sltest::CTestPicture& picture)
{
    RECT box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < picture.buffer.height; ++y)
        for (int32_t x = 0; x < picture.buffer.width; ++x)
            if (((picture.At(x, y) >> 8) & 0xFF) >= 128) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box.right < box.left ? RECT{} : box;
}

// Drawn through the stream: a cue of one red combining acute accent
// (U+0301), or of one blank between two override blocks, read before a
// white line of dialogue. The dialogue is drawn where it is drawn alone.
TEST(PlacementZeroWidth, ALoneCombiningAccentLeavesTheDialogueInPlace)
{
    const struct {
        const char* cue;
        const char* alignment;
    } cases[] = {
        {"{\\c&H0000FF&}\xCC\x81", "2"},
        {"{\\c&H0000FF&}\xCC\x81", "8"},
        {"{\\c&H0000FF&} {\\c&H0000FF&}", "2"},
        {"{\\c&H0000FF&} {\\c&H0000FF&}", "8"},
    };
    for (const auto& c : cases) {
        const std::string style = std::string("Arial,40,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,"
                                              "100,0,0,1,2,0,") +
                                  c.alignment + ",10,10,10,1";
        const std::string dialogue = sltest::Dialogue("Second line");
        RECT alone = {}, beside = {};
        for (const bool withCue : {false, true}) {
            sltest::CStreamHolder stream;
            const std::string events = (withCue ? sltest::Dialogue(c.cue) : std::string()) + dialogue;
            ASSERT_TRUE(sltest::LoadScript(*stream, sltest::ScriptText(events, 640, 360, style)));
            sltest::CTestPicture picture(640, 360);
            sltest::DrawAt(*stream, picture, 1000);
            (withCue ? beside : alone) = GreenBox(picture);
        }
        ASSERT_GT(alone.bottom, alone.top) << c.alignment;
        EXPECT_EQ(beside.top, alone.top) << c.cue << ", alignment " << c.alignment;
        EXPECT_EQ(beside.bottom, alone.bottom) << c.cue << ", alignment " << c.alignment;
    }
}

} // namespace
