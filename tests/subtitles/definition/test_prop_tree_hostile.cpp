// Hostile definition text: deep braces, long type lists, self-reference,
// broken UTF-8 and garbage must raise an error or parse, never overflow the
// stack or hang.
#include "subtitles/definition/prop_tree_parser.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using deftest::Repeat;
using Kind = DefinitionErrorKind;

TEST(DefinitionHostile, DeepNestingIsAnError)
{
    struct Case {
        const char* name;
        std::wstring text;
    } cases[] = {
        {"braces", L"x: " + Repeat(L"{y: ", 100000)},
        {"closed braces", L"x: " + Repeat(L"{y: ", 5000) + Repeat(L"}", 5000)},
        {"type list", L"a" + Repeat(L".b", 100000) + L": 1"},
    };
    for (const Case& c : cases) {
        deftest::WithWatchdog(c.name, [&] {
            auto error = deftest::ParseError(c.text);
            ASSERT_TRUE(error.has_value()) << c.name;
            EXPECT_EQ(error->kind, Kind::NestingTooDeep) << c.name;
        });
    }
}

TEST(DefinitionHostile, NestingWithinTheLimitParses)
{
    // Each level is a block and a type: 45 levels stay below the limit.
    std::wstring text = L"x: " + Repeat(L"{y: ", 45) + L"1" + Repeat(L"}", 45);
    EXPECT_FALSE(deftest::ParseError(text).has_value());
}

TEST(DefinitionHostile, SevenByteSelfReference)
{
    deftest::WithWatchdog("self reference", [] {
        auto error = deftest::ParseError(L"x #a a");
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, Kind::SelfReference);
    });
}

TEST(DefinitionHostile, WideSharedReferencesMergeOnce)
{
    // Each level refers to the two items of the level below: walked per path
    // this would be 2^40 visits.
    std::wstring text = L"s#a0 {c: 1;}; s#b0 {c: 2;};";
    for (int i = 1; i <= 40; ++i) {
        std::wstring prev = std::to_wstring(i - 1);
        text += L"s#a" + std::to_wstring(i) + L": a" + prev + L" b" + prev + L";";
        text += L"s#b" + std::to_wstring(i) + L": b" + prev + L" a" + prev + L";";
    }
    deftest::WithWatchdog("fan-out", [&] {
        CPropTreeParser parser;
        deftest::Parse(parser, text);
        EXPECT_TRUE(parser.FindItem(L"a40")->GetChild(L"c")->HasValue());
    });
}

TEST(DefinitionHostile, LongReferenceChainsAreCut)
{
    // Each item refers to the one before: a merge would recurse once per link.
    std::wstring text = L"s#a0 {c: 1;};";
    for (int i = 1; i <= 100000; ++i)
        text += L"s#a" + std::to_wstring(i) + L": a" + std::to_wstring(i - 1) + L";";
    text += L"subtitle {time {start: 0; stop: 1;}; style: a100000; @ {x};};";
    deftest::WithWatchdog("reference chain", [&] {
        CPropTreeParser parser;
        deftest::Parse(parser, text);
        auto error = deftest::CatchError([&] { parser.FindItem(L"a100000")->GetChild(L"c"); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, Kind::NestingTooDeep);
        // A short chain still merges.
        EXPECT_EQ(parser.FindItem(L"a150")->GetChild(L"c")->GetFloat(), 1.0f);
    });
}

TEST(DefinitionHostile, RepeatedReferencesStayLinear)
{
    // Referring again to an earlier item moves it to the end of the list;
    // done 100,000 times over 50,000 children that must not be quadratic.
    constexpr int kItems = 50000;
    std::wstring text;
    std::wstring refs;
    for (int i = 0; i < kItems; ++i) {
        text += L"s#a" + std::to_wstring(i) + L" {c: " + std::to_wstring(i) + L";};";
        refs += L" a" + std::to_wstring(i);
    }
    text += L"x#all:" + refs + refs + L";";
    deftest::WithWatchdog("repeated references", [&] {
        CPropTreeParser parser;
        deftest::Parse(parser, text);
        CPropItem* all = parser.FindItem(L"all");
        ASSERT_EQ(all->Children().size(), static_cast<size_t>(kItems));
        EXPECT_EQ(all->Children().front()->Name(), L"a0");
        EXPECT_EQ(all->GetChild(L"c")->GetFloat(), kItems - 1.0f);
    });
}

TEST(DefinitionHostile, RandomBytesNeverCrash)
{
    const unsigned seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    const std::string alphabet = "{}[]:;#.@*!\"'\\/ \n\t+-0x9aZ_\xC3\xA9\xF0\x9F\x98\x80\xFF\x80";
    deftest::WithWatchdog("random bytes", [&] {
        for (int round = 0; round < 3000; ++round) {
            std::string bytes = round % 2 == 0 ? "\xEF\xBB\xBF" : "\xFF\xFE";
            size_t length = rng() % 200;
            for (size_t i = 0; i < length; ++i)
                bytes += round % 3 == 0 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
            CPropTreeParser parser;
            CBufferCharReader reader(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<int32_t>(bytes.size()));
            try {
                parser.ParseStream(reader);
                deftest::Dump(parser);
            } catch (const CDefinitionError&) {
            }
        }
    });
}

} // namespace
