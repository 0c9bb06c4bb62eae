// Entry blocks: block-level words, styles with their defaults, markup runs,
// animation progress and karaoke groups.
#include "subtitles/definition/definition_markup.h"
#include "subtitles/definition/definition_style_vocabulary.h"
#include "subtitles/definition/definition_text_track.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sl;

// The block is given a bare pointer to the track. The track is therefore declared first, so that
// it is destroyed last, and both live on the heap, so that returning the struct does not move
// them.
struct BuiltBlock {
    std::unique_ptr<CDefinitionTextTrack> track;
    std::unique_ptr<CDefinitionTextBlock> block;
    bool built = false;
};

// Loads definitions plus one entry "subtitle#e" of the given body, active
// over [0, 4), and builds its block at t.
BuiltBlock BuildEntry(const std::wstring& definitions, const std::wstring& body, float t = 0.0f)
{
    BuiltBlock result;
    result.track = std::make_unique<CDefinitionTextTrack>();
    // The closing brace and semicolon are added here, so a body may leave its last statement
    // without a semicolon. A text that does not parse throws out of this function, which keeps a
    // parse error from passing as a refused build.
    CStringCharReader reader(definitions + L"\nsubtitle#e {time {start: 0; stop: 4;}; " + body + L"};");
    result.track->Load(reader);
    result.block = std::make_unique<CDefinitionTextBlock>(result.track.get());
    CPropItem* entry = result.track->FindItem(L"e");
    // Reports a missing entry separately. Without this, a test that expects the build to fail
    // would pass although nothing was built.
    EXPECT_NE(entry, nullptr);
    if (entry != nullptr)
        result.built = result.block->Build(entry, 0.0f, 4.0f, t);
    return result;
}

std::vector<std::wstring> RunTexts(const CDefinitionTextBlock& block)
{
    std::vector<std::wstring> texts;
    for (const StyledChar& run : block.Runs())
        texts.push_back(run.text);
    return texts;
}

// Returns the first run with exactly this text, or null. The pointer leads into the block's own
// list and is valid only while the block lives.
const StyledChar* FindRun(const CDefinitionTextBlock& block, const std::wstring& text)
{
    for (const StyledChar& run : block.Runs()) {
        if (run.text == text)
            return &run;
    }
    return nullptr;
}

TEST(DefinitionBlock, DefaultsFillAnEntryWithoutStyle)
{
    BuiltBlock b = BuildEntry(L"", L"@ {Hello}");
    ASSERT_TRUE(b.built);
    const CDefinitionTextBlock& block = *b.block;
    EXPECT_EQ(block.Key(), L"e");
    EXPECT_EQ(block.FrameReference(), L"video");
    EXPECT_EQ(block.ReferenceWidth(), 640.0f);
    EXPECT_EQ(block.ReferenceHeight(), 480.0f);
    EXPECT_EQ(block.Direction(), L"right");
    EXPECT_EQ(block.LineOrder(), L"down");
    EXPECT_EQ(block.Wrap(), L"normal");
    EXPECT_EQ(block.Layer(), 0.0f);
    EXPECT_FALSE(block.IsAnimated());
    ASSERT_EQ(block.Runs().size(), 1u);
    const DefinitionTextStyle& style = block.Runs()[0].style;
    EXPECT_EQ(style.fontFace, L"Arial");
    EXPECT_EQ(style.fontSize, 20.0f);
    EXPECT_EQ(style.fontWeight, 700.0f);
    EXPECT_EQ(PackFloatColor(style.textColor), 0xFFFFFFFFu);
    // The packed order is alpha, red, green, blue from the top byte down, so this is black at
    // about half opacity.
    EXPECT_EQ(PackFloatColor(style.shadowColor), 0x80000000u);
    EXPECT_EQ(style.horizontalAlign, 0.5f);
    EXPECT_EQ(style.verticalAlign, 1.0f);
    EXPECT_TRUE(style.positionXUnset && style.positionYUnset && style.originXUnset && style.originYUnset);
    EXPECT_EQ(style.frame[0], definition_words::kFrameEdgeNotSet);
    EXPECT_EQ(style.borderKind, L"outline");
    EXPECT_EQ(style.breakRule, L"word");
    EXPECT_TRUE(style.kerning);
    EXPECT_FALSE(style.italic);
    EXPECT_EQ(style.groupNumber, 0);
}

