// A block's markup within a budget: past a bound the block keeps what its
// text gave up to that point and the rest is not read; within the bounds it
// is the block an unbounded build gives.
#include "subtitles/definition/definition_text_track.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sl;

// One build's result copied out of its track and block, so two builds can be compared after both
// are gone. texts and sizes run in parallel: index i in each belongs to the same run.
struct Built {
    bool ok = false;
    std::vector<std::wstring> texts;
    std::vector<float> sizes;
};

// The runs of an entry of the given markup, built within budget (with
// style s of size 40 defined).
Built BuildWithin(const MarkupBudget& budget, const std::wstring& markup)
{
    // The track and the block live only for this call, which is why the loop below copies what the
    // tests look at instead of handing out the runs.
    CDefinitionTextTrack track;
    track.SetMarkupBudget(budget);
    // The markup goes in raw between the braces of the entry's text, so a brace or bracket in it
    // is read as syntax, not as quoted characters.
    CStringCharReader reader(L"style#s {font.size: 40;}; subtitle#e {time {start: 0; stop: 4;}; @ {" + markup +
                             L"};};");
    track.Load(reader);
    Built built;
    CDefinitionTextBlock block(&track);
    // The range repeats the entry's own start 0 and stop 4, and 1.0 falls inside it.
    built.ok = block.Build(track.FindItem(L"e"), 0.0f, 4.0f, 1.0f);
    for (const StyledChar& run : block.Runs()) {
        built.texts.push_back(run.text);
        built.sizes.push_back(run.style.fontSize);
    }
    return built;
}

MarkupBudget Budget(size_t runs, size_t characters, size_t bracketItems)
{
    return MarkupBudget{runs, characters, bracketItems};
}

// Blanks and breaks are runs of their own, so five runs of "a b c d e f g" end at "c". With 7
// characters, "abc" and the blank use 4 and the 3 left cut "defgh" to "def". A surrogate pair
// counts as two characters: after "abcd" a bound of 5 has room for only half of it, so the pair is
// dropped whole, while 6 keeps it. Each name in a bracket counts, so "[s, s, s]" alone goes past a
// bound of 2.
TEST(DefinitionMarkupBudget, ABlockPastABoundKeepsWhatCameBefore)
{
    const std::wstring smile = L"\xD83D\xDE00";
    struct Case {
        const char* name;
        MarkupBudget budget;
        std::wstring markup;
        std::vector<std::wstring> texts;
    };
    const std::vector<Case> cases = {
        {"runs", Budget(5, 100, 100), L"a b c d e f g", {L"a", L" ", L"b", L" ", L"c"}},
        {"runs counting breaks", Budget(3, 100, 100), L"a\\nb\\nc", {L"a", L"\n", L"b"}},
        {"runs in nested groups", Budget(3, 100, 100), L"{{a {b c} d}} e", {L"a", L" ", L"b"}},
        {"characters cut a word", Budget(100, 7, 100), L"abc defgh ij", {L"abc", L" ", L"def"}},
        {"characters never split a pair", Budget(100, 5, 100), L"abcd" + smile + L"e", {L"abcd"}},
        {"characters keep a whole pair", Budget(100, 6, 100), L"abcd" + smile + L"e", {L"abcd" + smile}},
        {"bracket items", Budget(100, 100, 2), L"[s]{a} [s]{b} [s]{c} d", {L"a", L" ", L"b"}},
        {"bracket items within one bracket", Budget(100, 100, 2), L"x [s, s, s]{a} b", {L"x"}},
        {"text after the bound is not read", Budget(3, 100, 100), L"a b c [s]{d} ] [ broken", {L"a", L" ", L"b"}},
        {"an error before the bound still fails", Budget(3, 100, 100), L"a ] b c d", {}},
    };
    for (const Case& c : cases) {
        const Built built = BuildWithin(c.budget, c.markup);
        EXPECT_EQ(built.texts, c.texts) << c.name;
        // An empty list of texts stands for a failed build. In "a ] b c d" the stray bracket comes
        // after two runs, before the bound of 3, so it is still read and fails; in the row above
        // it, the broken part lies past the bound.
        EXPECT_EQ(built.ok, !c.texts.empty()) << c.name;
    }
}

TEST(DefinitionMarkupBudget, ABlockWithinTheBoundsIsTheUnboundedBlock)
{
    const std::vector<std::wstring> markups = {
        L"First [s]{big} t [s] rest\\nnext line",
        L"[{font.size: 30;}, s]{x} {y z} \\h w",
        L"a b c d",
        deftest::Repeat(L"[s]{big} t ", 20),
    };
    for (const std::wstring& markup : markups) {
        const Built unbounded = BuildWithin(MarkupBudget(), markup);
        // Without a successful reference build the comparisons below would have nothing to measure
        // against.
        ASSERT_TRUE(unbounded.ok);
        size_t characters = 0;
        for (const std::wstring& text : unbounded.texts)
            characters += text.size();
        // Room for what it has, and for the blanks trimmed from its ends;
        // the texts above have 20 bracket items at most.
        const Built exact = BuildWithin(Budget(unbounded.texts.size() + 2, characters + 2, 20), markup);
        EXPECT_TRUE(exact.ok);
        EXPECT_EQ(exact.texts, unbounded.texts);
        // The sizes show that the styles survived as well; equal texts alone would not reveal a
        // bracket item that was no longer applied.
        EXPECT_EQ(exact.sizes, unbounded.sizes);
    }
}

TEST(DefinitionMarkupBudget, HostileTextsStopAtTheBound)
{
    deftest::WithWatchdog("markup budget", [] {
        const MarkupBudget budget = Budget(2048, 4096, 1024);
        // The texts press on different bounds: many bracket items with and without text between
        // them, two runs for each "ab ", one word of 200000 characters, and breaks that are a run
        // each.
        const std::wstring texts[] = {
            deftest::Repeat(L"[s]{big} t ", 40000),
            deftest::Repeat(L"[s]", 100000) + L" end",
            deftest::Repeat(L"ab ", 100000),
            std::wstring(200000, L'x'),
            deftest::Repeat(L"\\n", 100000),
        };
        for (const std::wstring& text : texts) {
            const Built built = BuildWithin(budget, text);
            // Reaching a bound is not a failure, even when little or no text came before it. The
            // limits below are therefore upper bounds, not exact counts.
            EXPECT_TRUE(built.ok);
            EXPECT_LE(built.texts.size(), budget.runs);
            size_t characters = 0;
            for (const std::wstring& t : built.texts)
                characters += t.size();
            EXPECT_LE(characters, budget.characters);
        }
    });
}

} // namespace
