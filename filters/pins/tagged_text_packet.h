// Tagged text packets: the samples of OGM-style text streams that carry
// cues and whole subtitle files in tagged blocks after a four-byte marker
// ("GAB1" blocks with 16-bit lengths, "GAB2" blocks with 32-bit lengths, as
// AVI and OGM muxers write them). Parsing is pure: it turns the bytes into a
// list of items that the input pin applies to each of its documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sl {

inline constexpr char kShortBlockMarker[4] = {'G', 'A', 'B', '1'};
inline constexpr char kLongBlockMarker[4] = {'G', 'A', 'B', '2'};
// The marker is followed by its terminating zero, which is not looked at.
inline constexpr size_t kTaggedBlocksOffset = 5;

struct TaggedTextItem {
    enum class Kind { kName, kCue, kFile };
    Kind kind = Kind::kName;
    // kName: the document name; kCue: the cue text (with isUnicode false each
    // character holds one byte of the packet).
    std::wstring text;
    bool isUnicode = false;
    int32_t startMs = 0; // kCue, absolute milliseconds
    int32_t endMs = 0;
    // kFile: a complete subtitle file inside the parsed sample.
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
};

// True when the sample starts with one of the two markers.
bool IsTaggedTextPacket(const uint8_t* data, size_t size);

// The items of a tagged packet in packet order (none when data is no tagged
// packet). A block whose header or payload would reach past the end ends the
// packet; a cue block too short for its two times, or whose end lies before
// its start, is skipped; texts end at their terminator or their block's end.
std::vector<TaggedTextItem> ParseTaggedTextPacket(const uint8_t* data, size_t size);

} // namespace sl
