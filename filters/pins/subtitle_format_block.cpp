/*
 * Turns the raw bytes of a subtitle format block into language code, track name and codec header,
 * and builds a display name from the first two. The strings are copied, but the header stays a
 * pointer into the caller's block.
 */
#include "filters/pins/subtitle_format_block.h"

#include "common/language_table.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// Assembled byte by byte, so p needs no alignment: 08 02 00 00 gives 520.
uint32_t ReadUint32Le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

bool ParseSubtitleFormatBlock(const uint8_t* block, size_t size, SubtitleFormatInfo& out)
{
    // Reset first, so a refused block leaves no values of an earlier one.
    out = SubtitleFormatInfo{};
    if (!block || size < kSubtitleInfoNameOffset)
        return false;
    const char* language = reinterpret_cast<const char*>(block + kSubtitleInfoLanguageOffset);
    const void* terminator = std::memchr(language, 0, kSubtitleInfoNameOffset - kSubtitleInfoLanguageOffset);
    if (!terminator)
        return false;
    out.languageCode.assign(language, static_cast<const char*>(terminator));

    const size_t nameBytes = size - kSubtitleInfoNameOffset;
    // A 20-byte block has 12 name bytes, so at most 6 units are read; a full 512-byte field is cut
    // at 255. An odd last byte is ignored.
    const size_t maxUnits = std::min(nameBytes / 2, kSubtitleInfoNameUnits - 1);
    for (size_t i = 0; i < maxUnits; ++i) {
        const uint8_t* p = block + kSubtitleInfoNameOffset + i * 2;
        const wchar_t c = static_cast<wchar_t>(p[0] | p[1] << 8);
        if (c == 0)
            break;
        out.trackName.push_back(c);
    }

    const uint32_t headerOffset = ReadUint32Le(block);
    if (headerOffset > 0 && headerOffset < size) {
        // Offset 520 in a 600-byte block gives an 80-byte header.
        out.header = block + headerOffset;
        out.headerSize = size - headerOffset;
    }
    return true;
}

std::wstring MakeSubtitleStreamName(const SubtitleFormatInfo& info)
{
    // GetLanguageName answers "Unknown" itself for a code it does not know.
    std::wstring name = GetLanguageName(info.languageCode);
    if (name.empty())
        name = L"Unknown";
    if (!info.trackName.empty())
        name += L" (" + info.trackName + L")";
    return name;
}

} // namespace sl