TEST(DefinitionBlock, StyleValuesAndWords)
{
    BuiltBlock b = BuildEntry(
        L"style#s {placement {clip: \"frame\"; margin {t: \"bottom\"; r: 5; b: \"top\"; l: \"left\";};"
        L" align {h: \"left\"; v: \"middle\";}; pos {x: 100;}; path: \"0 0 10 20 7\";};"
        L" font {weight: \"thin\"; italic: \"yes\"; scale {cx: 2;};}; background {type: \"box\";};};",
        L"frame {resolution {cx: 800; cy: 600;};}; style: s; @ {x}");
    ASSERT_TRUE(b.built);
    const DefinitionTextStyle& style = b.block->Runs().at(0).style;
    EXPECT_EQ(style.frame[0], 0.0f);
    // The frame is stored as top, right, bottom, left. The clip word takes it from the entry's
    // resolution, here 800 by 600.
    EXPECT_EQ(style.frame[1], 800.0f);
    EXPECT_EQ(style.frame[2], 600.0f);
    // A margin counts from its own edge, so a word naming the opposite edge becomes the full
    // height less a fixed inset. That is why the top margin "bottom" and the bottom margin "top"
    // give the same number, and the left margin "left" gives 0.
    EXPECT_EQ(style.margins[0], 600.0f - definition_words::kEdgeWordInset);
    EXPECT_EQ(style.margins[1], 5.0f);
    EXPECT_EQ(style.margins[2], 600.0f - definition_words::kEdgeWordInset);
    EXPECT_EQ(style.margins[3], 0.0f);
    EXPECT_EQ(style.horizontalAlign, 0.0f);
    EXPECT_EQ(style.verticalAlign, 0.5f);
    EXPECT_FALSE(style.positionXUnset);
    EXPECT_EQ(style.positionX, 100.0f);
    EXPECT_TRUE(style.positionYUnset);
    // Five numbers make two points, and the odd 7 is dropped.
    ASSERT_EQ(style.path.size(), 2u);
    EXPECT_EQ(style.path[1].y, 20.0f);
    EXPECT_EQ(style.fontWeight, 100.0f);
    EXPECT_TRUE(style.italic);
    EXPECT_EQ(style.scaleX, 2.0f);
    EXPECT_EQ(style.scaleY, 1.0f);
    EXPECT_EQ(style.borderKind, L"box");
}

TEST(DefinitionBlock, RefusedSizesFailTheBuild)
{
    // Zero, negative and non-numeric sizes are refused, as is a number of sixty nines, which is
    // far beyond the largest float, about 3.4e38. The fifth body shows that a bad value inside a
    // bracket fails the whole block, not just the text after it. Build has to report all this by
    // returning false, since an exception would fail the test.
    const std::wstring bodies[] = {
        L"frame {resolution {cx: 0;};}; @ {x}",
        L"frame {resolution {cy: -5;};}; @ {x}",
        L"frame {resolution {cx: " + deftest::Repeat(L"9", 60) + L";};}; @ {x}",
        L"style {font {size: 0;};}; @ {x}",
        L"@ {a [{font.size: -3;}]b}",
        L"style {font {italic: \"perhaps\";};}; @ {x}",
        L"style {font {size: \"big\";};}; @ {x}",
    };
    for (const std::wstring& body : bodies)
        EXPECT_FALSE(BuildEntry(L"", body).built) << testing::PrintToString(body);
}

TEST(DefinitionMarkup, RunsAreWordsSpacesAndBreaks)
{
    // Raw text blocks keep their backslashes for the markup; quoted strings
    // use them up themselves, so their markup escapes are doubled.
    struct Case {
        std::wstring value;
        // Spaces, tabs and newlines in a row shrink to a single space, and spaces next to a forced
        // break vanish. Spaces and breaks at either end of the text are dropped. A hard space
        // belongs to its word and is never merged. Nested braces split the text into runs without
        // adding characters, and a lone backslash at the end disappears.
        std::vector<std::wstring> runs;
    } cases[] = {
        {L"{a  b}", {L"a", L" ", L"b"}},
        {L"{ a b }", {L"a", L" ", L"b"}},
        {L"{\\n a \\n}", {L"a"}},
        {L"{a \\n b}", {L"a", L"\n", L"b"}},
        {L"{a\\hb \\h}", {L"a\u00A0b", L" ", L"\u00A0"}},
        {L"{a\tb\nc}", {L"a", L" ", L"b", L" ", L"c"}},
        {L"{a{b}c}", {L"a", L"b", L"c"}},
        {L"{a {b} c}", {L"a", L" ", L"b", L" ", L"c"}},
        {L"{x\\{y\\}}", {L"x{y}"}},
        {L"\"a\\\\\"", {L"a"}},
        {L"\"a \\\\n b\"", {L"a", L"\n", L"b"}},
        {L"\"see http://x/*y*/\"", {L"see", L" ", L"http://x/*y*/"}},
        {L"\"a } b\"", {L"a", L" ", L"}", L" ", L"b"}},
    };
    for (const Case& c : cases) {
        BuiltBlock b = BuildEntry(L"", L"@: " + c.value);
        ASSERT_TRUE(b.built) << testing::PrintToString(c.value);
        EXPECT_EQ(RunTexts(*b.block), c.runs) << testing::PrintToString(c.value);
    }
}

