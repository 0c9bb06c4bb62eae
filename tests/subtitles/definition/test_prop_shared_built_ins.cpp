// Documents copy the built-in definitions from one shared parse on first
// use. Each must behave exactly as one that read the built-in text itself:
// the same dump, node count, errors, root order and merged values, whichever
// names it looks up first, and no document may see another's changes.
#include "subtitles/definition/prop_tree_parser.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sl;
using deftest::CatchError;
using deftest::Dump;
using deftest::ErrorInfo;

// A document read the way every parse once was: the built-in text parsed
// into the document's own store, then the file.
class COwnBuiltInsParser : public CPropNodeStore {
public:
    // Both texts go through ParsePropStatements into one root, the built-in text first, so that
    // the file can refer to its names and re-declare them. The flag is cleared before the file is
    // read, as its nodes are not built-ins. An error in the file's text leaves through here with
    // the nodes read so far still in the store, and Observe dumps and compares those too.
    void ParseText(const std::wstring& text)
    {
        DeleteAll();
        CreateRoot();
        SetParsingBuiltIns(true);
        CStringCharReader builtIns(BuiltInDefinitionsText());
        ParsePropStatements(*this, builtIns, Root(), 0);
        SetParsingBuiltIns(false);
        CStringCharReader reader(text);
        ParsePropStatements(*this, reader, Root(), 0);
        ClearCreatedNames();
    }
};

// Paths read on every entry and every top-level item: defaults that come
// from the built-in prototype and the colours it refers to, and values the
// files below set.
const wchar_t* const kReadPaths[] = {
    L"frame.resolution.cx", L"style.font.color.r", L"style.font.color.a", L"style.font.size",
    L"style.shadow.color.a", L"style.background.color.g", L"style.fill.color.a", L"style.font.face",
    L"time.start", L"time.stop", L"layer", L"@", L"a", L"r", L"g", L"c.r", L"c.g", L"x",
};

// What a reader sees at a path, as text ("-" when nothing has a value).
std::wstring DescribePath(CPropItem* item, const std::wstring& path)
{
    // Used without a null check: a path that nothing sets still yields an item, one for which
    // HasValue is false.
    CPropItem* merged = item->GetChildAtPath(path);
    if (!merged->HasValue())
        return L"-";
    // The kind goes in as well so that the string "1" and the number 1 give different lines.
    return std::to_wstring(static_cast<int>(merged->ValueKind())) + L":" + merged->ValueText() + L":" +
           merged->UnitText();
}

std::wstring DescribeNode(const CPropNode& node)
{
    // A generated name is replaced by a fixed mark, so the comparison does not depend on how the
    // two stores make up such names.
    return (node.HasGeneratedName() ? std::wstring(L"(generated)") : node.Name()) + L" " + node.Type() + L" " +
           std::to_wstring(node.Priority()) + (node.IsBuiltIn() ? L" built-in" : L"");
}

// Everything observable of a document, in the order a track reads it: the
// entries collected first (so that only what they need is copied), their
// merged values, then the whole root and every top-level item's values.
struct Observed {
    std::optional<ErrorInfo> error;
    std::wstring dump;
    size_t nodeCount = 0;
    std::vector<std::wstring> lines;
};

void ObserveItems(const std::vector<CPropItem*>& items, std::vector<std::wstring>& lines)
{
    for (CPropItem* item : items) {
        lines.push_back(DescribeNode(*item));
        for (const wchar_t* path : kReadPaths)
            lines.push_back(std::wstring(L"  ") + path + L" = " + DescribePath(item, path));
    }
}

template <class Store, class ParseBody>
Observed Observe(Store& store, ParseBody&& parse)
{
    Observed out;
    out.error = CatchError(parse);
    out.dump = Dump(store);
    out.nodeCount = store.NodeCount();
    std::vector<CPropItem*> entries;
    store.CollectRootItems(entries, L"subtitle");
    ObserveItems(entries, out.lines);
    out.lines.push_back(L"node count after the entries " + std::to_wstring(store.NodeCount()));
    std::vector<CPropItem*> tops;
    if (CPropLink* root = store.Root()) {
        // The items are gathered first and read afterwards, so the walk over the children is over
        // before their values are merged. Subtitle entries at the top level come up a second time
        // here, after they have been read once.
        for (CPropNode* child : root->Children()) {
            if (CPropItem* item = child->AsItem())
                tops.push_back(item);
        }
    }
    ObserveItems(tops, out.lines);
    out.lines.push_back(L"node count at the end " + std::to_wstring(store.NodeCount()));
    out.lines.push_back(L"dump at the end " + Dump(store));
    return out;
}

