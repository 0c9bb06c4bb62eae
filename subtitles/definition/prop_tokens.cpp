/*
 * Cuts values such as "0 0 100 50" into tokens and reads one token as a float, checking its index
 * first.
 */
#include "subtitles/definition/prop_tokens.h"

#include <cwchar>

#include "platform/wide_string.h"
#include "subtitles/definition/definition_error.h"
#include "subtitles/definition/float_narrowing.h"

namespace sl {

std::vector<std::wstring> SplitToTokens(const std::wstring& text, wchar_t separator, size_t limit,
                                        TokenSplitMode mode)
{
    std::vector<std::wstring> tokens;
    for (std::wstring& piece : Split(text, separator)) {
        // Only kept tokens count towards the limit, so dropped empty pieces do not use it up.
        if (limit != 0 && tokens.size() >= limit)
            break;
        if (mode == TokenSplitMode::TrimAndDropEmpty)
            piece = Trim(piece);
        // Under DropEmpty nothing was trimmed, so a piece made of blanks is not empty and stays.
        if (piece.empty() && mode != TokenSplitMode::KeepAll)
            continue;
        tokens.push_back(std::move(piece));
    }
    return tokens;
}

float GetTokenAsFloat(const std::vector<std::wstring>& tokens, size_t index)
{
    if (index >= tokens.size())
        ThrowDefinitionError(DefinitionErrorKind::TokenIndex, L"Token %u of %u asked for",
                             static_cast<unsigned>(index), static_cast<unsigned>(tokens.size()));
    return NarrowToFloat(wcstod(tokens[index].c_str(), nullptr));
}

} // namespace sl
