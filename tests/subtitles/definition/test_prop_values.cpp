// Merged children (priorities, prototypes, references), numbers with units
// and clock forms, booleans, time ranges on timelines, values at paths.
#include "subtitles/definition/prop_tree_parser.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <cmath>
#include <string>

namespace {

using namespace sl;
using deftest::CatchError;
using deftest::Parse;
using Kind = DefinitionErrorKind;

// Finds the match with the given index, counting from 0, among top-level items that are not
// built-in. The index goes down on matches alone, because && skips the decrement otherwise: with
// index 1 the first match compares 1 with 0 and the second is returned. Past the last match the
// result is null, which MergedFloat uses to end its loop.
CPropItem* TopItem(CPropTreeParser& parser, const std::wstring& type, int index = 0)
{
    for (CPropNode* child : parser.Root()->Children()) {
        CPropItem* item = child->AsItem();
        if (item != nullptr && !item->IsBuiltIn() && item->Type() == type && index-- == 0)
            return item;
    }
    return nullptr;
}

float MergedFloat(const std::wstring& text, const std::wstring& path)
{
    CPropTreeParser parser;
    Parse(parser, text);
    // The last entry: an earlier "e#e" is the prototype.
    CPropItem* entry = nullptr;
    for (int i = 0; TopItem(parser, L"e", i) != nullptr; ++i)
        entry = TopItem(parser, L"e", i);
    EXPECT_NE(entry, nullptr);
    // This function returns a value, so it cannot use ASSERT. NAN equals no number, so the
    // caller's comparison fails as well when there is no entry.
    return entry == nullptr ? NAN : entry->GetChildAtPath(path)->GetFloat();
}

TEST(DefinitionMerge, PrioritiesThenOrderDecide)
{
    // Priority is compared first, then order, with the later one winning. A mark on the style
    // ranks everything the style contributes, so !style#s beats the block; a mark on c inside the
    // style ranks it only against other values there, so the block's plain 2 still wins. An item
    // whose name equals its type is the prototype for that type and comes before references and
    // blocks, which is why 8 replaces 7.
    struct Case {
        const char* name;
        std::wstring text;
        float expected;
    } cases[] = {
        {"important style beats the block", L"!style#s {c: 1;}; e: s {c: 2;};", 1},
        {"weak style loses to the block", L"*style#s {c: 1;}; e: {c: 2;} s;", 2},
        {"important inside the style does not outrank the block", L"style#s {!c: 1;}; e: s {c: 2;};", 2},
        {"later reference wins", L"style#s {c: 1;}; e: {c: 2;} s;", 1},
        {"later block wins", L"style#s {c: 1;}; e: s {c: 2;};", 2},
        {"in one block ! beats plain and *", L"e {*c: 1; !c: 3; c: 2;};", 3},
        {"in one block plain beats *", L"e {c: 2; *c: 1;};", 2},
        {"same priority: the last", L"e {c: 1; c: 4;};", 4},
        {"prototype first, block overrides", L"e#e {c: 7;}; e {c: 8;};", 8},
        {"prototype supplies the default", L"e#e {c: 7;}; e {d: 1;};", 7},
        {"reference of a reference", L"style#a {c: 5;}; style#b: a; e: b;", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergedFloat(c.text, L"c"), c.expected) << c.name;
}

TEST(DefinitionMerge, NestedGroupsMergeAcrossContributors)
{
    CPropTreeParser parser;
    Parse(parser, L"style#s {font {size: 30; color: red;};}; e: s {font {color {a: 10;};};};");
    CPropItem* entry = TopItem(parser, L"e");
    ASSERT_NE(entry, nullptr);
    // This font has two sources, the one in style s and the one in the entry's block. Its color is
    // merged in turn: r is 255 from red, and a is 10 from the block.
    CPropItem* font = entry->GetChild(L"font");
    EXPECT_EQ(font->GetChild(L"size")->GetFloat(), 30.0f);
    EXPECT_EQ(font->GetChildAtPath(L"color.r")->GetFloat(), 255.0f);
    EXPECT_EQ(font->GetChildAtPath(L"color.a")->GetFloat(), 10.0f);
    EXPECT_FALSE(font->GetChild(L"missing")->HasValue());
    // Cached: the same merged item comes back.
    EXPECT_EQ(entry->GetChild(L"font"), font);
}

TEST(DefinitionMerge, CyclesThroughRedeclaredBuiltInsEnd)
{
    deftest::WithWatchdog("built-in cycle", [] {
        CPropTreeParser parser;
        // Both names exist as built-ins before this text is read, so each can refer to the other;
        // a new name could not be referred to before its declaration. The tree therefore holds a
        // real cycle, and the merge has to stop on it.
        Parse(parser, L"color#red: white; color#white: red; e: red;");
        CPropItem* entry = TopItem(parser, L"e");
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->GetChild(L"x")->HasValue());
        // The result is not checked; what matters is that the call returns.
        entry->GetChild(L"r");
    });
}

TEST(DefinitionValues, Numbers)
{
    struct Case {
        std::wstring text;
        // Clock pieces weigh 60 times the next one: 1:30.5 is 60 + 30.5 = 90.5 and 01:02:03 is
        // 3600 + 120 + 3 = 3723.
        float value;
        // Tells a written plus from no sign at all, which the value cannot; time ranges need that
        // to know relative times from absolute ones.
        int sign;
        // Times come out in seconds with the unit s, so 1500ms is 1.5 and 2m is 120, while px
        // stays and a missing unit stays empty.
        std::wstring unit;
    } cases[] = {
        {L"12px", 12, 0, L"px"},
        {L"0x1F", 31, 0, L""},
        {L"0xffffffffff", 1099511627775.0f, 0, L""},
        {L"1:30.5", 90.5f, 0, L""},
        {L"01:02:03", 3723, 0, L""},
        {L"0.12345678901", 0.12345678901f, 0, L""},
        {L"-2.5", -2.5f, -1, L""},
        {L"+1500ms", 1.5f, 1, L"s"},
        {L"2m", 120, 0, L"s"},
        {L"1.5h", 5400, 0, L"s"},
        {L"3 s", 3, 0, L"s"},
        {L"1:", 1, 0, L""},
        // Empty pieces between separators are skipped.
        {L"1::30", 90, 0, L""},
        {L"5.", 5, 0, L""},
        {L"1:30.", 90, 0, L""},
        {L"0:0:1.25", 1.25f, 0, L""},
    };
    for (const Case& c : cases) {
        CPropTreeParser parser;
        Parse(parser, L"x: " + c.text);
        PropNumber number;
        TopItem(parser, L"x")->GetNumber(number, nullptr);
        EXPECT_FLOAT_EQ(number.value, c.value) << testing::PrintToString(c.text);
        EXPECT_EQ(number.sign, c.sign) << testing::PrintToString(c.text);
        EXPECT_EQ(number.unit, c.unit) << testing::PrintToString(c.text);
    }
}

TEST(DefinitionValues, GiantNumbersBecomeInfiniteNotWrapped)
{
    CPropTreeParser parser;
    // 400 nines exceed the range of a float, 4294967296 is 2^32 and would wrap to 0 in 32 bits,
    // and 400 decimals must not spoil a small fraction.
    Parse(parser, L"x: " + deftest::Repeat(L"9", 400) + L"; y: 4294967296; z: 0." + deftest::Repeat(L"1", 400));
    EXPECT_TRUE(std::isinf(TopItem(parser, L"x")->GetFloat()));
    EXPECT_EQ(TopItem(parser, L"y")->GetFloat(), 4294967296.0f);
    EXPECT_NEAR(TopItem(parser, L"z")->GetFloat(), 0.1111111f, 1e-6);
}

TEST(DefinitionValues, ValueErrors)
{
    CPropTreeParser parser;
    Parse(parser, L"s: \"abc\"; b {x: 1;}; w: \"maybe\"; n: 5;");
    struct Case {
        const char* name;
        // The SetNumber bodies bypass the parser, which would stop at the bad character with its
        // own error kind, and so reach the checks made when a number is stored.
        std::function<void()> body;
        Kind kind;
    } cases[] = {
        {"string is not a number", [&] { TopItem(parser, L"s")->GetFloat(); }, Kind::NotANumber},
        {"block has no string", [&] { TopItem(parser, L"b")->GetString(); }, Kind::NoValue},
        {"bad boolean word", [&] { TopItem(parser, L"w")->GetBool(); }, Kind::BadBoolean},
        {"sign in hexadecimal", [&] { TopItem(parser, L"n")->SetNumber(L"-0x1F", L""); }, Kind::SignInHexadecimal},
        {"bad number", [&] { TopItem(parser, L"n")->SetNumber(L"1.2.3", L""); }, Kind::BadNumber},
        {"unit map needs a value", [&] { TopItem(parser, L"b")->GetFloatInUnits({}); }, Kind::NoValue},
    };
    for (const Case& c : cases) {
        auto error = CatchError(c.body);
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->kind, c.kind) << c.name;
        // Values are read after the parse, when there is no text position to report.
        EXPECT_EQ(error->line, 0) << c.name;
    }
}

