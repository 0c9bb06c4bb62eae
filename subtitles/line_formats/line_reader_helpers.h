// What the line-based readers share: scanning a line against a time
// pattern, time arithmetic with clamping, adding a cue with the readers'
// fixed fields, searching byte text for a character the way the override
// language reads it, and the small text edits of the markup converters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

class CSubtitleDocument;
class CSubtitleTextFile;

// --- Scanning --------------------------------------------------------------

// ScanFields answers this when the line ended before its first field.
inline constexpr int kScanEndOfInput = -1;

// Matches text against a pattern the way swscanf matches its format, for
// the directives the readers use:
//   %d  white space skipped, an optional sign, decimal digits; the value
//       saturates to the int32 range;
//   %c  any one character, white space included (a separator field);
//   white space in the pattern skips any white space (also none);
//   any other pattern character must match exactly.
// Each field's value goes to values[i] (%c: the character code); at most
// maxValues are stored. Returns the number of fields read before the first
// mismatch, or kScanEndOfInput when text ended before the first field.
// Trailing pattern text after the last field is matched but not counted,
// as with swscanf: "{%d}{%d}" reads 2 fields from "{1}{2".
int ScanFields(std::wstring_view text, std::wstring_view pattern, int64_t* values, int maxValues);

// Decimal integer at text[pos] (optional sign, then digits), saturated to
// the int32 range. False, pos unchanged, without a digit; else pos moves
// past the digits.
bool ParseDecimal(std::wstring_view text, size_t& pos, int64_t& value);
// Hexadecimal digits at text[pos], saturated to 0xFFFFFFFF. False, pos
// unchanged, without a digit.
bool ParseHex(std::wstring_view text, size_t& pos, uint32_t& value);
// A finite decimal real at the start of text (leading white space allowed),
// like wcstod; false when nothing reads or the value is not finite.
bool ParseReal(std::wstring_view text, double& value);

// --- Times -----------------------------------------------------------------

// A document time: value clamped to 0..INT32_MAX.
int32_t ClampTime(int64_t value);
// ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds, in 64 bits
// (the fields are at most int32 each, so nothing overflows), clamped.
int32_t ClockToMilliseconds(int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds);

// --- Lines and cues --------------------------------------------------------

// The next line of file, trimmed. False at the end of the file.
bool ReadTrimmedLine(CSubtitleTextFile& file, std::wstring& line);

// Reads file to its end; true when every line left is empty. A reader that
// has cues and meets a line it cannot read asks this: a damaged last line
// is a file cut short (an interrupted download), which loses that block
// only, while damage with more lines after it is a broken file.
bool OnlyBlankLinesRemain(CSubtitleTextFile& file);

// Whether AddCue would store a cue with this text and these times.
bool IsAcceptedCue(std::wstring_view text, int64_t start, int64_t end);

// AddCue with the readers' fixed fields: style (empty: kDefaultStyleName),
// empty name and effect, layer 0, read order -1, zero margins; start and
// end clamped with ClampTime. Returns AddCue's answer.
int AddLineCue(CSubtitleDocument& document, std::wstring text, bool isUnicode, int64_t start, int64_t end,
               const std::wstring& style = std::wstring());

// The text after the count-th occurrence of ch, or empty when text holds
// fewer than count of them.
std::wstring TextAfterNth(std::wstring_view text, wchar_t ch, int count);

// The loop of the readers whose every line is one cue, time fields and then
// text, as the common rules of line_readers.h read it: each trimmed line
// that is not empty goes through prepare (which may rewrite it) and is then
// scanned against pattern into values (fieldCount of them). A line that
// ends before its first field is skipped; one with fewer fields ends the
// loop with false; every other line goes to addCue(line), values filled.
// True at the end of the file.
template <class Prepare, class AddCue>
bool ReadOneLineCues(CSubtitleTextFile& file, std::wstring_view pattern, int64_t* values, int fieldCount,
                     Prepare prepare, AddCue addCue)
{
    std::wstring line;
    while (ReadTrimmedLine(file, line)) {
        if (line.empty())
            continue;
        prepare(line);
        const int fields = ScanFields(line, pattern, values, fieldCount);
        if (fields == kScanEndOfInput)
            continue;
        if (fields != fieldCount)
            return false;
        addCue(line);
    }
    return true;
}

// --- Searching byte text ---------------------------------------------------

// text with every ch that FindAllOutsideOverrides (charset_helpers.h) finds
// replaced by replacement.
std::wstring ReplaceCharOutsideOverrides(std::wstring_view text, wchar_t ch, std::wstring_view replacement,
                                         bool isUnicode, int charset);

// --- Text edits ------------------------------------------------------------

// Replaces every occurrence of from (non-empty, ASCII letters compared
// without regard to case) by to, left to right; returns the count.
size_t ReplaceNoCase(std::wstring& text, std::wstring_view from, std::wstring_view to);

// ASCII letters folded; every other character, byte text included, kept, so
// that indices stay those of the original.
std::wstring AsciiUpper(std::wstring_view text);
std::wstring AsciiLower(std::wstring_view text);
wchar_t AsciiLowerChar(wchar_t c);

} // namespace sl
