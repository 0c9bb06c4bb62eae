// The format reader of the RealText-like timed-text markup (see
// subtitles/markup_parser.h for the markup itself). One row of the format
// table: a SubtitleFormatReaderFn.
#pragma once

#include "common/subtitle_text_file.h"
#include "subtitles/subtitle_document.h"

namespace sl {

// Reads file from its current position to its end: every line is trimmed
// and the non-empty ones are joined with a blank between them, the result is
// parsed as markup, and every entry becomes one cue in (start, end) order:
// text through ReplaceTextEscapes (so <b> <i> become override tags), the
// file's IsUnicode flag, times in milliseconds, style kDefaultStyleName,
// empty name and effect, layer 0, read order -1, margins 0.
// Returns true exactly when the document holds at least one cue afterwards.
// Markup that cannot be parsed returns false before any cue is added, so
// the format table goes on to its next row.
// charset is not used: cue text keeps the file's bytes (or characters) and
// is decoded with the style's charset when it is drawn.
// Throws only what the document throws (CHResultError(E_OUTOFMEMORY)).
bool ReadTagMarkupFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset);

} // namespace sl