void ExpectSameAsOwnBuiltIns(const std::wstring& text, const char* name)
{
    COwnBuiltInsParser reference;
    const Observed expected = Observe(reference, [&] { reference.ParseText(text); });
    CPropTreeParser shared;
    const Observed actual = Observe(shared, [&] { deftest::Parse(shared, text); });
    // Must hold before both errors are read below. An ASSERT leaves just this function, so the
    // caller's loop goes on with its next case.
    ASSERT_EQ(actual.error.has_value(), expected.error.has_value()) << name;
    if (expected.error.has_value()) {
        EXPECT_EQ(actual.error->kind, expected.error->kind) << name;
        EXPECT_EQ(actual.error->line, expected.error->line) << name;
        EXPECT_EQ(actual.error->column, expected.error->column) << name;
        EXPECT_EQ(actual.error->text, expected.error->text) << name;
    }
    EXPECT_EQ(actual.dump, expected.dump) << name;
    EXPECT_EQ(actual.nodeCount, expected.nodeCount) << name;
    ASSERT_EQ(actual.lines.size(), expected.lines.size()) << name;
    for (size_t i = 0; i < expected.lines.size(); ++i)
        EXPECT_EQ(actual.lines[i], expected.lines[i]) << name << " line " << i;
}

TEST(DefinitionSharedBuiltIns, DocumentsBehaveAsIfTheyReadTheBuiltInsThemselves)
{
    // No expected values are listed: the reference document supplies them, so new built-in text
    // needs no edit here. The cases differ in how they touch a built-in name: not at all, by
    // reference, by adding to it before or after its use, or with a type it does not have, as in
    // style#white for a color.
    const struct {
        const char* name;
        const wchar_t* text;
    } cases[] = {
        {"no built-in name", L"subtitle {time {start: 0; stop: 1;}; @ {x};};"},
        {"reads a colour", L"style#s {font {color: red;};}; subtitle {style: s; time {start: 0; stop: 1;}; @ {x};};"},
        {"extends a colour", L"color#white {a: 10;}; subtitle {time {start: 0; stop: 1;}; @ {x};};"},
        {"redefines a colour after an entry used it",
         L"subtitle {time {start: 0; stop: 1;}; style {font {color: black;};}; @ {x};}; color#black {r: 7;};"},
        {"extends the prototype",
         L"subtitle#subtitle {layer: 5; style {font {size: 40;};};}; subtitle {time {start: 0; stop: 1;}; @ {x};};"},
        {"gives the prototype text and time",
         L"subtitle#subtitle {time {start: 2; stop: 3;}; @ {p};}; subtitle {time {start: +1; stop: +1;}; @ {x};};"},
        {"a prototype of time reaches the built-in entry",
         L"time#time {start: 1; stop: 2;}; subtitle {time {start: +1; stop: +2;}; @ {x};};"},
        {"gives a built-in a value", L"subtitle#subtitle: \"text\"; x: 1;"},
        {"important colour referenced in a nested block", L"!color#magenta {g: 1;}; x {c: magenta;}; y: cyan;"},
        {"names looked up out of their order", L"a: magenta; b: white; c {d: gray;}; e: blue {r: 1;};"},
        {"an untyped name referring to a colour", L"#mine: green; x {c: mine;};"},
        {"re-declared with another type", L"style#white {a: 1;};"},
        {"re-declared untyped", L"#red: blue;"},
        {"re-declared through a dotted type", L"color.x#white: 1;"},
        {"an error after copies", L"color#red {a: 1;}; y: yellow; oops {"},
        {"a name that is no built-in", L"x: nothing;"},
    };
    for (const auto& c : cases)
        ExpectSameAsOwnBuiltIns(c.text, c.name);
}

// Gives the first item of this type directly below the root, or null. FindItem goes by name and so
// cannot find a statement such as x: white, which has a type but no name.
CPropItem* FindTop(CPropTreeParser& parser, const std::wstring& type)
{
    for (CPropNode* child : parser.Root()->Children()) {
        if (child->AsItem() != nullptr && child->Type() == type)
            return child->AsItem();
    }
    return nullptr;
}

float AlphaOf(CPropTreeParser& parser, const std::wstring& type)
{
    CPropItem* item = FindTop(parser, type);
    // The alphas these tests expect lie between 1 and 255, so -1 for a missing item matches none
    // of them and the check fails without using a null pointer.
    return item == nullptr ? -1.0f : item->GetChild(L"a")->GetFloat();
}

