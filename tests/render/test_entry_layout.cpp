// The entry layout: effect field, escapes and splitting into items, wide
// pieces, HTML-like tags, run-style scaling, margins and the aspect step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "render/styled_text/frame_budget.h"
#include "render/styled_text/override_tags.h"
#include "tests/render/test_entry_layout_support.h"

namespace {

using sl::StyleRecord;
using sltest::CLayoutFixture;

// Flattens a layout into one string per item, with a break shown as <br>, so one comparison covers
// the texts, their order and where the breaks fall. The text a break item holds itself is not
// compared.
std::vector<std::wstring> ItemTexts(const sl::CEntryLayout& layout)
{
    std::vector<std::wstring> texts;
    for (const auto& item : layout.items)
        texts.push_back(item->lineBreak ? L"<br>" : item->text);
    return texts;
}

TEST(EntryEffectField, BannerAndScrollNamesAndValues)
{
    // The expected p lists only the leading values to check: three for a banner, five for a
    // scroll, none where the field gives no effect.
    struct Case {
        const wchar_t* effect;
        int kind; // -1: none
        std::vector<int32_t> p;
    };
    // The play resolution 320 x 180 on 640 x 360 gives scale 2. Delays are divided by it in whole
    // numbers (5 / 2 = 2) and banner widths multiplied (40 * 2 = 80). Scroll edges also go to 1/8
    // pixel: 50 * 2 * 8 = 800 and 100 * 2 * 8 = 1600. The last scroll value is only scaled, 10 * 2
    // = 20.
    const Case cases[] = {
        {L"Banner;10", sl::kEffectBanner, {5, 0, 0}}, // delay / scale x (2)
        {L" banner;10;1;40 ", sl::kEffectBanner, {5, 1, 80}},
        {L"Banner;0", sl::kEffectBanner, {1, 0, 0}}, // at least 1 ms per pixel
        {L"Banner;-7;1;-5", sl::kEffectBanner, {1, 1, 0}},
        {L"Banner", -1, {}},
        {L"Banner;", -1, {}},
        {L"Banner;abc", -1, {}},
        {L"Scroll up;100;50;20", sl::kEffectScroll, {800, 1600, 10, 0, 0}}, // top and bottom swapped
        {L"SCROLL DOWN;0;100;5;10", sl::kEffectScroll, {0, 1600, 2, 1, 20}},
        {L"Scroll up;1;2", -1, {}},
        {L"Scroll sideways;1;2;3", -1, {}},
        {L"Karaoke", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.effect));
        CLayoutFixture fixture(320, 180, 640, 360);
        auto layout = fixture.Layout(L"Text", 0, 1000, c.effect);
        ASSERT_TRUE(layout);
        // For a banner this checks that there is no scroll, otherwise that there is no banner.
        // With the scroll check below, a case of kind -1 thus proves that neither effect exists.
        EXPECT_FALSE(layout->Effect(c.kind == sl::kEffectBanner ? sl::kEffectScroll : sl::kEffectBanner));
        if (c.kind < 0) {
            EXPECT_FALSE(layout->Effect(sl::kEffectScroll));
            continue;
        }
        const sl::EntryEffect* effect = layout->Effect(static_cast<sl::EntryEffectKind>(c.kind));
        ASSERT_TRUE(effect);
        // Runs over the expected list, so p values beyond its length are not checked.
        for (size_t i = 0; i < c.p.size(); ++i)
            EXPECT_EQ(effect->p[i], c.p[i]) << "p" << i + 1;
        // A banner turns wrapping off although neither the text nor the style asks for it.
        if (c.kind == sl::kEffectBanner) {
            EXPECT_EQ(layout->wrapStyle, sl::kWrapNone);
        }
    }
}

