// Small readers of the values of DVD subtitle index files and stream
// headers ("key: value" text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

std::wstring TrimDvdText(const std::wstring& text);
std::wstring LowerDvdText(std::wstring text);
std::wstring UpperDvdText(std::wstring text);
// True when upperText holds word.
bool ContainsDvdWord(const std::wstring& upperText, const wchar_t* word);
// A whole decimal integer with an optional sign, saturated to 32 bits.
bool ParseDvdInteger(const std::wstring& text, int64_t& out);
// A whole hexadecimal number of 1 to maxDigits digits.
bool ParseDvdHex(const std::wstring& text, uint64_t& out, int maxDigits);
// The integers of a value like "720x480" or "100%, 100%": runs of digits
// (with an optional '-') separated by anything else, saturated to 32 bits.
std::vector<int64_t> DvdIntegersIn(const std::wstring& text);

} // namespace sl
