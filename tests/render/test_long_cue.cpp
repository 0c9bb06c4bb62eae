// Long cues: one that fits the picture is laid out whole, drawn to its last
// line and kept in the cache; the per-cue counts of the frame budget grow
// with the target's area and still bound a flood on every target.
#include <gtest/gtest.h>

#include <string>

#include "render/styled_text/frame_budget.h"
#include "tests/render/test_entry_layout_support.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sl::FrameBudget;

size_t LaidOutCharacters(const sl::CEntryLayout& layout)
{
    size_t characters = 0;
    for (const auto& item : layout.items)
        characters += item->text.size();
    return characters;
}

// About 6,000 characters of plain 12-pixel text on a 1920x1080 picture:
// some sixteen wrapped lines, a sixth of the picture's height.
TEST(LongCue, ACueThatFitsThePictureIsDrawnWholeAndCached)
{
    std::string text;
    while (text.size() < 6000)
        text += "words of a long plain cue that wraps over the picture ";
    text += "end";
    const std::string style = "Arial,12,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,"
                              "60,60,50,1";
    sltest::CStreamHolder stream;
    ASSERT_TRUE(sltest::LoadScript(*stream, sltest::ScriptText(sltest::Dialogue(text), 1920, 1080, style)));
    sltest::CTestPicture picture(1920, 1080);
    ASSERT_EQ(sltest::DrawAt(*stream, picture, 1000), S_OK);

    sl::CEntryLayout* layout = stream->GetEntryLayout(0);
    ASSERT_TRUE(layout);
    EXPECT_EQ(LaidOutCharacters(*layout), text.size()) << "every character is laid out";
    ASSERT_GE(layout->lines.size(), 10u);
    const std::wstring& lastItem = layout->lines.back()->items.back()->text;
    EXPECT_EQ(lastItem.substr(lastItem.size() - 3), L"end") << "the last line ends with the cue's last word";

    // Every line is painted: the covered rows reach from the first line to
    // the last (bottom alignment, 50-pixel margin).
    const RECT box = sltest::OpaqueBox(picture);
    const int32_t lineHeight = (layout->lines.front()->ascent + layout->lines.front()->descent) / 8;
    EXPECT_LE(box.top, layout->rect.top / 8 + lineHeight);
    EXPECT_GE(box.bottom, layout->rect.bottom / 8 - lineHeight);
    EXPECT_GE(box.bottom - box.top, int32_t(layout->lines.size() - 1) * lineHeight);
    EXPECT_LE(box.bottom, 1080 - 50 + 2);

    // The next frame draws the cached layout.
    ASSERT_EQ(sltest::DrawAt(*stream, picture, 1040), S_OK);
    EXPECT_EQ(stream->GetEntryLayout(0), layout);
    EXPECT_EQ(stream->CachedLayoutCount(), 1u);
}

TEST(LongCue, CueCountsGrowWithTheTargetArea)
{
    const struct {
        int width, height;
        size_t factor;
    } cases[] = {
        {0, 0, 1}, {320, 180, 1}, {640, 360, 1}, {1280, 720, 4}, {1920, 1080, 9}, {3840, 2160, 36},
    };
    for (const auto& c : cases) {
        const sl::CueCountLimits limits = sl::CueCountLimitsFor(c.width * 8, c.height * 8);
        EXPECT_EQ(limits.items, FrameBudget::kMaxCueItems * c.factor) << c.width << "x" << c.height;
        EXPECT_EQ(limits.characters, FrameBudget::kMaxCueCharacters * c.factor) << c.width << "x" << c.height;
    }
}

// Floods of tiny words or of one unbroken tiny word stop at the counts of
// the target they are laid out for; animated ones at those of the
// reference target.
TEST(LongCue, FloodsAreBoundedOnEveryTarget)
{
    for (const auto& size : {std::pair{640, 360}, std::pair{1920, 1080}}) {
        sltest::CLayoutFixture fixture(640, 360, size.first, size.second);
        const sl::CueCountLimits limits = sl::CueCountLimitsFor(size.first * 8, size.second * 8);
        std::wstring words = L"{\\fs2}";
        for (size_t i = 0; i < limits.items * 2; ++i)
            words += L"w ";
        auto layout = fixture.Layout(words);
        ASSERT_TRUE(layout);
        EXPECT_LE(layout->items.size(), limits.items) << size.first;
        EXPECT_GE(layout->items.size(), limits.items / 2) << size.first;

        layout = fixture.Layout(L"{\\fs1}" + std::wstring(limits.characters * 3, L'W'));
        ASSERT_TRUE(layout);
        EXPECT_EQ(LaidOutCharacters(*layout), limits.characters) << size.first;

        // A cue that changes while it shows keeps the counts of the
        // reference target, whatever the target.
        layout = fixture.Layout(L"{\\t(\\frz10)}" + words);
        ASSERT_TRUE(layout);
        EXPECT_LE(layout->items.size(), FrameBudget::kMaxCueItems) << size.first;
        EXPECT_GE(layout->items.size(), FrameBudget::kMaxCueItems / 2) << size.first;
    }
}

} // namespace