TEST(EntryItems, EscapesBlanksAndLineBreaks)
{
    CLayoutFixture fixture;
    // Words and the blanks between them become separate items. \N breaks, \n is only a blank under
    // the default wrap style, and \h is a no-break space that stays inside its word, so "four" and
    // "five" remain one item.
    auto layout = fixture.Layout(L"One two\\Nthree\\nfour\\hfive");
    EXPECT_EQ(ItemTexts(*layout), (std::vector<std::wstring>{L"One", L" ", L"two", L"<br>", L"three", L" ",
                                                              L"four\u00A0five"}));
    // The soft break breaks only under wrap style 2.
    layout = fixture.Layout(L"{\\q2}three\\nfour");
    EXPECT_EQ(ItemTexts(*layout), (std::vector<std::wstring>{L"three", L"<br>", L"four"}));
    // A brace or angle bracket that opens nothing is text.
    layout = fixture.Layout(L"a{b <3 c");
    // An opener still starts a new item: "a{b" comes apart before the brace although no blank
    // stands there.
    EXPECT_EQ(ItemTexts(*layout), (std::vector<std::wstring>{L"a", L"{b", L" ", L"<3", L" ", L"c"}));
    // The first item of a syllable carries its time, the blank after it none.
    layout = fixture.Layout(L"{\\k20}ab cd");
    // \k counts in 1/100 s, so 20 ends the first item at 200 ms. What follows in the same block
    // starts at 200, as the syllable's time is used up by then.
    ASSERT_EQ(layout->items.size(), 3u);
    EXPECT_EQ(layout->items[0]->karaokeEnd, 200);
    EXPECT_EQ(layout->items[1]->karaokeStart, 200);
    EXPECT_EQ(layout->items[2]->karaokeStart, 200);
}

TEST(EntryItems, APieceWiderThanTheVideoBreaksOnce)
{
    CLayoutFixture fixture;
    // Only the target and its video rectangle shrink to 200 pixels; the play resolution stays 640
    // x 360.
    fixture.SetTarget(200, 360, {0, 0, 200, 360});
    // In 1/8 pixel, the unit of item widths: 200 * 8 - 100 = 1500.
    const int32_t limit = 200 * 8 - 100;
    const std::wstring word(40, L'W');
    auto layout = fixture.Layout(L"{\\k50}" + word);
    // Head, break and rest. The rest is not broken again, even where it is too wide itself.
    ASSERT_EQ(layout->items.size(), 3u);
    const sl::CLayoutItem& first = *layout->items[0];
    EXPECT_LE(first.width, limit);
    // The head takes at most half of the piece, 20 of 40 characters, even if more would fit.
    EXPECT_LE(first.text.size(), 20u);
    EXPECT_TRUE(layout->items[1]->lineBreak);
    // Head and rest together give the word back, so the cut neither drops nor doubles a character.
    EXPECT_EQ(first.text + layout->items[2]->text, word);
    // The longest prefix that fits: one more character does not.
    sl::CTextItem longer(first.style, word.substr(0, first.text.size() + 1), 0, 0, 0);
    // A head of exactly 20 characters may have been ended by the half rule and not by the width.
    // One more character could then still fit, so the width is checked for shorter heads only.
    if (first.text.size() < 20) {
        EXPECT_GT(longer.width, limit);
    }
    // The syllable's time stays with the head, 0 to 500 ms, and the rest starts where it ends, as
    // a following word would.
    EXPECT_EQ(first.karaokeEnd, 500);
    EXPECT_EQ(layout->items[2]->karaokeStart, 500);
    EXPECT_EQ(layout->lines.size(), 2u);

    // One character wider than the video: a break before it and no empty
    // rest after it (which would be one more line).
    layout = fixture.Layout(L"{\\fs400\\k50}W");
    EXPECT_EQ(ItemTexts(*layout), (std::vector<std::wstring>{L"<br>", L"W"}));
    // The break in front takes no karaoke time: the character after it still has the full 0 to 500
    // ms.
    EXPECT_EQ(layout->items[1]->karaokeStart, 0);
    EXPECT_EQ(layout->items[1]->karaokeEnd, 500);

    // Characters outside the basic plane are never cut in two.
    std::wstring faces;
    // With the 16-bit wchar_t of Windows each face is a surrogate pair, so the 30 faces are 60
    // units. A cut inside a pair would leave items of odd length, which the loop below looks for.
    for (int i = 0; i < 30; ++i)
        faces += L"\U0001F600";
    layout = fixture.Layout(L"{\\fnDejaVu Sans}" + faces);
    ASSERT_EQ(layout->items.size(), 3u);
    for (const auto& item : layout->items)
        EXPECT_EQ(item->text.size() % 2, 0u);
}

