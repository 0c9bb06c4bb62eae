// The built-in vocabulary of the definition language: the separators, the
// default and raw-text types, the time keys and units, the boolean words and
// the built-in definitions text that every stream is parsed after. The
// words are those of the public Structured Subtitle Format (.ssf), so real
// files read as their authors expect.
#pragma once

#include <string>
#include <unordered_map>

namespace sl {

// word -> value maps through which numbers may be written as words.
using NamedValueMap = std::unordered_map<std::wstring, float>;

namespace definition_words {

inline constexpr wchar_t kStatementSeparators[] = L";";
inline constexpr wchar_t kValueSeparators[] = L":=";
inline constexpr wchar_t kValueTerminators[] = L";}";
inline constexpr wchar_t kRawBlockSeparators[] = L":=";
// The type of a statement that has only a name: untyped, so that the item
// takes the type of what it references ("#red2: red" is a colour).
inline constexpr wchar_t kDefaultType[] = L"?";
// Items of this type take a raw text block: "@ {Hello [s1]{world}}".
inline constexpr wchar_t kRawTextType[] = L"@";
// A comma may stand for the decimal point of a number given as text.
inline constexpr wchar_t kNumberCommaFrom = L',';
inline constexpr wchar_t kNumberCommaTo = L'.';

inline constexpr wchar_t kTimeKey[] = L"time";
inline constexpr wchar_t kTimelineIdKey[] = L"id";
inline constexpr wchar_t kTimeScaleKey[] = L"scale";
inline constexpr wchar_t kStartKey[] = L"start";
inline constexpr wchar_t kStopKey[] = L"stop";

// Times are held in seconds. "ms" is divided by 1000, "m" and "h" are
// multiplied; a ':' in a number steps by the minute factor, so 1:30.5 is
// 90.5 and 01:02:03 is 3723.
inline constexpr wchar_t kBaseTimeUnit[] = L"s";
inline constexpr wchar_t kMillisecondUnit[] = L"ms";
inline constexpr float kMillisecondFactor = 1000.0f;
inline constexpr wchar_t kMinuteUnit[] = L"m";
inline constexpr float kMinuteFactor = 60.0f;
inline constexpr wchar_t kHourUnit[] = L"h";
inline constexpr float kHourFactor = 3600.0f;
inline constexpr double kColonStep = 60.0;

} // namespace definition_words

// The boolean word in text: true/false, yes/no, on/off, 1/0. False when
// text is none of them.
bool LookupBooleanWord(const std::wstring& text, bool& value);

// The definitions parsed before every stream: the defaults of every
// property that is read without a presence test, and the named colours.
const std::wstring& BuiltInDefinitionsText();

} // namespace sl
