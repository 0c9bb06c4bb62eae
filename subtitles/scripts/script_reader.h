// The format readers of the two script formats that carry their own styles:
//
// - the sectioned SubStation Alpha family, 'key: value' lines under
//   "[Script Info]", "[V4 Styles]" / "[V4+ Styles]" / "[V4++ Styles]",
//   "[Events]" and "[Fonts]" (SubStation Alpha v4.00, Advanced SubStation
//   Alpha v4.00+ and its v4.00++ extension);
// - the 'key=value' script (Xombie Sub: "version=", "screenhorizontal=",
//   "screenvertical=", "style=", "line=" and a "[Fonts]" section).
//
// Both have the shape of every format reader of the format table: they read
// lines from the file's current position to its end with ReadLine, add
// styles with AddStyle and cues with AddCue (times in milliseconds, the
// file's is-Unicode flag, read order -1), and return whether the file is in
// their format. charset is not used by these two (styles carry their own).
//
// Common line rules: lines are trimmed; empty lines and lines beginning with
// ';' are skipped; the key (the text before ':' or '=') is compared without
// regard to letter case; lines with other keys are ignored. The field order
// of the standard "Format:" lines is assumed and "Format:" lines are not
// read. A recognised line whose fields do not read ends the reader with
// false (a bad "WrapStyle" sets the wrap mode to 1); in the sectioned
// script, when that line is an event line, the file's last line, and a
// section header was seen, only the line is lost (a file cut short).
//
// Play resolution: "PlayResX"/"PlayResY" (key=value: "screenhorizontal"/
// "screenvertical") are accepted in 1..kMaxPlayResolution; other values,
// empty and unreadable ones included, are ignored. A width alone completes the height as width * 3 / 4 (1280 gives
// 1024), a height alone the width as height * 4 / 3 (1024 gives 1280),
// within the same range.
//
// Times are computed in 64 bits and clamped to 0..INT32_MAX milliseconds.
//
// Exceptions: out-of-memory from the document passes through (the loader
// handles it); nothing else leaves these functions.
#pragma once

#include <cstdint>

namespace sl {

class CSubtitleDocument;
class CSubtitleTextFile;

// The largest play width or height accepted, in pixels.
inline constexpr int32_t kMaxPlayResolution = 16384;

// The sectioned script. Returns true at the end of the file when one of its
// section headers ("[Script Info]", a style section or "[Events]") was seen,
// even when no cue was added. "[Fonts]" sections are decoded and installed
// (embedded_fonts.h); the section header that ends one is read as the next
// line. Also run over a loaded document's companion file to add its styles
// and settings.
bool ReadSectionedScriptFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

// The key=value script. Returns true at the end of the file when the
// document holds at least one cue.
bool ReadKeyValueScriptFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

} // namespace sl