TEST(DefinitionValues, BooleansAndNamedValues)
{
    CPropTreeParser parser;
    Parse(parser, L"a: \"yes\"; b: \"off\"; c: 1; d: 0; e: \"left\"; f: 0.25;");
    EXPECT_TRUE(TopItem(parser, L"a")->GetBool());
    EXPECT_FALSE(TopItem(parser, L"b")->GetBool());
    EXPECT_TRUE(TopItem(parser, L"c")->GetBool());
    EXPECT_FALSE(TopItem(parser, L"d")->GetBool());
    // The map is consulted for words; f holds a number and gives 0.25 although the map does not
    // list it.
    NamedValueMap words = {{L"left", 0.0f}, {L"right", 1.0f}};
    EXPECT_EQ(TopItem(parser, L"e")->GetFloatInUnits(words), 0.0f);
    EXPECT_EQ(TopItem(parser, L"f")->GetFloatInUnits(words), 0.25f);
}

TEST(DefinitionValues, TimeRangesChainOnTheirTimelines)
{
    CPropTreeParser parser;
    Parse(parser, L"e {time {start: 1; stop: 2;};};"
                  L"e {time {start: +0; stop: +3;};};"
                  L"e {time {id: \"other\"; start: +1; stop: 4;};};"
                  L"e {time {start: -1; stop: +0.5;};};"
                  L"e {time {scale: 0.001; start: 1000; stop: 3s;};};"
                  L"e {time {start: 1;};};");
    struct Expected {
        bool found;
        float start;
        float end;
    } expected[] = {{true, 1, 2}, {true, 2, 5}, {true, 1, 4}, {true, 4, 4.5f}, {true, 1, 3}, {false, 0, 0}};
    // Carries the times from one call to the next, so the entries must be read in order. A signed
    // start counts from the previous end on the same timeline and a signed stop from its own
    // start: entry 1 runs from 2 + 0 to 2 + 3 = 5. Entry 2 has its own id and starts from 0, so
    // entry 3 still goes on from 5: 5 - 1 = 4, then 4.5. The scale applies to 1000, giving 1, but
    // not to 3s, which has a unit. Without a stop there is no range.
    TimelineMap timelines;
    for (int i = 0; i < 6; ++i) {
        PropNumber start, end;
        bool found = TopItem(parser, L"e", i)->GetTimeRange(timelines, nullptr, 0, start, end);
        EXPECT_EQ(found, expected[i].found) << "entry " << i;
        if (found) {
            EXPECT_FLOAT_EQ(start.value, expected[i].start) << "entry " << i;
            EXPECT_FLOAT_EQ(end.value, expected[i].end) << "entry " << i;
        }
    }
}