TEST(EntryMarkup, TagsChangeTheStyleAndUnknownOnesStayText)
{
    // The field function returns the one style value a case is about as a double, so that weights,
    // flags, colours and sizes share one table.
    struct Case {
        const wchar_t* text;
        std::function<double(const StyleRecord&)> field;
        double expected;
    };
    // Style colours are held as 0xBBGGRR, so the HTML colour #FF8000 is expected as 0x0080FF and
    // red as 0x0000FF.
    auto primary = [](const StyleRecord& s) { return double(s.colors[sl::kColorPrimary]); };
    // Some results are not what nesting would suggest. One </b> ends both <b> and <strong>, giving
    // 400, while </font> restores the colour but leaves the border of outline-level. An unreadable
    // colour gives white, not the style's black. Sizes are stored in 1/64 pixel, and "+4" adds to
    // the style's 20; a border of 3 is 3 * 8 = 24 in 1/8 pixel.
    const Case cases[] = {
        {L"<b>T", [](const StyleRecord& s) { return s.weight; }, 700},
        {L"<b><strong></b>T", [](const StyleRecord& s) { return s.weight; }, 400},
        {L"<i>T", [](const StyleRecord& s) { return s.italic; }, 1},
        {L"<em>T", [](const StyleRecord& s) { return s.italic; }, 1},
        {L"<u>T", [](const StyleRecord& s) { return s.underline; }, 1},
        {L"<strike>T", [](const StyleRecord& s) { return s.strikeOut; }, 1},
        {L"<del>T", [](const StyleRecord& s) { return s.strikeOut; }, 1},
        {L"<font color=\"#000000\">T", primary, 0x000000}, // black stays black
        {L"<font color=\"#FF8000\">T", primary, 0x0080FF},
        {L"<font color=red>T", primary, 0x0000FF},
        {L"<FONT COLOR=\"Blue\">T", primary, 0xFF0000},
        {L"<font color=\"#zzz\">T", primary, 0xFFFFFF},
        {L"<font color=red></font>T", primary, 0x000000},
        {L"<font size=\"+4\">T", [](const StyleRecord& s) { return s.fontSize / 64; }, 24},
        {L"<font size=30>T", [](const StyleRecord& s) { return s.fontSize / 64; }, 30},
        {L"<font outline-level=3>T", [](const StyleRecord& s) { return s.borderWidthX; }, 24},
        {L"<font outline-level=3></font>T", [](const StyleRecord& s) { return s.borderWidthX; }, 24},
        {L"<!-- note -->T", [](const StyleRecord& s) { return s.weight; }, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text));
        CLayoutFixture fixture;
        auto layout = fixture.Layout(c.text);
        // Recognised tags and HTML comments leave no item behind, so the T is the only one.
        ASSERT_EQ(layout->items.size(), 1u);
        EXPECT_EQ(layout->items[0]->text, L"T");
        EXPECT_DOUBLE_EQ(c.field(layout->items[0]->style), c.expected);
    }
    CLayoutFixture fixture;
    // The face name of the tag is stored in lower case, so comparisons with it have to use lower
    // case too.
    EXPECT_EQ(fixture.FirstStyle(L"<font face=\"Liberation Serif\">T").faceName, L"liberation serif");
    // The t of <k> is in milliseconds, unlike the 1/100 s of \k. Times add up over the cue: A ends
    // at 250 and B at 250 + 100 = 350.
    auto layout = fixture.Layout(L"<k t=250>A<k t=100>B");
    EXPECT_EQ(layout->items[0]->karaokeKind, sl::kKaraokeSweep);
    EXPECT_EQ(layout->items[0]->karaokeEnd, 250);
    EXPECT_EQ(layout->items[1]->karaokeStart, 250);
    EXPECT_EQ(layout->items[1]->karaokeEnd, 350);
    // An unknown tag is kept whole and joins the text after it in one item, as there is no blank
    // to split at.
    layout = fixture.Layout(L"<blink>T");
    EXPECT_EQ(layout->items[0]->text, L"<blink>T");
}

