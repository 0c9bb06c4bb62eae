// Decoding of byte text with GDI charsets, brace-aware searching and
// stripping of override blocks, markup escapes, and the string-list helpers
// of the line-based readers.
//
// "Byte text" is cue text read from a file without a byte-order mark: a
// std::wstring whose every character holds one byte (0..255) of the file.
// It is decoded only when the renderer asks for it, with the charset of the
// cue's style; a charset tag "\fe<digits>" inside an override block
// ("{...}") switches the charset of the text that follows it.
//
// A '{' without a matching '}' opens no block anywhere in these helpers: the
// rest of the text stays text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace sl {

// The override tag that switches the charset of the following text.
inline constexpr wchar_t kCharsetTag[] = L"\\fe";

// The ANSI code page of a GDI charset (TranslateCharsetInfo), or 0 (CP_ACP,
// the system's ANSI code page) when the charset is unknown. 128 -> 932,
// 129 -> 949, 134 -> 936, 136 -> 950, 0 -> 1252, 1 (DEFAULT_CHARSET) -> 0.
UINT CodePageFromCharset(int charset);

// Index of the first ch at or after start, or -1.
// Unicode text: a plain search. Byte text: walks from the beginning with the
// code page of charset so that the trail byte of a double-byte character is
// never taken for ch (a Shift-JIS trail byte 0x5C is not a backslash);
// inside override blocks a charset tag with digits switches the code page
// for the rest of the walk, and without digits switches back to charset's.
// ch is found inside blocks too.
int FindCharOutsideOverrides(std::wstring_view text, wchar_t ch, int start, bool isUnicode, int charset);

// Every index at which FindCharOutsideOverrides would find ch, in order, in
// one walk over the text.
std::vector<size_t> FindAllOutsideOverrides(std::wstring_view text, wchar_t ch, bool isUnicode, int charset);

// A value from a file made safe to paste into an override block: every '{',
// '}' and '\' removed, so that it cannot close the block it is in or start
// tags of its own.
std::wstring StripOverrideSyntax(std::wstring_view value);

// Decodes byte text with charset's code page: a lead byte and the byte after
// it become one character, other bytes one each. A lead byte that ends the
// text, or a byte that does not convert, keeps its raw value. Characters
// above 0xFF are already decoded and pass through.
std::wstring ReDecodeWithCharset(std::wstring_view byteText, int charset);

// Decodes byte text run by run: text outside override blocks with the
// current charset (which a charset tag in a block changes for what follows;
// the tag without digits goes back to charset), the blocks themselves with
// charset (override tags are ASCII). Charset digits are clamped to 0..255.
std::wstring ReDecodeOverrideSegments(std::wstring_view byteText, int charset);

// Plain text of a cue: "\N" and "\n" become line feeds, every "{...}" block
// is removed, then "\h" becomes a blank and blanks next to a line feed are
// dropped (" \n" -> "\n", "\n " -> "\n"). For byte text (isUnicode false)
// braces and backslashes that are trail bytes of charset's code page are
// left alone.
std::wstring StripOverrideBlocks(std::wstring_view text, bool isUnicode, int charset);

// SubRip-style markup to override blocks: <i> </i> <b> </b> <u> </u> become
// {\i1} {\i0} {\b1} {\b0} {\u1} {\u0} (exact, lower case).
std::wstring ReplaceTextEscapes(std::wstring_view text);

// Empties parts, splits text at every separator (limit > 0: at most
// limit - 1 splits, the rest is the last part; 0: no limit), trims each part
// of white space and appends it. Returns the first part. An empty text gives
// one empty part.
std::wstring SplitAtChar(std::wstring_view text, wchar_t separator, int limit, std::vector<std::wstring>& parts);

// The parts joined with a line feed between them.
std::wstring JoinWithNewlines(const std::vector<std::wstring>& parts);

} // namespace sl
