/*
 * Walks a tagged packet block by block and turns the blocks it knows into items, in packet order.
 * The marker decides once for the whole packet how wide the length fields are and which tags
 * count; each block then goes to the short or the long handler, which appends to the shared list
 * or leaves it alone. Names and cue texts are copied into the items, but a file item points into
 * the packet, whose bytes must outlive it.
 */
#include "filters/pins/tagged_text_packet.h"

#include "platform/wide_string.h"

#include <windows.h>

#include <cstring>
#include <string_view>

namespace sl {

namespace {

// Tag 2 is a name in both block forms; tags 0, 1 and 3 are acted on in short blocks and tag 4 in
// long ones.
enum ShortTag : uint16_t {
    kTagAnsiName = 0,
    kTagAnsiCue = 1,
    kTagUnicodeName = 2,
    kTagUnicodeCue = 3,
    kTagSubtitleFile = 4, // long blocks only
};

// Two int32 times precede the text of a cue block.
constexpr size_t kCueTimesBytes = 8;

uint16_t ReadUint16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t ReadUint32Le(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string_view BoundedBytes(const uint8_t* p, size_t size)
{
    const void* zero = std::memchr(p, 0, size);
    const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : size;
    return {reinterpret_cast<const char*>(p), length};
}

// UTF-16 little-endian up to its terminator; an odd last byte is not read.
std::wstring BoundedUtf16(const uint8_t* p, size_t size)
{
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const wchar_t c = static_cast<wchar_t>(ReadUint16Le(p + i));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

// Each byte becomes one character: the document decodes it with the style's
// charset when it renders.
std::wstring BytesAsCharacters(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size());
    // Without the step through unsigned char, a byte such as 0xE9 would become 0xFFE9 where char
    // is signed.
    for (char c : bytes)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return text;
}

bool AddCueItem(const uint8_t* payload, size_t size, bool unicode, std::vector<TaggedTextItem>& items)
{
    if (size < kCueTimesBytes)
        return false;
    TaggedTextItem item;
    item.kind = TaggedTextItem::Kind::kCue;
    item.startMs = static_cast<int32_t>(ReadUint32Le(payload));
    item.endMs = static_cast<int32_t>(ReadUint32Le(payload + 4));
    // Equal times pass, so a cue of zero length is kept; negative times pass too.
    if (item.endMs < item.startMs)
        return false;
    const uint8_t* text = payload + kCueTimesBytes;
    const size_t textSize = size - kCueTimesBytes;
    item.isUnicode = unicode;
    item.text = unicode ? BoundedUtf16(text, textSize) : BytesAsCharacters(BoundedBytes(text, textSize));
    items.push_back(std::move(item));
    return true;
}

void AddNameItem(std::wstring name, std::vector<TaggedTextItem>& items)
{
    TaggedTextItem item;
    item.kind = TaggedTextItem::Kind::kName;
    item.text = std::move(name);
    items.push_back(std::move(item));
}

void AddShortBlock(uint16_t tag, const uint8_t* payload, size_t size, std::vector<TaggedTextItem>& items)
{
    switch (tag) {
    case kTagAnsiName: AddNameItem(CodePageToWide(BoundedBytes(payload, size), CP_ACP), items); break;
    case kTagAnsiCue: AddCueItem(payload, size, false, items); break;
    case kTagUnicodeName: AddNameItem(BoundedUtf16(payload, size), items); break;
    case kTagUnicodeCue: AddCueItem(payload, size, true, items); break;
    default: break;
    }
}

void AddLongBlock(uint16_t tag, const uint8_t* payload, size_t size, std::vector<TaggedTextItem>& items)
{
    if (tag == kTagUnicodeName) {
        AddNameItem(BoundedUtf16(payload, size), items);
    } else if (tag == kTagSubtitleFile) {
        TaggedTextItem item;
        item.kind = TaggedTextItem::Kind::kFile;
        item.file = payload;
        item.fileSize = size;
        items.push_back(std::move(item));
    }
}

} // namespace

bool IsTaggedTextPacket(const uint8_t* data, size_t size)
{
    return data && size >= sizeof(kShortBlockMarker) &&
           (std::memcmp(data, kShortBlockMarker, sizeof(kShortBlockMarker)) == 0 ||
            std::memcmp(data, kLongBlockMarker, sizeof(kLongBlockMarker)) == 0);
}

std::vector<TaggedTextItem> ParseTaggedTextPacket(const uint8_t* data, size_t size)
{
    std::vector<TaggedTextItem> items;
    if (!IsTaggedTextPacket(data, size))
        return items;
    const bool longBlocks = std::memcmp(data, kLongBlockMarker, sizeof(kLongBlockMarker)) == 0;
    const size_t headerBytes = longBlocks ? 6 : 4;
    // A packet of just the four marker bytes gets this far with pos 5 and size 4; the loop's first
    // test then keeps size - pos from wrapping.
    size_t pos = kTaggedBlocksOffset;
    // Every pass consumes at least the header, so the loop ends.
    while (pos <= size && size - pos >= headerBytes) {
        const uint8_t* header = data + pos;
        const uint16_t tag = ReadUint16Le(header);
        const size_t length = longBlocks ? ReadUint32Le(header + 2) : ReadUint16Le(header + 2);
        const size_t left = size - pos - headerBytes;
        // Comparing with the bytes left, instead of adding length to pos, cannot overflow on a
        // huge length. Items found before the broken block are kept.
        if (length > left)
            break;
        const uint8_t* payload = header + headerBytes;
        if (longBlocks)
            AddLongBlock(tag, payload, length, items);
        else
            AddShortBlock(tag, payload, length, items);
        // A short block with 12 payload bytes at offset 5 ends at 5 + 4 + 12 = 21, where the next
        // header starts; unknown tags and skipped cues are stepped over the same way.
        pos += headerBytes + length;
    }
    return items;
}

} // namespace sl