TEST(DefinitionSharedBuiltIns, DocumentsDoNotSeeEachOthersChanges)
{
    CPropTreeParser changed;
    CPropTreeParser plain;
    deftest::Parse(changed, L"color#white {a: 10;}; x: white;");
    deftest::Parse(plain, L"x: white;");
    EXPECT_EQ(AlphaOf(changed, L"x"), 10.0f);
    EXPECT_EQ(AlphaOf(plain, L"x"), 255.0f);
    EXPECT_NE(changed.FindItem(L"white"), plain.FindItem(L"white"));
    // The merge caches of one document's copy are its own too.
    changed.FindItem(L"black")->SetNumberAtPath(L"a", L"1", L"");
    EXPECT_EQ(plain.FindItem(L"black")->GetChild(L"a")->GetFloat(), 255.0f);
    // Parsed after both changes, this one would show 10 or 1 if a change had reached the shared
    // parse.
    CPropTreeParser later;
    deftest::Parse(later, L"x: white;");
    EXPECT_EQ(AlphaOf(later, L"x"), 255.0f);
    EXPECT_EQ(later.FindItem(L"black")->GetChild(L"a")->GetFloat(), 255.0f);
}

TEST(DefinitionSharedBuiltIns, ParsingAgainIntoOneStoreStartsFromTheBuiltIns)
{
    const std::wstring second = L"y: red; subtitle {time {start: 0; stop: 1;}; @ {x};};";
    CPropTreeParser reused;
    deftest::Parse(reused, L"color#red {a: 3;}; x: red; subtitle#subtitle {layer: 9;};");
    // The first text leaves red with alpha 3 and the prototype with layer 9. This parse has to
    // drop both, so that y reads 255 and layer reads 0 again.
    deftest::Parse(reused, second);
    CPropTreeParser fresh;
    deftest::Parse(fresh, second);
    EXPECT_EQ(Dump(reused), Dump(fresh));
    EXPECT_EQ(reused.NodeCount(), fresh.NodeCount());
    EXPECT_EQ(AlphaOf(reused, L"y"), 255.0f);
    EXPECT_EQ(reused.FindItem(L"subtitle")->GetChild(L"layer")->GetFloat(), 0.0f);
}

TEST(DefinitionSharedBuiltIns, LookupsDoNotChangeTheNodeCount)
{
    CPropTreeParser parser;
    deftest::Parse(parser, L"x: 1;");
    const size_t count = parser.NodeCount();
    // A lookup may copy built-in nodes into the document, yet the count must stay what it would be
    // with all of them there from the start. The last name is no built-in and must add nothing
    // either.
    for (const wchar_t* name : {L"magenta", L"subtitle", L"white", L"nothing"})
        parser.FindItem(name);
    EXPECT_EQ(parser.NodeCount(), count);
    parser.Root();
    EXPECT_EQ(parser.NodeCount(), count);
}

// Several threads parse at once, each changing its own colour: every
// document sees its own change and the built-in value of the others.
TEST(DefinitionSharedBuiltIns, ThreadsParseAtOnce)
{
    const std::wstring colours[] = {L"red", L"green", L"blue", L"cyan"};
    constexpr int kParsesPerThread = 40;
    // One slot per thread, written by that thread alone and read after the joins, so no lock is
    // needed.
    std::vector<int> failures(std::size(colours), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::size(colours); ++t) {
        // The index is captured by value because the loop changes it while the thread runs; the
        // rest is captured by reference and outlives the threads through the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kParsesPerThread; ++round) {
                CPropTreeParser parser;
                // Gives 1, 11, 21 and 31: all different and none of them 255, so a change leaking
                // between documents shows. Thread 3 parses color#cyan {a: 31;}; x: cyan; y: red;
                // since the index for y wraps round to 0.
                const int alpha = static_cast<int>(t) * 10 + 1;
                const std::wstring text = L"color#" + colours[t] + L" {a: " + std::to_wstring(alpha) + L";}; x: " +
                                          colours[t] + L"; y: " + colours[(t + 1) % std::size(colours)] + L";";
                if (CatchError([&] { deftest::Parse(parser, text); }).has_value() ||
                    AlphaOf(parser, L"x") != static_cast<float>(alpha) || AlphaOf(parser, L"y") != 255.0f)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < std::size(colours); ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
