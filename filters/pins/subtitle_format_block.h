// The format block of the subtitle major type (the public SUBTITLEINFO
// record: header offset, language code, track name, then the codec header),
// read with every length checked: a short, unterminated or lying block gives
// false, never a read past its end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sl {

// SUBTITLEINFO: uint32 header offset, CHAR language[4], WCHAR name[256].
inline constexpr size_t kSubtitleInfoLanguageOffset = 4;
inline constexpr size_t kSubtitleInfoNameOffset = 8;
inline constexpr size_t kSubtitleInfoNameUnits = 256;

struct SubtitleFormatInfo {
    std::string languageCode; // up to 3 characters, as sent
    std::wstring trackName;   // at most kSubtitleInfoNameUnits - 1 units
    // The codec header, pointing into the parsed block (valid while it
    // lives); null and 0 when the block has none.
    const uint8_t* header = nullptr;
    size_t headerSize = 0;
};

// Reads block (size bytes; may be null when size is 0). False when the block
// is missing, shorter than the offset and language fields, or its language
// is not terminated within its 4 bytes. The track name ends at its
// terminator, at 256 units or at the block's end, whichever comes first.
// The codec header lies from the header offset to the end, and only when
// the offset is above 0 and below the size.
bool ParseSubtitleFormatBlock(const uint8_t* block, size_t size, SubtitleFormatInfo& out);

// The display name of a stream: the language's English name ("Unknown"
// without one), then " (" track name ")" when the track has a name.
std::wstring MakeSubtitleStreamName(const SubtitleFormatInfo& info);

} // namespace sl
