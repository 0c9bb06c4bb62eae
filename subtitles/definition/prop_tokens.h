// Splitting definition-language values into tokens ("0 0 100 50") and
// reading a token as a number.
#pragma once

#include <string>
#include <vector>

namespace sl {

enum class TokenSplitMode {
    TrimAndDropEmpty = 0, // trims each token, drops empty ones
    DropEmpty = 1,
    KeepAll = 2,
};

// The tokens of text between separators, in order; at most limit of them
// (0: no limit), the rest of the text is not split further.
std::vector<std::wstring> SplitToTokens(const std::wstring& text, wchar_t separator, size_t limit,
                                        TokenSplitMode mode);

// Token index read as a decimal number (0 when it is none); an index past
// the tokens throws the token-index error.
float GetTokenAsFloat(const std::vector<std::wstring>& tokens, size_t index);

} // namespace sl