TEST(DefinitionValues, SetAtPathCreatesAndReuses)
{
    CPropTreeParser parser;
    Parse(parser, L"e {time {start: 1; stop: 2;};};");
    CPropItem* entry = TopItem(parser, L"e");
    EXPECT_EQ(entry->GetChildAtPath(L"time.start")->GetFloat(), 1.0f);
    // The path has just been read, so its merged items may already be cached; the new value must
    // show through them, and so must the second one below.
    entry->SetNumberAtPath(L"time.start", L"5.25", L"");
    EXPECT_EQ(entry->GetChildAtPath(L"time.start")->GetFloat(), 5.25f);
    entry->SetNumberAtPath(L"time.start", L"6", L"");
    EXPECT_EQ(entry->GetChildAtPath(L"time.start")->GetFloat(), 6.0f);
    EXPECT_EQ(entry->GetChildAtPath(L"time.stop")->GetFloat(), 2.0f);
    auto error = CatchError([&] { entry->SetNumberAtPath(L"time.stop", L"1.2.3", L""); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, Kind::BadNumber);
}

} // namespace

namespace {

// The two lookups report absence differently: FindValueAtPath gives null, GetChildAtPath an item
// without a value. They must agree on what is present, also when the value comes from a prototype
// of a group the entry leaves empty or does not mention.
TEST(DefinitionMerge, FindValueAtPathAgreesWithGetChildAtPath)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring path;
        bool found;
    } cases[] = {
        {"given", L"e {font {size: 3;};};", L"font.size", true},
        {"absent group", L"e {x: 1;};", L"font.size", false},
        {"absent leaf", L"e {font {face: \"A\";};};", L"font.size", false},
        {"group without value", L"e {font {color {};};};", L"font.color.r", false},
        {"from a prototype below an empty group", L"color#color {r: 5;}; e {font {};};", L"font.color.r", true},
        {"from a prototype of the first level", L"font#font {size: 9;}; e {x: 1;};", L"font.size", true},
    };
    for (const Case& c : cases) {
        CPropTreeParser parser;
        Parse(parser, c.text);
        CPropItem* entry = TopItem(parser, L"e");
        ASSERT_NE(entry, nullptr) << c.name;
        // Asked first, before GetChildAtPath has merged anything along this path that could help
        // it.
        CPropItem* found = entry->FindValueAtPath(c.path);
        EXPECT_EQ(found != nullptr, c.found) << c.name;
        EXPECT_EQ(entry->GetChildAtPath(c.path)->HasValue(), c.found) << c.name;
        if (found != nullptr) {
            EXPECT_EQ(found->ValueText(), entry->GetChildAtPath(c.path)->ValueText()) << c.name;
        }
    }
}

} // namespace
