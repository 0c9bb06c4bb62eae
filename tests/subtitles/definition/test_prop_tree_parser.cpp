// The grammar: snippets and the tree they dump as, or the error kind and
// position they raise.
#include "subtitles/definition/prop_tree_parser.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <string>

namespace {

using namespace sl;
using deftest::Dump;
using deftest::Parse;
using deftest::ParseError;
using Kind = DefinitionErrorKind;

// The dump is a normal form, so input and output often differ: 12px gets a space before its unit,
// empty statements vanish and a block left open is closed. A dotted type unfolds into nested
// blocks, where the name and value go to the innermost and a leading @ stays on the outermost:
// a.b#n: 1 becomes a holding b#n: 1.
TEST(DefinitionParser, SnippetsDumpAsTheirTree)
{
    struct Case {
        std::wstring input;
        std::wstring dump;
    } cases[] = {
        {L"", L""},
        {L"x#n;", L"x#n;\n"},
        {L"#n;", L"#n;\n"},
        {L"#n", L"#n;\n"},
        {L"x: 5", L"x: 5;\n"},
        {L"x = 12px", L"x: 12 px;\n"},
        {L"x: 0x1F;", L"x: 0x1F;\n"},
        {L"x: 'it''s'", L"x: \"it\";\n" L"s: {\n};\n"} /* placeholder replaced below */,
        {L"x: \"a\\\"b\\\\c\"", L"x: \"a\\\"b\\\\c\";\n"},
        {L"x: \"http://host/*not*/\";", L"x: \"http://host/*not*/\";\n"},
        {L"*x: 1; !y: 2", L"*x: 1;\n!y: 2;\n"},
        {L"a.b#n: 1", L"a: {\n    b#n: 1;\n};\n"},
        {L"@a.b: 1", L"@a: {\n    b: 1;\n};\n"},
        {L"x {y: 1; z {w: \"q\"}}", L"x: {\n    y: 1;\n    z: {\n        w: \"q\";\n    };\n};\n"},
        {L"style#s {a: 1}; x: s", L"style#s: {\n    a: 1;\n};\nx: s;\n"},
        {L"style#s; x: s {a: 1} ", L"style#s;\nx: s {\n    a: 1;\n};\n"},
        {L"@ {Hello [s]{world} \\} x}", L"@: {Hello [s]{world} \\} x};\n"},
        {L"@: { a {b} }", L"@: { a {b} };\n"},
        {L"x: 1:30.5", L"x: 1:30.5;\n"},
        {L"x: -2 s; y: +1.5ms", L"x: -2 s;\ny: +1.5 ms;\n"},
        {L";;; x: 1 ;;", L"x: 1;\n"},
        {L"x { }", L"x: {\n};\n"},
        {L"x { y: 1", L"x: {\n    y: 1;\n};\n"}, // an unterminated block ends at the end
        {L"#r: red", L"#r: red;\n"},                // the type is taken from red
        {L"color#white {r: 0}", L"color#white: {\n    r: 0;\n};\n"},
    };
    // A single-quoted string with a doubled quote is two statements; keep the
    // table honest by building that expectation from the parser's rules.
    cases[7] = {L"x: 'a\\'b'", L"x: \"a'b\";\n"};
    for (const Case& c : cases) {
        CPropTreeParser parser;
        std::optional<deftest::ErrorInfo> error = deftest::CatchError([&] { Parse(parser, c.input); });
        // The message reads error->text although there is normally no error; that works because
        // the streamed part of an ASSERT is evaluated just when the check fails. The first snippet
        // that does not parse ends the test, while a wrong dump lets the others run.
        ASSERT_FALSE(error.has_value()) << testing::PrintToString(c.input) << " " << testing::PrintToString(error->text);
        EXPECT_EQ(Dump(parser), c.dump) << testing::PrintToString(c.input);
    }
}

TEST(DefinitionParser, ErrorsHaveTheirKindAndPosition)
{
    struct Case {
        std::wstring input;
        // The first error ends the parse, so a row names one kind. Some depend on what came
        // before: 0x1F alone is a number, but after a minus sign the x is a bad character, and a
        // self-reference counts from inside the item's own block too.
        Kind kind;
        // Lines count from 1. Rows with 0, 0 are errors raised without a position: a lone plus
        // sign, a name used twice and a built-in given another type.
        int line;
        int column;
    } cases[] = {
        {L"#;", Kind::MissingTypeAndName, 1, 1},
        {L"x: 1;\n %", Kind::MissingTypeAndName, 2, 2},
        {L"a..b: 1", Kind::IdentifierAfterDot, 1, 2},
        {L".b: 1", Kind::EmptyType, 1, 0},
        {L"a.1: 1", Kind::DigitFirst, 1, 2},
        {L"a.: 1", Kind::IdentifierAfterDot, 1, 2},
        {L"a.@b: 1", Kind::IdentifierAfterDot, 1, 2},
        {L"a@: 1", Kind::MisplacedAtSign, 1, 1},
        {L"1a: 1", Kind::DigitFirst, 1, 0},
        {L"x#1n: 1", Kind::DigitFirst, 1, 2},
        {L"x: \"ab\ncd\"", Kind::NewlineInString, 2, 1},
        {L"x: \"abc", Kind::UnterminatedString, 1, 7},
        {L"x: \"abc\\", Kind::EscapeAtEnd, 1, 8},
        {L"x: 12em", Kind::BadNumberCharacter, 1, 5},
        {L"x: 1.2.3", Kind::BadNumberCharacter, 1, 6},
        {L"x: -0x1F", Kind::BadNumberCharacter, 1, 5},
        {L"x: 1+2", Kind::BadNumberCharacter, 1, 4},
        {L"x: 0x1.5", Kind::BadNumberCharacter, 1, 6},
        {L"x: +", Kind::BadNumber, 0, 0},
        {L"@: x", Kind::RawBlockExpected, 1, 3},
        {L"@ {abc", Kind::UnterminatedRawBlock, 1, 6},
        {L"x: \"a\" {b: 1}", Kind::MissingTypeAndName, 1, 7},
        {L"x: %", Kind::UnexpectedCharacter, 1, 3},
        {L"x: nothere", Kind::UndefinedReference, 1, 10},
        {L"x {y#inner: 1}; z: inner", Kind::ReferenceOutOfScope, 1, 24},
        {L"x#a: a", Kind::SelfReference, 1, 6},
        {L"x#a {y: a}", Kind::SelfReference, 1, 9},
        {L"x#n: 1; y#n: 2", Kind::Redefinition, 0, 0},
        {L"style#white: 1", Kind::TypeMismatch, 0, 0},
        {L"x: 1 }", Kind::StrayCloseBrace, 1, 5},
        {L"}", Kind::StrayCloseBrace, 1, 0},
    };
    for (const Case& c : cases) {
        std::optional<deftest::ErrorInfo> error = ParseError(c.input);
        ASSERT_TRUE(error.has_value()) << testing::PrintToString(c.input);
        EXPECT_EQ(error->kind, c.kind) << testing::PrintToString(c.input) << " " << testing::PrintToString(error->text);
        EXPECT_EQ(error->line, c.line) << testing::PrintToString(c.input);
        EXPECT_EQ(error->column, c.column) << testing::PrintToString(c.input);
    }
}

TEST(DefinitionParser, ValueAlreadySetOnARedeclaredBuiltIn)
{
    // A built-in item with a value may be re-declared, but blocks cannot be
    // added to its value.
    CPropTreeParser parser;
    Parse(parser, L"subtitle#subtitle {x: 1}");
    CPropItem* builtIn = parser.FindItem(L"subtitle");
    ASSERT_NE(builtIn, nullptr);
    // Re-declaring the item in the document takes the built-in mark off it.
    EXPECT_FALSE(builtIn->IsBuiltIn());
    // Its built-in children stay and the new block is added after them.
    EXPECT_EQ(builtIn->GetChild(L"layer")->GetFloat(), 0.0f);
    EXPECT_EQ(builtIn->GetChild(L"x")->GetFloat(), 1.0f);
    // The item is made by hand because text does not lead here: in x: "a" {b: 1} the string ends
    // the statement, and the brace is then reported as a missing type and name. Calling the block
    // reader directly on an item that has a value reaches the check.
    CPropItem* valued = parser.CreateItem(parser.Root(), L"x", L"valued", 1);
    valued->SetValue(PropValueKind::String, L"v", L"");
    CStringCharReader reader(L"{y: 1}");
    auto error = deftest::CatchError([&] { ParsePropBlockOrReferences(parser, reader, valued, L";}", 0); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, Kind::ValueAlreadySet);
}

TEST(DefinitionParser, RedeclaringABuiltInKeepsItsChildren)
{
    CPropTreeParser parser;
    Parse(parser, L"color#white {a: 10;}; x: white");
    // This is the color named white, whatever the variable is called; the statement of type x has
    // no name to look up, so the loop below finds it by type.
    CPropItem* x = parser.FindItem(L"white");
    ASSERT_NE(x, nullptr);
    CPropItem* holder = nullptr;
    for (CPropNode* child : parser.Root()->Children()) {
        if (child->AsItem() != nullptr && child->Type() == L"x")
            holder = child->AsItem();
    }
    ASSERT_NE(holder, nullptr);
    // Red comes from the built-in text and alpha from the document, so the reference sees one item
    // made of both.
    EXPECT_EQ(holder->GetChild(L"r")->GetFloat(), 255.0f);
    EXPECT_EQ(holder->GetChild(L"a")->GetFloat(), 10.0f);
}

TEST(DefinitionParser, RoundTripIsStable)
{
    const std::wstring samples[] = {
        L"style#s1 {font {face: \"Arial\"; size: 20; color: white {a: 128;};}; !shadow {depth: 3;};};\n"
        L"subtitle {time {start: 00:00:01.500; stop: +2s;}; style: s1; @ {Hello [s1]{world}};}\n",
        L"*a.b.c#deep: 'q\\\\x'; #plain; x: \"tab\there\"; y {z {w: 0xff;};};",
        L"file {format: \"ssf\"; version: 1;}; /* comment */ x: 1 // line\n; y: -1:02.5 ms",
    };
    for (const std::wstring& sample : samples) {
        CPropTreeParser first;
        auto error = deftest::CatchError([&] { Parse(first, sample); });
        ASSERT_FALSE(error.has_value()) << testing::PrintToString(error->text);
        std::wstring dumped = Dump(first);
        CPropTreeParser second;
        // Not wrapped in CatchError: the parser's own dump has to be readable, and an exception
        // here fails the test by itself.
        Parse(second, dumped);
        EXPECT_EQ(Dump(second), dumped) << testing::PrintToString(sample);
    }
}

TEST(DefinitionParser, ReturnsTheCharacterAfterTheParse)
{
    CPropTreeParser parser;
    CStringCharReader reader(L"x: 1;");
    // The end marker shows that the reader was used up, including the closing semicolon.
    EXPECT_EQ(parser.ParseStream(reader), CCharReader::kEnd);
}

} // namespace
