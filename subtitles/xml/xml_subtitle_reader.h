// The XML timed-text reader of the format table: the Universal Subtitle
// Format (USF), an XML document
//
//   <USFSubtitles version="1.0">
//     <metadata> title, author (name, email, url), language, languageext,
//                date, comment </metadata>
//     <styles> <style name="..."> <fontstyle .../> <position .../> </style> </styles>
//     <effects> <effect name="..."> ... </effect> </effects>
//     <subtitles>
//       <subtitle start="00:00:01.500" stop="..." (or duration="...")>
//         <text style="..."> text, <b> <i> <u> <font ...> <br/> </text>
//         <karaoke style="..."> text with <k t="ms"/> </karaoke>
//       </subtitle>
//     </subtitles>
//   </USFSubtitles>
//
// read with the system's MSXML DOM (msxml 6.0, else 3.0, else the
// version-independent class) into styles and cues of a CSubtitleDocument.
// The element, attribute and keyword names are listed in
// xml_subtitle_reader_document.h.
//
// Safety: the parser never resolves external entities or DTDs and never
// validates; the document type declaration is blanked out before parsing
// (its entities are never expanded); element nesting is capped; values from
// attributes that go into override text lose '{', '}' and '\'.
#pragma once

#include <cstdint>
#include <string_view>

namespace sl {

class CSubtitleDocument;
class CSubtitleTextFile;

// The text a line of the file must contain (compared without regard to
// letter case) before the XML is loaded: the name of the top element.
inline constexpr wchar_t kXmlCaptionMarker[] = L"USFSubtitles";

// The reader's row of the format table. Reads lines from the file's current
// position until one contains kXmlCaptionMarker (false when the file ends
// first); then rereads the whole file as bytes, from its start, through the
// same file object (Seek and Read, not the path, so temporary copies and
// names with '#' or '%' work), parses them and fills document: styles,
// cues (times in milliseconds, is-Unicode true, read order -1), play
// resolution 640 x 480, border scaling on, wrap mode 1 (2 when the default
// style says wrap="no"), encoding 1 and the metadata language's text as the
// name (the loader replaces both). Returns true when the file loads and
// parses as this format, even without a cue. charset is not used (styles
// get charset 1).
//
// COM: initialises COM on the calling thread when it has not been (and
// undoes that before returning); a thread already in either apartment kind
// works as it is. Out-of-memory from the document passes through; nothing
// else leaves the function.
bool ReadXmlCaptionFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// Clock time in milliseconds, or -1 when it does not read. The text splits
// at ':' and '.' into at most four parts, weighted from the right 1 ms,
// 1 s, 1 min and 1 h; a last part that follows a '.' is a decimal fraction
// of the second cut or padded to three digits ("00:00:01.5" is 1500,
// "00:00:01:500" is 1500, "2000" is 2000 ms). Each part needs leading
// decimal digits (white space before them is skipped). Computed in 64 bits,
// clamped to INT32_MAX.
int32_t ParseXmlClockTime(std::wstring_view text);

// A colour as 0xAABBGGRR, white space around it ignored: "#AARRGGBB" or
// "#RRGGBB" (leading '#' skipped, hex digits saturate at 0xFFFFFFFF,
// non-hex gives 0), else a colour name of g_namedColorTable in any letter
// case (unknown: 0). The top byte (alpha, 0 opaque) passes through; red and
// blue swap places.
uint32_t ParseXmlColor(std::wstring_view text);

// TopLeft, TopCenter, TopRight, MiddleLeft, MiddleCenter, MiddleRight,
// BottomLeft, BottomCenter, BottomRight (any letter case) to the keypad
// alignments 7, 8, 9, 4, 5, 6, 1, 2, 3; anything else gives 2.
int32_t ParseXmlAlignment(std::wstring_view text);

// A length in pixels: empty gives 0; otherwise the leading integer (sign
// allowed, saturated to 32 bits), and with a '%' anywhere in the text that
// value * reference / 100 (computed in 64 bits, clamped to 32).
int32_t ParseXmlLength(std::wstring_view text, int32_t reference);

} // namespace sl
