/*
 * Splits short lists with SplitToTokens in its three modes, compares the tokens, and then reads
 * tokens by index with GetTokenAsFloat.
 */
#include "subtitles/definition/prop_tokens.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace sl;
using Tokens = std::vector<std::wstring>;

TEST(DefinitionTokens, SplitModesAndLimits)
{
    struct Case {
        std::wstring text;
        // 0 means no limit. Otherwise splitting stops once that many tokens are kept and the rest
        // is dropped; under DropEmpty the skipped empty ones do not count, so ",,1,,2" with limit
        // 1 gives "1".
        size_t limit;
        TokenSplitMode mode;
        Tokens expected;
    } cases[] = {
        {L" a , ,b ,", 0, TokenSplitMode::TrimAndDropEmpty, {L"a", L"b"}},
        {L" a , ,b ,", 0, TokenSplitMode::DropEmpty, {L" a ", L" ", L"b "}},
        {L" a , ,b ,", 0, TokenSplitMode::KeepAll, {L" a ", L" ", L"b ", L""}},
        {L"1,2,3,4", 2, TokenSplitMode::KeepAll, {L"1", L"2"}},
        {L",,1,,2", 1, TokenSplitMode::DropEmpty, {L"1"}},
        {L"", 0, TokenSplitMode::KeepAll, {L""}},
        {L"", 0, TokenSplitMode::DropEmpty, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitToTokens(c.text, L',', c.limit, c.mode), c.expected) << testing::PrintToString(c.text);
}

TEST(DefinitionTokens, TokensAsNumbers)
{
    // A token that is no number reads as 0 without an error and one too large as infinity; an
    // index past the end, here 4 where the last is 3, is an error.
    Tokens tokens = SplitToTokens(L"1.5 -2 x 1e999", L' ', 0, TokenSplitMode::TrimAndDropEmpty);
    EXPECT_EQ(GetTokenAsFloat(tokens, 0), 1.5f);
    EXPECT_EQ(GetTokenAsFloat(tokens, 1), -2.0f);
    EXPECT_EQ(GetTokenAsFloat(tokens, 2), 0.0f);
    EXPECT_TRUE(std::isinf(GetTokenAsFloat(tokens, 3)));
    auto error = deftest::CatchError([&] { GetTokenAsFloat(tokens, 4); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, DefinitionErrorKind::TokenIndex);
}

} // namespace
