// The readers of the simple line-based subtitle formats, one per file of
// this folder, and the markup converters they are built from.
//
// Every reader has the shape the format table calls: it reads the file from
// its current position with ReadLine, adds cues to the document with AddCue
// and answers whether the file is in its format. Cues get the file's
// is-Unicode flag, the style kDefaultStyleName (the frame-numbered format:
// the style its definition lines name), empty name and effect, layer 0,
// read order -1 and zero margins.
//
// Common rules: lines are trimmed; empty lines are skipped; a line that is
// only the beginning of a time pattern cut off before its first number is
// skipped too; any other line that fits no shape of the reader makes it
// return false at once (the cues added so far stay, and the format table
// takes that as a broken file). At the end of the file a reader answers
// whether the document holds at least one cue (the SAMI reader: true).
//
// Times are computed in 64 bits and clamped to 0..INT32_MAX, in
// milliseconds; the frame-numbered format keeps frame numbers.
//
// Exceptions: out-of-memory from the document passes through; nothing else
// leaves these functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sl {

class CSubtitleDocument;
class CSubtitleTextFile;
struct StyleRecord;

// --- Readers ---------------------------------------------------------------

// SubRip: a counter line, "h:m:s,ms --> h:m:s,ms" (any single separator
// character between the fields; the millisecond field is taken as written,
// so ",5" is 5 ms), then text lines up to the next counter or time line that
// follows a blank line. <i> <b> <u> and their closing tags become override
// tags. Milliseconds. The beginning of a time line (a number and a
// separator at least) as the file's last line ends the file with the cues
// before it when there are any (a file cut off inside its last time line).
bool ReadNumberedBlockFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// "{h:mm:ss}{h:mm:ss}text" lines, '|' as line break. Milliseconds.
bool ReadBracedTimeFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// SubViewer 2: "[KEY]value" header lines ([FONT], [COLF] "&HBBGGRR",
// [SIZE], [STYLE] with the words no / bd / it / ud / st) whose settings hold
// for the cues after them, "h:mm:ss.cc,h:mm:ss.cc" time lines each followed
// by one text line, "[br]" as line break. Milliseconds.
bool ReadBracketHeaderFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// MicroDVD: "{start}{end}text" and "{start}{}text" (ends at the next cue,
// at most 60 frames later) lines with brace control codes, '|' as line
// break, "{NAME}{codes}" style definition lines. Frame numbers. charset is
// the charset of the control codes until a style definition sets another.
bool ReadFrameNumberFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// SAMI: a file with "<SAMI>" in it; each "<SYNC Start=ms>" ends the cue
// before it and starts the next; the HEAD and comments are skipped. Always
// true once the marker was found, even without a cue; false without it.
// Milliseconds.
bool ReadSyncTagFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// TMPlayer: "h:m:s:text" lines, '|' as line break; each cue lasts 1 s plus
// 50 ms per character. Milliseconds.
bool ReadColonTimeFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// MPL2: "[start][end]text" lines in tenths of a second, '|' as line break,
// a line beginning with '/' in italics. Milliseconds.
bool ReadBracketTimeFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// --- Markup converters -----------------------------------------------------

// MicroDVD: the style that the codes of a style definition line describe
// ({c:$BBGGRR} colour, {f:face}, {s:size}, {h:charset}, {y:biu s} style
// letters, {p:0} top or other bottom placement), starting from the record
// defaults. Code letters may be either case; other text is ignored.
StyleRecord ParseFrameFormatStyleCodes(std::wstring_view text);

// MicroDVD: cue text to override-tag text. '|' (searched as
// FindCharOutsideOverrides does, with charset for byte text) becomes "\N";
// codes become override blocks ({c:$BBGGRR} -> {\c&HBBGGRR&}, {f:x} ->
// {\fnx}, {s:n} -> {\fsn}, {h:n} -> {\fen}, {y:bi} -> {\b1\i1},
// {p:x,y} -> {\pos(x,y)}); a code with a lower-case letter holds for its
// line only and is reset at the line's end. Any other brace block, and a
// code whose value does not read, is kept whole; a '{' without '}' is text.
std::wstring ConvertFrameFormatCodes(std::wstring_view text, bool isUnicode, int charset);

// SAMI: the markup of one cue to override-tag text: <br> and <br/> -> "\N"
// (blanks beside it dropped), <i> </i> -> italic tags, the entities &nbsp;
// (a plain space) &quot; &amp;, <font color=...> -> a colour override (a CSS
// colour name or hexadecimal; explicit 0 is black, an unreadable value
// white) and </font> -> its reset; every other tag is removed. A '<' without
// '>' and everything after it stay text.
std::wstring ConvertSyncMarkup(std::wstring_view text);

// MPL2: the text split at '|' into trimmed lines, a line beginning with '/'
// set in italics ({\i1}...{\i0}), joined with line feeds.
std::wstring ConvertBarSeparatedLines(std::wstring_view text);

} // namespace sl
