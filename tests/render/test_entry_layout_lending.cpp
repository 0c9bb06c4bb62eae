// An animated entry's layout of the frame before lends the next one the
// items that measure as the new ones would: every layout built so equals,
// field for field, one built without it, and every frame drawn equals a
// fresh stream's; items are lent where only fields that measuring does not
// read change, and measured again where a font, spacing or scale changes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "render/styled_text/text_item.h"
#include "tests/render/test_entry_layout_support.h"
#include "tests/render/test_fresh_layout_frames.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sl::CEntryLayout;
using sl::CLayoutItem;

// Compares two layouts field by field. The counts are asserted first, so the loops never index
// past the shorter list. An assertion leaves only this function, so callers have to wrap the call
// in ASSERT_NO_FATAL_FAILURE to stop as well.
void ExpectSameLayout(const CEntryLayout& a, const CEntryLayout& b)
{
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        sltest::ExpectSameLayoutItem(*a.items[i], *b.items[i]);
    }
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t l = 0; l < a.lines.size(); ++l) {
        SCOPED_TRACE(testing::Message() << "line " << l);
        ASSERT_NO_FATAL_FAILURE(sltest::ExpectSameLayoutLine(*a.lines[l], *b.lines[l]));
    }
    EXPECT_TRUE(EqualRect(&a.rect, &b.rect));
    EXPECT_TRUE(EqualRect(&a.clipRect, &b.clipRect));
    EXPECT_EQ(a.clipRectInverse, b.clipRectInverse);
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.wrapStyle, b.wrapStyle);
    EXPECT_EQ(a.animated, b.animated);
    EXPECT_EQ(a.firstLineBorderY, b.firstLineBorderY);
    EXPECT_EQ(a.lastLineBorderY, b.lastLineBorderY);
    // Only whether there is a clip is compared, not its shape.
    EXPECT_EQ(a.clip != nullptr, b.clip != nullptr);
    for (int k = 0; k < sl::kEffectKindCount; ++k) {
        const auto kind = static_cast<sl::EntryEffectKind>(k);
        // Both layouts have to have the effect or both lack it; the values are then read only
        // where it exists, as the pointer is null otherwise.
        ASSERT_EQ(a.Effect(kind) != nullptr, b.Effect(kind) != nullptr);
        if (!a.Effect(kind))
            continue;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a.Effect(kind)->p[i], b.Effect(kind)->p[i]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a.Effect(kind)->t[i], b.Effect(kind)->t[i]);
    }
}

// What a case of the table expects of the frames after the first, which has no frame before it to
// borrow from.
enum class Lending {
    kAll,     // every item of every frame after the first is lent
    kNone,    // none is
    kLater,   // none before kLaterMs, every item once the frame before is past it
    kSome,    // some frames lend not every item or none
};

// Has to match the end of \t(0,500,...) in the kLater case, after which the font size stands
// still.
constexpr int32_t kLaterMs = 500;
// With the step of 130 ms used below, this gives 16 frames, from 0 to 1950 ms.
constexpr int32_t kDuration = 2000;

struct LendingCase {
    const char* name;
    const wchar_t* text;
    Lending lending;
};

