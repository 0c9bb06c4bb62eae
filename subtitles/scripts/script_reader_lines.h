// The pieces the two script readers (script_reader.h) are built from: line
// and key handling, play resolution, times, and the parsers of style and
// event lines. Shared by the readers and their tests; nothing else needs it.
//
// The line parsers take the text after the key separator and consume it
// with the field functions of style_record.h; a field that is missing or
// does not scan throws CFieldError, which the readers turn into false.
#pragma once

#include "subtitles/style_record.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sl {

class CSubtitleDocument;
class CSubtitleTextFile;

// Script versions: 3 before any marker; 4 for SubStation Alpha v4.00, 5 for
// v4.00+, 6 for v4.00++.
inline constexpr int kScriptVersionUnknown = 3;
inline constexpr int kScriptVersion4 = 4;
inline constexpr int kScriptVersion5 = 5;
inline constexpr int kScriptVersion6 = 6;

// One line of a script file, split at its key separator.
struct ScriptLine {
    std::wstring key;  // lower case (ASCII), trimmed
    std::wstring rest; // what follows the separator; the whole line when there is none
};

// Trims line in place. False for a line the readers skip (empty, or a
// comment beginning with ';').
bool PrepareScriptLine(std::wstring& line);
// Splits a prepared (non-empty) line at separator into parts: the line's
// own text becomes the rest (line is left empty), the key is copied into
// parts' key buffer, so a reader that keeps parts across lines does not
// allocate for keys.
void SplitScriptLine(std::wstring& line, wchar_t separator, ScriptLine& parts);
// The next line a reader handles, prepared: pendingLine first when a font
// section handed one back (it is then emptied), else the file's next line
// that PrepareScriptLine keeps. False at the end of the file.
bool NextScriptLine(CSubtitleTextFile& file, std::wstring& pendingLine, std::wstring& line);

// Apply a play width or height read from a file (see script_reader.h):
// false, nothing changed, for a value outside 1..kMaxPlayResolution.
bool ApplyPlayWidth(CSubtitleDocument& document, int32_t width);
bool ApplyPlayHeight(CSubtitleDocument& document, int32_t height);
// The play width or height field of a header line, taken from fields and
// applied as above. A field that is empty or does not read changes
// nothing: the value counts as absent.
void TakePlayWidthField(CSubtitleDocument& document, std::wstring& fields);
void TakePlayHeightField(CSubtitleDocument& document, std::wstring& fields);

// Script times to milliseconds in 64 bits, clamped to 0..INT32_MAX.
// Sectioned script: ((h * 60 + m) * 60 + s) * 1000 + centiseconds * 10.
int32_t ScriptTimeFromCentiseconds(int64_t hours, int64_t minutes, int64_t seconds, int64_t centiseconds);
// Key=value script: the fraction counts as milliseconds (".5" is 5 ms).
int32_t ScriptTimeFromMilliseconds(int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds);
// A time field "H:MM:SS.F" up to the next ',', taken from fields and turned
// into milliseconds by toMilliseconds (one of the two above).
using ScriptTimeFn = int32_t (*)(int64_t hours, int64_t minutes, int64_t seconds, int64_t fraction);
int32_t TakeScriptTime(std::wstring& fields, ScriptTimeFn toMilliseconds);
int32_t TakeScriptTime(std::wstring_view& fields, ScriptTimeFn toMilliseconds);

// name without its leading '*' characters.
std::wstring StripLeadingStars(std::wstring name);
// Leading '*' removed; a name equal to the default style name apart from
// letter case becomes the default style name itself.
std::wstring NormalizeEventStyleName(std::wstring name);

// A parsed event line, ready for AddCue.
struct ScriptEvent {
    int32_t layer = 0;
    int32_t start = 0; // milliseconds
    int32_t end = 0;
    std::wstring style;
    std::wstring name;
    std::wstring effect;
    std::wstring text;
    RECT margins = {}; // left, top, right, bottom
};

// Adds event to document as a cue (read order -1), with the file's
// is-Unicode flag.
void AddScriptEventCue(CSubtitleDocument& document, ScriptEvent event, bool isUnicode);

// Style fields both scripts read the same way: bold 0 / other as these
// weights, and the border style that draws an opaque box.
inline constexpr int32_t kScriptWeightBold = 700;
inline constexpr int32_t kScriptWeightNormal = 400;
inline constexpr int32_t kScriptBorderStyleOpaqueBox = 3;

// What both scripts do to a style once its fields are read: negative
// scales, spacing, border width and shadow depth become 0, and the border
// style becomes the record's (1 for the opaque box, else 0 for an outline).
void FinishScriptStyle(StyleRecord& style);

// A style line of the sectioned script with style version version; name
// receives the style's name (leading '*' removed).
std::unique_ptr<StyleRecord> ParseSectionedStyleLine(std::wstring fields, int version, std::wstring& name);
// An event line of the sectioned script with event version version.
ScriptEvent ParseSectionedEventLine(std::wstring fields, int version);

// The key=value script's style name joint: a style "line A" of group "B" is
// named "B.A" (second field, joint, first field).
inline constexpr wchar_t kKeyValueStyleJoint[] = L".";
// The first field of the key=value script's event lines that are shown.
inline constexpr wchar_t kKeyValueDialogueField[] = L"Dialogue";
// The effect text of the key=value script's cues: the format has none of
// the sectioned script's effects, so its cues carry none.
inline constexpr wchar_t kKeyValueEffect[] = L"";

std::unique_ptr<StyleRecord> ParseKeyValueStyleLine(std::wstring fields, std::wstring& name);
// False (the line is ignored) when the first field is not the dialogue field.
bool ParseKeyValueEventLine(std::wstring fields, ScriptEvent& event);

} // namespace sl
