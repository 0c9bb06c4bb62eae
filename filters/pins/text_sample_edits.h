// What one text sample does to a styled-text document: cues to add, a new
// document name, or a whole subtitle file to load. A sample is parsed once
// into this list, which is then applied to each of the pin's documents.
#pragma once

#include "filters/pins/subtitle_media_types.h"
#include "subtitles/subtitle_document.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sl {

// The style that the pin's cues without a script line of their own use.
inline constexpr wchar_t kSampleCueStyle[] = L"Default";

struct TextSampleEdit {
    enum class Kind { kCue, kName, kFile };
    Kind kind = Kind::kCue;
    CueRecord cue;     // kCue; start and end in milliseconds
    std::wstring name; // kName
    // kFile: a complete subtitle file inside the sample being parsed.
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
};

// The sample's times, already offset by the segment start; untimed samples
// add no cue of their own (tagged packets carry their times inside).
struct TextSampleTimes {
    bool timed = false;
    int64_t startRt = 0;
    int64_t stopRt = 0;
};

// The edits of size bytes at data of a sample of kind (a styled-text kind).
// Malformed samples give no edits.
std::vector<TextSampleEdit> ParseTextSample(SubtitleSampleKind kind, const uint8_t* data, size_t size,
                                            const TextSampleTimes& times);

// Applies edits to document (whose owner lock the caller holds); a file is
// loaded under the document's current name. True when a cue was added or a
// file loaded.
bool ApplyTextSampleEdits(CSubtitleDocument& document, const std::vector<TextSampleEdit>& edits);

// A script line of a script-line sample ("ReadOrder, Layer, Style, Name,
// MarginL, MarginR, MarginV, Effect, Text", or with MarginT and MarginB in
// place of MarginV when fieldCount is 10) into cue; its times are not set.
// False unless the line has exactly fieldCount parts and a text.
bool ParseScriptLineFields(std::wstring_view line, int fieldCount, CueRecord& cue);

} // namespace sl
