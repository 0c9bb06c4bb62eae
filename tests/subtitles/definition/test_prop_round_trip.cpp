// Parse -> dump -> parse is stable on random trees: strings with quotes,
// backslashes and comment openers, numbers with units, raw blocks, nested
// blocks, priorities and references.
#include "subtitles/definition/prop_tree_parser.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_seed.h"

namespace {

using namespace sl;

// Writes random text meant to parse without error: Statements builds a list, Statement one entry
// of it, Value what follows the colon, and Value calls Statements again for blocks. The text
// follows from the seed, so a failed round can be replayed from the number it prints.
class CTreeGenerator {
public:
    explicit CTreeGenerator(unsigned seed) : m_rng(seed) {}

    std::wstring Statements(int depth)
    {
        std::wstring text;
        int count = Pick(1, 4);
        for (int i = 0; i < count; ++i)
            text += Statement(depth) + L";\n";
        return text;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    std::wstring Statement(int depth)
    {
        static const wchar_t* const prefixes[] = {L"", L"*", L"!"};
        static const wchar_t* const types[] = {L"font", L"color", L"x", L"a.b", L"time"};
        std::wstring head = prefixes[Pick(0, 2)];
        bool named = Pick(0, 2) == 0;
        const wchar_t* type = types[Pick(0, 4)];
        head += type;
        std::wstring name;
        if (named) {
            // The counter goes up for nested names too and is not reset, so no name is used twice;
            // a second item of the same name would be a redefinition error.
            name = L"n" + std::to_wstring(m_nameCount++);
            head += L"#" + name;
        }
        // The value is built before the name is put in m_names, so x#n0 cannot come out as x#n0:
        // n0, which the parser rejects as a self-reference.
        std::wstring value = Value(depth);
        // A name inside a type list sits in an anonymous block: out of scope.
        if (named && depth == 0 && std::wstring(type).find(L'.') == std::wstring::npos)
            m_names.push_back(name);
        return head + L": " + value;
    }

    std::wstring Value(int depth)
    {
        // Ends the recursion: at depth 3 the pick is 0 to 2, which gives a string, a number or a
        // reference but no block, so statements lie at depths 0 to 3.
        switch (Pick(0, depth < 3 ? 4 : 2)) {
        case 0: {
            // A backslash comes as a pair with the character it escapes, so in whatever order the
            // pieces are joined, none can close the string early or escape its closing quote.
            static const wchar_t* const pieces[] = {L"a", L"\\\"", L"\\\\", L"//", L"/*", L"é", L" ", L"'", L"\\n"};
            std::wstring text = L"\"";
            for (int i = Pick(0, 6); i > 0; --i)
                text += pieces[Pick(0, 8)];
            return text + L"\"";
        }
        case 1: {
            static const wchar_t* const numbers[] = {L"0", L"12 px", L"-3.5", L"+2 s", L"0x1F", L"1:30.25", L"7 ms"};
            return numbers[Pick(0, 6)];
        }
        case 2:
            return m_names.empty() ? std::wstring(L"1") : m_names[Pick(0, static_cast<int>(m_names.size()) - 1)];
        case 3:
            return L"{" + Statements(depth + 1) + L"}";
        default: {
            std::wstring refs = m_names.empty() ? std::wstring() : m_names.back() + L" ";
            return refs + L"{" + Statements(depth + 1) + L"}";
        }
        }
    }

    std::mt19937 m_rng;
    std::vector<std::wstring> m_names; // top-level names, which later values may refer to
    int m_nameCount = 0;
};

TEST(DefinitionRoundTrip, RandomTreesDumpStably)
{
    const unsigned seed = sltest::TestSeed();
    for (int round = 0; round < 300; ++round) {
        CTreeGenerator generator(seed + round);
        std::wstring text = generator.Statements(0) + L"@ {raw [x]{text} \\} end};";
        CPropTreeParser first;
        auto error = deftest::CatchError([&] { deftest::Parse(first, text); });
        ASSERT_FALSE(error.has_value()) << "seed " << seed + round << " " << testing::PrintToString(error->text);
        std::wstring dumped = deftest::Dump(first);
        CPropTreeParser second;
        error = deftest::CatchError([&] { deftest::Parse(second, dumped); });
        ASSERT_FALSE(error.has_value()) << "seed " << seed + round << " " << testing::PrintToString(dumped);
        // The yardstick is the first dump and not the generated text, because dumping changes the
        // layout: a.b: 1 comes out as a block a holding b: 1.
        ASSERT_EQ(deftest::Dump(second), dumped) << "seed " << seed + round;
        ASSERT_EQ(first.NodeCount(), second.NodeCount()) << "seed " << seed + round;
    }
}

} // namespace
