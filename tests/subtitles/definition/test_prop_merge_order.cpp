// The contributors of a merge, in order, against a plain recursive
// reference: per level, each member's items go into the group of that
// member's priority ('*', none, '!'), the groups in that order, every item
// met once. Random trees of items, blocks, references and prototypes.
#include "subtitles/definition/prop_tree_parser.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_seed.h"

namespace {

using namespace sl;

// Clamps the priority to 0..2, so the result is always a valid index into the three groups.
int Group(const CPropNode& node) { return node.Priority() < 0 ? 0 : node.Priority() > 2 ? 2 : node.Priority(); }

// Later entries in out are stronger. Priority counts only within one level: for an item with two
// equal blocks {c: 1; !c: 2;} and {c: 3;}, the first block gives 1, 2 and the second 3, so the
// order is 1, 2, 3 and the '!' does not lift 2 above 3.
void ReferenceCollect(CPropTreeParser& store, CPropNode& node, const std::wstring& type, bool includePrototype,
                      std::set<const CPropNode*>& met, std::vector<CPropItem*>& out)
{
    std::vector<CPropItem*> groups[3];
    // A block contributes only its direct children of the wanted type; it does not descend into
    // them.
    if (node.AsItem() == nullptr) {
        for (CPropNode* child : node.Children()) {
            if (child->AsItem() != nullptr && child->Type() == type)
                groups[Group(*child)].push_back(child->AsItem());
        }
    } else {
        // Items are marked on first entry, so one reached by several references keeps its first
        // position, and a cycle would end here.
        if (!met.insert(&node).second)
            return;
        if (includePrototype) {
            // The prototype is the item named like the node's type, s#s for s#a0. It is collected
            // before the children, so within a group the item's own values override it. The flag
            // is passed on as false: only the item asked about brings in its prototype.
            CPropItem* prototype = store.FindItem(node.Type());
            if (prototype != nullptr && prototype != &node)
                ReferenceCollect(store, *prototype, type, false, met, groups[Group(*prototype)]);
        }
        for (CPropNode* child : node.Children())
            ReferenceCollect(store, *child, type, false, met, groups[Group(*child)]);
    }
    for (auto& group : groups)
        out.insert(out.end(), group.begin(), group.end());
}

const wchar_t* RandomPriority(std::mt19937& random)
{
    // The empty prefix is listed twice, so half of the draws have no priority.
    static const wchar_t* const kPrefixes[] = {L"", L"", L"*", L"!"};
    return kPrefixes[random() % 4];
}

// Items s#a0..: each a mix of blocks (values of c, nested items of type s)
// and references to earlier items; sometimes the prototype s#s.
std::wstring RandomDocument(std::mt19937& random, int items)
{
    std::wstring text;
    if (random() % 2 == 0)
        text += std::wstring(RandomPriority(random)) + L"s#s {c: 1000;};";
    for (int i = 0; i < items; ++i) {
        text += std::wstring(RandomPriority(random)) + L"s#a" + std::to_wstring(i) + L":";
        const int parts = 1 + static_cast<int>(random() % 5);
        for (int p = 0; p < parts; ++p) {
            // References go only to lower numbers, so the named item exists and no cycle arises.
            // The check on i also keeps the modulo from dividing by zero.
            if (i > 0 && random() % 2 == 0) {
                text += L" a" + std::to_wstring(random() % i);
                continue;
            }
            text += L" {";
            const int values = static_cast<int>(random() % 4);
            // The number tells where a value was written: item 3, part 2, value 1 gives 321. With
            // p at most 4 and v at most 2 the sum above i * 100 stays at 42 or less, clear of the
            // 99 used for nested items.
            for (int v = 0; v < values; ++v)
                text += std::wstring(RandomPriority(random)) + L"c: " + std::to_wstring(i * 100 + p * 10 + v) + L";";
            if (random() % 3 == 0)
                text += std::wstring(RandomPriority(random)) + L"s {c: " + std::to_wstring(i * 100 + 99) + L";};";
            text += L"}";
        }
        text += L";";
    }
    return text;
}

TEST(DefinitionMerge, ContributorsComeInTheOrderOfAPlainRecursiveMerge)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (int round = 0; round < 60; ++round) {
        CPropTreeParser parser;
        const std::wstring text = RandomDocument(random, 2 + round % 12);
        deftest::Parse(parser, text);
        // Items are numbered without gaps, so the first name not found ends the loop.
        for (int i = 0;; ++i) {
            CPropItem* item = parser.FindItem(L"a" + std::to_wstring(i));
            if (item == nullptr)
                break;
            for (const wchar_t* type : {L"c", L"s"}) {
                std::vector<CPropItem*> expected;
                // A fresh set for each type; one left over from the previous type would cut the
                // collection off at the first item.
                std::set<const CPropNode*> met;
                ReferenceCollect(parser, *item, type, true, met, expected);
                std::vector<CPropItem*> actual;
                item->CollectByType(actual, type, true);
                // Pointers are compared, so two contributors with equal text still count as
                // different.
                ASSERT_EQ(actual, expected) << "seed " << seed << " round " << round << " a" << i << " "
                                            << testing::PrintToString(text);
            }
            // The merged value is the last contributor's.
            CPropItem* merged = item->GetChild(L"c");
            std::vector<CPropItem*> contributors;
            item->CollectByType(contributors, L"c", true);
            // With no contributors the expected text is empty, which matches a merged item that
            // has no value.
            const std::wstring expected = contributors.empty() ? L"" : contributors.back()->ValueText();
            EXPECT_EQ(merged->HasValue() ? merged->ValueText() : L"", expected) << "seed " << seed;
        }
    }
}

} // namespace