TEST(EntryRunStyle, ScalesFromThePlayResolutionAndBorderScalingFlag)
{
    CLayoutFixture fixture(320, 180, 640, 360);
    // Scale is 640 / 320 = 2 and fonts are in 1/64 pixel: 20 * 2 * 64 = 2560. Borders and shadows
    // are in 1/8 pixel.
    StyleRecord s = fixture.FirstStyle(L"T");
    EXPECT_DOUBLE_EQ(s.fontSize, 20 * 2 * 64);
    EXPECT_DOUBLE_EQ(s.borderWidthX, 2 * 8); // not scaled without the flag
    EXPECT_DOUBLE_EQ(s.shadowDepthY, 3 * 8);
    // The flag is set after the builder was made and still takes effect, because it is read when a
    // cue is laid out. The border goes from 16 to 32.
    fixture.document.scaleBorderAndShadow = true;
    s = fixture.FirstStyle(L"{\\fsp1}T");
    EXPECT_DOUBLE_EQ(s.borderWidthX, 2 * 8 * 2);
    EXPECT_DOUBLE_EQ(s.shadowDepthY, 3 * 8 * 2);
    EXPECT_DOUBLE_EQ(s.letterSpacing, 1 * 2 * 64);

    // Values of style lines are cut like tag values.
    StyleRecord wild = sltest::TagTestStyle();
    wild.fontSize = 1e300;
    wild.borderWidthX = 1e300;
    wild.gaussianBlur = 1e9;
    wild.blurPasses = 1 << 30;
    fixture.document.AddStyle(L"Wild", std::make_unique<StyleRecord>(wild));
    // Calls Layout itself because FirstStyle has no parameter for a style name and would use the
    // default one.
    auto layout = fixture.Layout(L"T", 0, 1000, L"", L"Wild");
    ASSERT_TRUE(layout);
    s = layout->items[0]->style;
    // Then the frame budget of the 640 x 360 target bounds them in output
    // pixels (frame_budget.h).
    using sl::FrameBudget;
    // Two bounds apply and the smaller wins: the tag limit of 16384, scaled by 2, and a share of
    // the target size. The expected values use the FrameBudget constants, so the test follows when
    // those change.
    EXPECT_DOUBLE_EQ(s.fontSize, std::min(16384.0 * 2, FrameBudget::kMaxGlyphTargetSides * 640) * 64);
    EXPECT_DOUBLE_EQ(s.borderWidthX,
                     std::min(sl::OverrideTagLimits::kMaxBorderWidth * 8 * 2,
                              8 * std::max(FrameBudget::kMinBorderCapPixels,
                                           360 * FrameBudget::kMaxBorderTargetHeightFraction)));
    // The blur limit of 100 is neither scaled by 2 nor turned into 1/8 pixel, unlike the border
    // above.
    EXPECT_DOUBLE_EQ(s.gaussianBlur,
                     std::min(100.0, std::max(FrameBudget::kMinBlurCapPixels,
                                              360 * FrameBudget::kMaxBlurTargetHeightFraction)));
    EXPECT_EQ(s.blurPasses, 100);
}