// A case is kAll when its animation touches only fields that measuring does not read, such as
// angles, colours, borders, blur or clips. It is kNone when font size, spacing or scale changes
// from frame to frame. In "starts mid-way" the x scale changes only from 500 to 1000 ms, so the
// frames around that time cannot lend while others can. Both tests that follow run over this
// table, so a new case has to suit both.
const LendingCase kLendingCases[] = {
    {"turning", L"{\\an5\\pos(320,180)\\t(\\frz360)}Line one of forty", Lending::kAll},
    {"tilting", L"{\\t(\\frx40\\fry-30\\fax0.3)}Tilting and shearing", Lending::kAll},
    {"colours and transparencies", L"{\\t(\\c&H0000FF&\\3c&HFF8000&\\1a&H80&\\alpha&H40&)}Colour fade", Lending::kAll},
    {"border, shadow, blur", L"{\\t(\\bord5\\shad3\\blur2\\be2\\xbord1\\yshad2)}Soft edges", Lending::kAll},
    {"move, fade, origin", L"{\\move(10,10,300,200)\\fade(80,0,80,0,300,1700,2000)\\org(5,5)\\t(\\frz20)}Moving about",
     Lending::kAll},
    {"karaoke", L"{\\t(\\frz20)\\k20}Ka{\\k30}ra{\\kf40}o{\\ko50}ke {\\K60}sung", Lending::kAll},
    {"clip animated", L"{\\clip(0,0,320,360)\\t(\\clip(0,0,640,360))}Clipped line", Lending::kAll},
    {"inverse clip", L"{\\iclip(0,0,100,100)\\t(\\frz10)}Inverse clip", Lending::kAll},
    {"wrapped", L"{\\q0\\t(\\c&H00FF00&)}a long line of many words that wraps over the picture several times "
                L"when it is drawn at this size, with a forced\\Nbreak and\\N\\Nan empty line",
     Lending::kAll},
    {"wrapped by width", L"{\\q1\\t(\\frz5)}words that break at the width of the picture and not evenly at all, "
                         L"a long run of them",
     Lending::kAll},
    {"unwrapped", L"{\\q2\\t(\\frz5)}one long line that is not wrapped\\nand a soft break", Lending::kAll},
    {"drawing", L"{\\p1\\t(\\frz30)}m 0 0 l 100 0 100 100 0 100{\\p0} and text after it", Lending::kSome},
    {"nested blocks", L"{\\t(\\frz30)}One {\\b1}bold{\\b0} {\\i1\\u1\\s1}marked{\\r} {\\fnArial}face", Lending::kAll},
    {"split piece", L"{\\t(\\frz5)}Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     Lending::kAll},
    {"surrogate pairs", L"{\\t(\\frz5)}\U0001F600 smiles \U0001F600\U0001F600", Lending::kAll},
    {"font size", L"{\\t(\\fs60)}Growing text", Lending::kNone},
    {"letter spacing", L"{\\t(\\fsp10)}Spacing out", Lending::kNone},
    {"scale x", L"{\\t(\\fscx150)}Wider", Lending::kNone},
    {"scale y", L"{\\t(\\fscy150)}Taller", Lending::kNone},
    {"ends mid-way", L"{\\t(0,500,\\fs50)}Stops growing", Lending::kLater},
    {"starts mid-way", L"{\\t(500,1000,\\fscx200)\\t(1000,1500,\\frz90)}Waits first", Lending::kSome},
    {"one run grows", L"{\\t(\\frz10)}Still {\\t(\\fs40)}growing{\\r} still", Lending::kSome},
    {"relative size", L"{\\fs+2\\t(\\fs-3)}Shrinking relatively", Lending::kNone},
};

// The items of layout that were items of previous before it was built.
size_t CountLent(const std::set<const CLayoutItem*>& before, const CEntryLayout& layout)
{
    // A lent item is the same object moved into the new layout, so its address gives it away. The
    // addresses in the set are only compared, never followed.
    size_t lent = 0;
    for (const auto& item : layout.items)
        lent += before.count(item.get());
    return lent;
}

TEST(EntryLayoutLending, LayoutsBuiltFromTheFrameBeforeEqualFreshOnes)
{
    for (const LendingCase& c : kLendingCases) {
        SCOPED_TRACE(c.name);
        sltest::CLayoutFixture fixture;
        // The cue is added once and built again for each time, so only the time differs between
        // the frames.
        const int index = fixture.document.AddCue(c.text, true, 0, kDuration, L"", L"", L"", 0, -1, RECT{});
        std::unique_ptr<CEntryLayout> previous;
        size_t lentFrames = 0, unlentFrames = 0;
        for (int32_t ms = 0; ms < kDuration; ms += 130) {
            SCOPED_TRACE(ms);
            // Time and duration are set before each of the two builds, so both start from the same
            // state whatever the first one leaves behind.
            fixture.builder.state.cueTimeMs = ms;
            fixture.builder.state.duration = kDuration;
            std::unique_ptr<CEntryLayout> fresh = fixture.builder.Build(index);
            // The addresses have to be collected before the build that borrows, since that build
            // may take items out of the previous layout.
            std::set<const CLayoutItem*> before;
            if (previous)
                for (const auto& item : previous->items)
                    before.insert(item.get());
            fixture.builder.state.cueTimeMs = ms;
            fixture.builder.state.duration = kDuration;
            // On the first frame previous is null, and the layout is built without a lender.
            std::unique_ptr<CEntryLayout> next = fixture.builder.Build(index, previous.get());
            ASSERT_TRUE(fresh && next);
            // With no items, "all lent" would hold as 0 == 0 and the checks below would prove
            // nothing.
            ASSERT_FALSE(next->items.empty());
            ASSERT_NO_FATAL_FAILURE(ExpectSameLayout(*fresh, *next));
            const size_t lent = CountLent(before, *next);
            if (previous) {
                const bool all = lent == next->items.size();
                switch (c.lending) {
                case Lending::kAll:
                    EXPECT_TRUE(all) << lent << " of " << next->items.size();
                    break;
                case Lending::kNone:
                    EXPECT_EQ(lent, 0u);
                    break;
                case Lending::kLater:
                    // The frame before has to be past the change too. At 520 ms it is the one of
                    // 390, still growing, so nothing is expected there. At 650 ms it is the one of
                    // 520, and each item has to be lent.
                    if (ms - 130 >= kLaterMs) {
                        EXPECT_TRUE(all) << lent << " of " << next->items.size();
                    } else if (ms < kLaterMs) {
                        EXPECT_EQ(lent, 0u);
                    }
                    break;
                case Lending::kSome:
                    break;
                }
                // Counts frames that lent some but not all items, and below those that lent none.
                // A frame that lent all of them adds to neither.
                lentFrames += lent > 0 && !all;
                unlentFrames += lent == 0;
            }
            // The borrowed layout, not the fresh one, lends to the next frame. An item can so pass
            // through many frames, and a difference picked up on the way would show in a later
            // comparison.
            previous = std::move(next);
        }
        if (c.lending == Lending::kSome) {
            // A kSome case has to have at least one frame that did not lend all its items;
            // otherwise it belongs under kAll.
            EXPECT_GT(lentFrames + unlentFrames, 0u) << "every frame lent every item";
        }
    }
}

TEST(EntryLayoutLending, OnlyUnpreparedItemsThatMeasureAlikeAreLent)
{
    sltest::CLayoutFixture fixture;
    const int index = fixture.document.AddCue(L"{\\t(\\frz90)}Turning", true, 0, kDuration, L"", L"", L"", 0, -1,
                                              RECT{});
    fixture.builder.state.duration = kDuration;
    std::unique_ptr<CEntryLayout> previous = fixture.builder.Build(index);
    ASSERT_TRUE(previous);
    // MeasuresAs belongs to text items, hence the cast. The pointer is only borrowed: previous
    // owns the item and has to outlive the checks.
    auto* item = dynamic_cast<sl::CTextItem*>(previous->items.front().get());
    ASSERT_NE(item, nullptr);
    // A copy of the item's own style, so the first check starts from a sure match and each later
    // one differs only by what it changes.
    sl::StyleRecord style = item->style;
    EXPECT_TRUE(item->MeasuresAs(style, item->text));
    // Every field that measuring reads, changed one at a time.
    const std::function<void(sl::StyleRecord&)> changes[] = {
        [](sl::StyleRecord& s) { s.fontSize += 1; },      [](sl::StyleRecord& s) { s.scaleX += 1; },
        [](sl::StyleRecord& s) { s.scaleY += 1; },        [](sl::StyleRecord& s) { s.letterSpacing += 1; },
        [](sl::StyleRecord& s) { s.weight += 100; },      [](sl::StyleRecord& s) { s.italic = !s.italic; },
        [](sl::StyleRecord& s) { s.underline = !s.underline; }, [](sl::StyleRecord& s) { s.strikeOut = !s.strikeOut; },
        [](sl::StyleRecord& s) { s.charset += 1; },       [](sl::StyleRecord& s) { s.faceName += L"x"; },
        [](sl::StyleRecord& s) { s.fontSize = std::nan(""); },
    };
    for (const auto& change : changes) {
        // Starts again from the unchanged style, so a field that is not compared cannot hide
        // behind an earlier change.
        sl::StyleRecord changed = style;
        change(changed);
        EXPECT_FALSE(item->MeasuresAs(changed, item->text));
    }
    EXPECT_FALSE(item->MeasuresAs(style, item->text + L"x"));
    // What measuring does not read.
    sl::StyleRecord turned = style;
    // These are changed together, as none of them may spoil the match. They are what turning,
    // colour, border and blur animations change, and lending in the kAll cases depends on this.
    turned.angleZ += 45;
    turned.colors[sl::kColorPrimary] ^= 0xFF;
    turned.borderWidthX += 2;
    turned.gaussianBlur += 1;
    EXPECT_TRUE(item->MeasuresAs(turned, item->text));
    // A prepared item is never lent.
    std::unique_ptr<CLayoutItem> copy = item->Duplicate();
    // A duplicate is prepared, so the original stays as it was. The check after it uses the
    // original's style and text, so only the preparation can make the answer false.
    ASSERT_TRUE(copy->PrepareOverlay(80, 80, 80, 80));
    EXPECT_FALSE(static_cast<sl::CTextItem&>(*copy).MeasuresAs(style, item->text));
}

// Runs the same cases through whole streams and compares the drawn frames, where the test above
// compares only layouts.
TEST(EntryLayoutLending, FramesOfAnimatedCuesEqualFreshStreams)
{
    for (const LendingCase& c : kLendingCases) {
        SCOPED_TRACE(c.name);
        std::string text;
        // The script is UTF-8 while the table holds wide strings. Only ASCII and surrogate pairs
        // are copied, so the texts of the table have to keep to these.
        for (const wchar_t* p = c.text; *p; ++p) {
            // The cases are ASCII but for the surrogate pairs: UTF-8 them.
            const wchar_t w = *p;
            if (w < 0x80) {
                text.push_back(static_cast<char>(w));
            } else if (w >= 0xD800 && w <= 0xDBFF && p[1]) {
                // Joins the two halves of a pair. For D83D DE00: 0x3D << 10 is 0xF400, plus
                // 0x10000 and 0x200 gives 0x1F600, written below as the four bytes F0 9F 98 80.
                const uint32_t code = 0x10000 + ((uint32_t(w) - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
                // Steps over the low half, which was used up with the high one.
                ++p;
                text += {char(0xF0 | (code >> 18)), char(0x80 | ((code >> 12) & 0x3F)),
                         char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
            }
        }
        // The two seconds of the dialogue line match kDuration, so the animations run over the
        // same span as in the layout test.
        const std::string script = sltest::ScriptText(sltest::Dialogue(text, "", "0:00:00.00", "0:00:02.00"), 480,
                                                      270);
        ASSERT_NO_FATAL_FAILURE(sltest::ExpectFramesMatchFreshLayouts(
            script, [] { return uint64_t(0); }, [](int64_t, uint64_t) {}));
    }
}

} // namespace