TEST(DefinitionMarkup, BracketsApplyToSpansOrTheRest)
{
    // Size 40 stands out against the default 20, so the sizes show exactly how far a bracket
    // reaches.
    const std::wstring big = L"style#big {font {size: 40;};};";
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> runs;
        // One size per run, spaces included. When there is a space on both sides of a bracket only
        // the first is kept, with the style from before the bracket: "a [big] b" gives 20, 20, 40.
        // Without a space in front, the one behind takes the new style. Of two items in one
        // bracket the later wins, here 10 over 40.
        std::vector<float> sizes;
    } cases[] = {
        {"span only", L"a [big]{b c} d", {L"a", L" ", L"b", L" ", L"c", L" ", L"d"}, {20, 20, 40, 40, 40, 20, 20}},
        {"rest with a space in the new style", L"a[big] b c", {L"a", L" ", L"b", L" ", L"c"}, {20, 40, 40, 40, 40}},
        {"one space when both sides have one", L"a [big] b", {L"a", L" ", L"b"}, {20, 20, 40}},
        {"rest without space", L"a[big]b", {L"a", L"b"}, {20, 40}},
        {"group keeps its changes", L"{[big]a} b", {L"a", L" ", L"b"}, {40, 20, 20}},
        {"two items in one bracket", L"[big, {font.size: 10;}]a", {L"a"}, {10}},
        {"style text is inserted", L"[{@ {<in>};}]a", {L"<in>", L"a"}, {20, 20}},
    };
    for (const Case& c : cases) {
        BuiltBlock b = BuildEntry(big, L"@ {" + c.text + L"}");
        ASSERT_TRUE(b.built) << c.name;
        EXPECT_EQ(RunTexts(*b.block), c.runs) << c.name;
        std::vector<float> sizes;
        for (const StyledChar& run : b.block->Runs())
            sizes.push_back(run.style.fontSize);
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

TEST(DefinitionMarkup, MarkupErrorsFailTheBuild)
{
    // In order: a closing bracket without an opening one, a bracket left open, stray text after an
    // item, an unknown name, an item that reuses the entry's own name, and a fill inside the span
    // of another fill.
    const std::wstring texts[] = {
        L"a ] b", L"[big b", L"[{font.size: 1;} x] b", L"[nothere]a", L"[{style#e;}]a",
        L"[{fill {width: 1;};}]{[{fill {width: 2;};}]{x}}",
    };
    for (const std::wstring& text : texts)
        EXPECT_FALSE(BuildEntry(L"style#big {font {size: 40;};};", L"@ {" + text + L"}").built)
            << testing::PrintToString(text);
}

TEST(DefinitionMarkup, KaraokeGroupsAreNumberedPerBlock)
{
    const std::wstring text = L"@ {[{fill {width: 1;};}]{a} [{fill {width: 2;};}]{b} [{*fill {width: 3;};}]{c}}";
    // The second round has to give the same numbers as the first, so the count may not carry over
    // from one build to the next.
    for (int round = 0; round < 2; ++round) {
        BuiltBlock b = BuildEntry(L"", text);
        ASSERT_TRUE(b.built);
        EXPECT_EQ(FindRun(*b.block, L"a")->style.groupNumber, 1);
        EXPECT_EQ(FindRun(*b.block, L"b")->style.groupNumber, 2);
        EXPECT_EQ(FindRun(*b.block, L"c")->style.groupNumber, 0); // '*' is no group
        // The width belongs to the bracket that opened the group, so b has 2 and not the 1 of the
        // group before it.
        EXPECT_EQ(FindRun(*b.block, L"b")->style.groupBoxWidth, 2.0f);
    }
}

TEST(DefinitionMarkup, ProgressFollowsTheItemTime)
{
    // Over [0, 4): the colour's red moves from 255 towards 0 and the face
    // switches at the half.
    const std::wstring body =
        L"@ {[{font {color {r: 0;}; face: \"Courier New\";}; time {start: 0; stop: \"stop\";};}]x}";
    struct Case {
        float t;
        float red;
        const wchar_t* face;
    } cases[] = {{0.0f, 255, L"Arial"}, {1.0f, 191.25f, L"Arial"}, {2.5f, 95.625f, L"Courier New"}, {4.0f, 0, L"Courier New"}};
    // The word "stop" stands for the end of the entry's range, 4. At 1 the progress is 0.25 and
    // red is 255 * 0.75 = 191.25; at 2.5 it is 0.625, which leaves 95.625. A face cannot be
    // blended, so it switches as a whole.
    for (const Case& c : cases) {
        BuiltBlock b = BuildEntry(L"", body, c.t);
        ASSERT_TRUE(b.built);
        EXPECT_TRUE(b.block->IsAnimated());
        const DefinitionTextStyle& style = b.block->Runs().at(0).style;
        EXPECT_NEAR(style.textColor[1], c.red, 0.01f) << "t " << c.t;
        EXPECT_EQ(style.fontFace, c.face) << "t " << c.t;
    }
    // Before its start an item has progress 0, so the text keeps the default size of 20.
    BuiltBlock later = BuildEntry(L"", L"@ {[{font.size: 50; time {start: 2; stop: 3;};}]x}", 1.0f);
    ASSERT_TRUE(later.built);
    EXPECT_EQ(later.block->Runs().at(0).style.fontSize, 20.0f);
}

TEST(DefinitionMarkup, ProgressShapes)
{
    CDefinitionTextTrack track;
    CStringCharReader reader(
        L"x#linear {time {start: 0; stop: 4;};};"
        L"x#reverse2 {time {start: 0; stop: 4; loop: 2; mode: \"reverse\";};};"
        L"x#bounce {time {start: 0; stop: 4; mode: \"alternate\";};};"
        L"x#square {time {start: 0; stop: 4; transition: 2;};};"
        L"x#jumpstart {time {start: 0; stop: 4; transition: \"start\";};};"
        L"x#jumpend {time {start: 0; stop: 4; transition: \"stop\";};};"
        L"x#norange {time {start: 0;};};"
        L"x#badloop {time {start: 0; stop: 4; loop: \"x\";};};");
    track.Load(reader);
    // This block is not built; it is only there to be passed to the progress function.
    CDefinitionTextBlock block(&track);
    struct Case {
        const wchar_t* item;
        float rel;
        // Two loops over 4 seconds take 2 seconds each, and in reverse each runs from 1 down to 0,
        // so 1.999 is almost 0 and 2 is back at 1. Alternate mode rises until 2 and falls until 4.
        // A numeric transition is an exponent, 0.5 squared being 0.25. "start" jumps to 1 as soon
        // as time has moved, "stop" waits for the end. A missing stop gives 1, and an unreadable
        // loop count acts like one pass.
        float expected;
    } cases[] = {
        {L"linear", -1, 0}, {L"linear", 1, 0.25f}, {L"linear", 4, 1}, {L"linear", 9, 1},
        {L"reverse2", 0, 1}, {L"reverse2", 1, 0.5f}, {L"reverse2", 1.999f, 0.0005f}, {L"reverse2", 2, 1}, {L"reverse2", 3, 0.5f},
        {L"bounce", 1, 0.5f}, {L"bounce", 2, 1}, {L"bounce", 3, 0.5f}, {L"bounce", 4, 0},
        {L"square", 2, 0.25f}, {L"jumpstart", 0.1f, 1}, {L"jumpend", 3.9f, 0}, {L"jumpend", 4, 1},
        {L"norange", 1, 1}, {L"badloop", 1, 0.25f},
    };
    for (const Case& c : cases) {
        // A new map for each case, so nothing stored for one time can influence the next.
        TimelineMap timelines;
        float p = ComputeMarkupProgress(track.FindItem(c.item), block, c.rel, timelines, 1);
        EXPECT_NEAR(p, c.expected, 1e-3f) << testing::PrintToString(std::wstring(c.item)) << " at " << c.rel;
    }
}

TEST(DefinitionMarkup, ColoursClampWhenPacked)
{
    // Each channel is clamped to 0 to 255 and cut to a whole number: 300 gives FF, -5 gives 00 and
    // 128.9 gives 80. A value that is not a number gives 00. The clamp has to come before the
    // conversion, since converting a float that does not fit an integer type is undefined.
    const DefinitionColor colors[] = {{300, -5, 128.9f, 0}, {NAN, 1e30f, -1e30f, 255}};
    EXPECT_EQ(PackFloatColor(colors[0]), 0xFF008000u);
    EXPECT_EQ(PackFloatColor(colors[1]), 0x00FF00FFu);
}

TEST(DefinitionMarkup, BuildsLeaveNoNodesBehind)
{
    CDefinitionTextTrack track;
    CStringCharReader reader(L"style#s {font.size: 30;}; subtitle#e {time {start: 0; stop: 4;};"
                             L" @ {a [s, {font {color: red;};}]{b} [{time {start: 0; stop: 1;};}]c};};");
    track.Load(reader);
    CPropItem* entry = track.FindItem(L"e");
    ASSERT_NE(entry, nullptr);
    // One build runs before the counts are taken, so the loop measures only what further builds
    // add.
    CDefinitionTextBlock first(&track);
    ASSERT_TRUE(first.Build(entry, 0, 4, 0.5f));
    const size_t nodes = track.NodeCount();
    const size_t rootChildren = track.Root()->Children().size();
    // The times run from 0 to 3.98 and stay inside the entry's range. They cross the end of the
    // inner item at 1, so builds during and after its change are both covered.
    for (int frame = 0; frame < 200; ++frame) {
        CDefinitionTextBlock block(&track);
        ASSERT_TRUE(block.Build(entry, 0, 4, frame * 0.02f));
    }
    // A single leftover node per build would show here as 200.
    EXPECT_EQ(track.NodeCount(), nodes);
    EXPECT_EQ(track.Root()->Children().size(), rootChildren);
    // The persistent tree still merges as before.
    EXPECT_EQ(track.FindItem(L"s")->GetChildAtPath(L"font.size")->GetFloat(), 30.0f);
}

TEST(DefinitionMarkup, SelfRecursiveStyleTextIsCapped)
{
    // The three texts are a style that inserts itself, a hundred thousand nested groups, and two
    // styles that insert each other. Each must end in a failed build, neither running on without
    // end nor using up the stack; the watchdog turns an endless run into a failure.
    deftest::WithWatchdog("recursive style text", [] {
        EXPECT_FALSE(BuildEntry(L"style#s {@ {x [s]};};", L"@ {[s]}").built);
        EXPECT_FALSE(BuildEntry(L"", L"@: \"" + deftest::Repeat(L"{", 100000) + L"\"").built);
        EXPECT_FALSE(BuildEntry(L"style#s {@: \"a [t]\";}; style#t {@: \"b [s]\";};", L"@ {[s]}").built);
    });
}

// A bracket that repeats an earlier one's references reuses that one's
// merges; every repetition must still style its text as a fresh bracket
// would, including after a bracket declared a name that later merges see.
TEST(DefinitionMarkup, RepeatedBracketsStyleAsFreshOnes)
{
    // Style a sets only a size and style b only a face, so a bracket naming both shows 30 and
    // Courier New in either order. The animated style and the one with a fill carry something that
    // must be worked out anew at each use.
    const std::wstring styles = L"style#a {font {size: 30;};}; style#b {font {face: \"Courier New\";};};"
                                L" style#anim {time {start: 0; stop: 2;}; font {size: 60;};};"
                                L" style#grp {fill {width: 2;};};";
    struct Case {
        const char* name;
        // The texts put a repeat after something that could spoil a reused merge. In the second
        // case the first [b] gives size 20, then a prototype with size 70 is declared, and the
        // next [b] must give 70.
        std::wstring text;
        std::vector<std::wstring> runs;
        std::vector<float> sizes;
        std::vector<std::wstring> faces;
        // These lists run parallel to the runs, spaces included. The spaces lie outside the spans
        // and so keep size 20, Arial and group 0.
        std::vector<int32_t> groups;
    } cases[] = {
        {"references in any order", L"[a]{x} [b]{y} [a]{z} [a, b]{w} [b, a]{v}",
         {L"x", L" ", L"y", L" ", L"z", L" ", L"w", L" ", L"v"},
         {30, 20, 20, 20, 30, 20, 30, 20, 30},
         {L"Arial", L"Arial", L"Courier New", L"Arial", L"Arial", L"Arial", L"Courier New", L"Arial", L"Courier New"},
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a declared prototype reaches later repeats", L"[b]{x} [{style#style {font {size: 70;};};}]{y} [b]{z}",
         {L"x", L" ", L"y", L" ", L"z"},
         {20, 20, 70, 20, 70},
         {L"Courier New", L"Arial", L"Arial", L"Arial", L"Courier New"},
         {0, 0, 0, 0, 0}},
        {"a declared child prototype too", L"[b]{x} [{font#font {size: 50;};}]{y} [b]{z}",
         {L"x", L" ", L"y", L" ", L"z"},
         {20, 20, 50, 20, 50},
         {L"Courier New", L"Arial", L"Arial", L"Arial", L"Courier New"},
         {0, 0, 0, 0, 0}},
        {"each repeat has its own progress", L"[anim]{x} [anim]{y} [a]{[anim]{z}}",
         {L"x", L" ", L"y", L" ", L"z"},
         {40, 20, 40, 20, 45},
         {L"Arial", L"Arial", L"Arial", L"Arial", L"Arial"},
         {0, 0, 0, 0, 0}},
        {"each repeat opens its own group", L"[grp]{x} [grp]{y} [b]{[grp]{z}}",
         {L"x", L" ", L"y", L" ", L"z"},
         {20, 20, 20, 20, 20},
         {L"Arial", L"Arial", L"Arial", L"Arial", L"Courier New"},
         {1, 0, 2, 0, 3}},
    };
    for (const Case& c : cases) {
        // Time 1 is halfway through the animated style's 0 to 2. From the default size that gives
        // 20 + (60 - 20) / 2 = 40, and inside style a, which starts at 30, it gives 45. A result
        // reused from the outer level would show 40 in both places.
        BuiltBlock b = BuildEntry(styles, L"@ {" + c.text + L"}", 1.0f);
        ASSERT_TRUE(b.built) << c.name;
        EXPECT_EQ(RunTexts(*b.block), c.runs) << c.name;
        std::vector<float> sizes;
        std::vector<std::wstring> faces;
        std::vector<int32_t> groups;
        for (const StyledChar& run : b.block->Runs()) {
            sizes.push_back(run.style.fontSize);
            faces.push_back(run.style.fontFace);
            groups.push_back(run.style.groupNumber);
        }
        EXPECT_EQ(sizes, c.sizes) << c.name;
        EXPECT_EQ(faces, c.faces) << c.name;
        EXPECT_EQ(groups, c.groups) << c.name;
    }
}

// Thousands of repeated brackets in one text (a find of the fuzz driver):
// every one still styles its span, and the build leaves no node behind.
TEST(DefinitionMarkup, ThousandsOfRepeatedBracketsBuild)
{
    deftest::WithWatchdog("repeated brackets", [] {
        constexpr size_t kRepeats = 4000;
        BuiltBlock b = BuildEntry(L"style#big {font {size: 40;};};",
                                  L"@ {First " + deftest::Repeat(L"[big]{big} t ", kRepeats) + L"line}");
        ASSERT_TRUE(b.built);
        const std::vector<StyledChar>& runs = b.block->Runs();
        // "First", then per repeat "big" and "t" with their spaces, then "line".
        ASSERT_EQ(runs.size(), 2 + 4 * kRepeats + 1);
        // Repeat i has its "big" at 2 + 4i and its "t" at 4 + 4i, that is 2 and 4 for the first,
        // with spaces between. Asserting stops at the first wrong run instead of reporting
        // thousands.
        for (size_t i = 0; i < kRepeats; ++i) {
            ASSERT_EQ(runs[2 + 4 * i].text, L"big");
            ASSERT_EQ(runs[2 + 4 * i].style.fontSize, 40.0f);
            ASSERT_EQ(runs[4 + 4 * i].text, L"t");
            ASSERT_EQ(runs[4 + 4 * i].style.fontSize, 20.0f);
        }
    });
}

} // namespace