TEST(EntryRunStyle, AspectStepForEqualScales)
{
    struct Case {
        int mode;
        double factor;
        double scaleX, scaleY;
    };
    // Mode 1 only shrinks: factor 0.5 halves x, factor 2 halves y. Mode 2 only enlarges: 0.5
    // doubles y, 2 doubles x. Mode 3 puts the factor on x in both directions. Mode 0 and factor 1
    // leave 100 by 100.
    const Case cases[] = {
        {1, 0.5, 50, 100}, {1, 2, 100, 50}, {2, 0.5, 100, 200}, {2, 2, 200, 100},
        {3, 0.5, 50, 100}, {3, 2, 200, 100}, {0, 2, 100, 100}, {1, 1, 100, 100},
    };
    for (const Case& c : cases) {
        CLayoutFixture fixture;
        fixture.document.aspectMode = c.mode;
        fixture.document.aspectFactor = c.factor;
        const StyleRecord s = fixture.FirstStyle(L"T");
        EXPECT_DOUBLE_EQ(s.scaleX, c.scaleX) << c.mode << " " << c.factor;
        EXPECT_DOUBLE_EQ(s.scaleY, c.scaleY) << c.mode << " " << c.factor;
        // A style named by \r gets the same correction.
        const StyleRecord r = fixture.FirstStyle(L"{\\rDefault}T");
        EXPECT_DOUBLE_EQ(r.scaleX, c.scaleX);
    }
    CLayoutFixture fixture;
    fixture.document.aspectMode = 1;
    fixture.document.aspectFactor = 0.5;
    EXPECT_DOUBLE_EQ(fixture.FirstStyle(L"{\\fscx120}T").scaleX, 120); // tags are not corrected
}

TEST(EntryLines, MarginsAlignmentAndHalfHeightLines)
{
    CLayoutFixture fixture(320, 180, 640, 360);
    // \an7 aligns to the top left, so the corner of the rectangle is exactly the left and top
    // margin.
    auto layout = fixture.Layout(L"{\\an7}Text");
    // Margins 10 at scale 2, 1/8 pixel.
    EXPECT_EQ(layout->rect.left, 160);
    EXPECT_EQ(layout->rect.top, 160);
    auto one = fixture.Layout(L"A");
    auto gap = fixture.Layout(L"A\\N\\NB");
    ASSERT_EQ(gap->lines.size(), 3u);
    const int32_t full = one->lines[0]->ascent + one->lines[0]->descent;
    const int32_t empty = gap->lines[1]->ascent + gap->lines[1]->descent;
    // Without this check, two heights of zero would pass the comparison below.
    EXPECT_GT(full, 0);
    // An empty line is half as high as a line of text. The tolerance of 1 allows for rounding when
    // the height is halved.
    EXPECT_NEAR(empty, full / 2, 1);
}

TEST(EntryTimedTags, WhatMakesACueChangeWhileShown)
{
    struct Case {
        const wchar_t* text;
        bool timed;
    };
    // What counts is a timed tag inside a closed block. \t outside braces or after an unclosed
    // brace is text, and in "\fn t" the t belongs to the face name. Each karaoke form counts, \kt
    // included, while \pos and \fscx alone do not.
    const Case cases[] = {
        {L"plain", false},           {L"{\\b1\\pos(1,2)\\fscx50}x", false}, {L"{\\t(\\frz9)}x", true},
        {L"{\\move(1,2,3,4)}x", true}, {L"{\\fad(1,2)}x", true},           {L"{\\fade(1,2,3,4,5,6,7)}x", true},
        {L"{\\k10}x", true},         {L"{\\K10}x", true},                 {L"{\\kf10}x", true},
        {L"{\\ko10}x", true},        {L"<k t=10>x", true},                {L"<b>x</b>", false},
        {L"\\t(1)", false},          {L"{\\fn t}x", false},                {L"{unclosed \\t(", false},
        {L"{\\kt10}x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sl::HasTimedTags(c.text), c.timed) << std::wstring(c.text);
    // The effect is recognised by its name in either letter case; "Karaoke" and an empty field do
    // not move.
    EXPECT_TRUE(sl::IsMovingEffect(L"Banner;10"));
    EXPECT_TRUE(sl::IsMovingEffect(L"scroll up;1;2;3"));
    EXPECT_FALSE(sl::IsMovingEffect(L"Karaoke"));
    EXPECT_FALSE(sl::IsMovingEffect(L""));
}

} // namespace
