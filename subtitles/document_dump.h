// A loaded document as JSON text, for the probe command (tools/subtitle_probe)
// and the golden-file tests: what a subtitle file turned into, field by
// field, in a form that diffs well.
//
// Shape (UTF-8, one style and one cue per line, styles sorted by name, cues
// in document order):
//   {
//     "formatId": 1, "format": "subrip", "timeUnit": "ms", "encoding": 1,
//     "name": "...", "playResX": 384, "playResY": 288,
//     "styles": [ {"name": ..., every StyleRecord field ...}, ... ],
//     "cues": [ {"start": ..., "end": ..., "style": ..., "layer": ...,
//                "margins": [l, t, r, b], "text": ...}, ... ]
//   }
// Times are the document's own (milliseconds, or frame numbers when
// timeUnit is "frames"). Cue text is the decoded text with its override
// blocks (GetCueText with keepOverrides). Colours are "0x00BBGGRR" strings,
// other numbers plain JSON numbers (doubles in their shortest exact form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sl {

class CSubtitleDocument;

// The document as JSON. Not const: decoding cue text may create the
// default style (see CSubtitleDocument::GetCueText).
std::string DumpDocumentJson(CSubtitleDocument& document);

// A short stable name of a SubtitleFormatId ("subrip", "microdvd", ...);
// "none" for 0 and "unknown" for anything else.
const char* GetSubtitleFormatName(int32_t formatId);

// text as the body of a JSON string (no quotes): UTF-8, with '"', '\' and
// control characters escaped; a lone surrogate becomes U+FFFD.
std::string EscapeJsonText(std::wstring_view text);

} // namespace sl
