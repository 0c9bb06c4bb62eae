// The override-tag language of styled-text cues (the public SSA/ASS tags)
// and the HTML-like tags of SubRip-style text: name resolution, argument
// splitting and the value readers shared by the tag handlers.
//
// An override block is the text between "{" and "}". Each tag starts at a
// backslash; its name runs to the next "(", backslash or the end. A value
// may be glued to the name ("\bord2.5", "\fnArial", "\c&H0000FF&") or given
// in parentheses ("\pos(10,20)"); the tags that take argument lists (clip,
// iclip, fade, fad, move, org, pos, t) are only written with parentheses.
// Names are case-sensitive ("\K" is the sweep karaoke, "\k" the switch).
//
// The handlers themselves live with CEntryLayoutBuilder::ParseOverrideTags
// (override_tags.cpp), one row per tag in a table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

// Relative font size step: "\fs+n" gives size * (1 + n / 10), as the usual
// renderers read it.
inline constexpr double kRelativeFontSizeStep = 10.0;

// Base and target of an animated value closer than this count as equal.
inline constexpr double kAnimationTolerance = 1e-6;

// Characters trimmed from both ends of colour and alpha values ("&H0000FF&").
inline constexpr wchar_t kHexMarkerCharacters[] = L"&Hh \t";

// How a tag takes its value.
enum OverrideTagForm : int32_t {
    kTagGlued = 0,    // a value may follow the name directly
    kTagGluedHex = 1, // the same, a hexadecimal value with "&H...&" markers
    kTagList = 2,     // only an argument list in parentheses; the name must match exactly
};

// The tag name that a tag text starts with: the longest glued name that the
// text begins with, or a list name that equals the text. rest receives what
// follows the matched name (empty for list names). Null for an unknown tag.
const wchar_t* ResolveOverrideTagName(std::wstring_view tagText, std::wstring_view& rest);

// Every tag name, in table order (54 names).
std::vector<std::wstring> OverrideTagNames();

// Splits the text inside a tag's parentheses at commas; once a backslash
// comes before the next comma the whole rest is one argument (the tags of an
// animation stay whole). Arguments are trimmed; empty ones are dropped.
void SplitTagArguments(std::wstring_view text, std::vector<std::wstring>& out);

// Value readers. Each reads from the front of the text the way the C
// library does (leading white space, a sign, then digits; what follows the
// number is ignored).
//
// Decimal integer, saturated to the int32 range; 0 when no digit reads.
int32_t ReadTagInt(std::wstring_view text);
// Real number. False for a value that is not finite ("nan", "inf", an
// exponent out of range): the tag is then ignored. 0 when nothing reads.
bool ReadTagReal(std::wstring_view text, double& out);
// Hexadecimal number after trimming kHexMarkerCharacters from both ends;
// an optional "0x"; the low 32 bits are kept, so "&HFF0000FF&" keeps its
// colour bytes. 0 when no digit reads.
uint32_t ReadTagHex(std::wstring_view text);

// Whether an HTML-like tag text (without its angle brackets) is the
// karaoke tag, which times a syllable.
bool IsMarkupKaraokeTag(std::wstring_view tag);

// White space trimmed from both ends.
std::wstring_view TrimTagText(std::wstring_view text);

} // namespace sl
