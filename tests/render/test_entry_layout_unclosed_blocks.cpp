// Cues full of '<' and '{' that open no block: the text stays text, the tags
// among them still apply, and whether the cue is timed is still seen.
#include <gtest/gtest.h>

#include <string>

#include "render/styled_text/override_tags.h"
#include "tests/render/test_entry_layout_support.h"

namespace {

using sltest::CLayoutFixture;

std::wstring Repeat(const std::wstring& piece, int count)
{
    std::wstring out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Joins the texts of the items, because these tests ask only which characters are drawn and not
// where the text is split.
std::wstring ItemText(const sl::CEntryLayout& layout)
{
    std::wstring text;
    for (const auto& item : layout.items)
        text += item->text;
    return text;
}

TEST(EntryUnclosedBlocks, OpenersWithoutTheirBlockStayTextAndTagsStillApply)
{
    // Has no '>' of its own, so in the first case the first one after all these openers is that of
    // <b>, which still has to be found as a tag.
    const std::wstring gins = Repeat(L"<gin=\"3\" ees,", 40);
    struct Case {
        std::wstring text;
        std::wstring drawn;
        bool bold;
    };
    // A tag name has to end where it is read: <strikeout> and <fontface=x> stay text. Letter case,
    // blanks around the name and unknown attributes do no harm, and a lone </k> is dropped.
    const Case cases[] = {
        {gins + L"<b>T", gins + L"T", true},
        {L"<b>" + gins, gins, true},
        {Repeat(L"< {", 60) + L"T", Repeat(L"< {", 60) + L"T", false},
        {Repeat(L"{", 50) + L"<b>" + Repeat(L"<", 50), Repeat(L"{", 50) + Repeat(L"<", 50), true},
        {L"<strikeout>T", L"<strikeout>T", false},
        {L"<fontface=x>T", L"<fontface=x>T", false},
        {L"<STRONG>T", L"T", true},
        {L"< strong \t/>T", L"T", true},
        {L"<b\tx=1>T", L"T", true},
        {L"<k t=10 u=1>T", L"T", false},
        {L"</k>T", L"T", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.substr(0, 60));
        CLayoutFixture fixture;
        auto layout = fixture.Layout(c.text);
        ASSERT_TRUE(layout);
        EXPECT_EQ(ItemText(*layout), c.drawn);
        ASSERT_FALSE(layout->items.empty());
        // Looks at the last item, which has the style left after the tags before it.
        EXPECT_EQ(layout->items.back()->style.weight == FW_BOLD, c.bold);
    }
}

TEST(EntryUnclosedBlocks, KaraokeAfterManyOpenersStillTimesTheCue)
{
    struct Case {
        std::wstring text;
        bool timed;
    };
    // Openers that lead nowhere must not hide a karaoke tag further on. In the row of "<k " the
    // last one closes and counts even without a t, while the closing tag </k t=10> times nothing.
    const Case cases[] = {
        {Repeat(L"{", 500) + L"<k t=10>x", true},
        {Repeat(L"<", 500) + L"{\\k10}x", true},
        {Repeat(L"<gin ", 500) + L">x{\\k10}", true},
        {Repeat(L"<k ", 500) + L">x", true},
        {Repeat(L"{<", 500), false},
        {L"<K t=10>x", true},
        {L"</k t=10>x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sl::HasTimedTags(c.text), c.timed) << std::wstring(c.text.substr(0, 40));
}

} // namespace
