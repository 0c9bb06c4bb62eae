/*
 * Decides whether a block of bytes has the structure of a font, working from the outside in.
 * IsPlausibleFontFile reads the first four bytes and takes the block as one font at offset 0 or as
 * a collection whose header lists font offsets. IsPlausibleOffsetTable then checks one font's
 * version, directory and tables. Each range is compared with size before its bytes are read, so
 * the checks can't be reordered freely, and the first failure refuses the whole block.
 */
#include "subtitles/scripts/font_file_check.h"

namespace sl {

namespace {

constexpr size_t kOffsetTableBytes = 12; // version, table count, three search fields
constexpr size_t kTableRecordBytes = 16; // tag, checksum, offset, length
constexpr size_t kCollectionHeaderBytes = 12; // tag, version, font count

constexpr uint32_t Tag(char a, char b, char c, char d)
{
    // The cast to uint8_t comes first because char may be signed, and a negative one would spread
    // ones over the higher bytes.
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

uint32_t ReadBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t ReadBig16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

bool IsFontVersion(uint32_t version)
{
    return version == 0x00010000u || version == Tag('O', 'T', 'T', 'O') || version == Tag('t', 'r', 'u', 'e') ||
           version == Tag('t', 'y', 'p', '1');
}

// The sfnt checksum of a table: the sum of its big-endian 32-bit words, the
// last one padded with zeros. The 'head' table's own checksum is taken
// with its checkSumAdjustment field (bytes 8 to 11) as zero.
uint32_t TableChecksum(const uint8_t* table, uint32_t length, bool isHead)
{
    uint32_t sum = 0;
    for (uint32_t at = 0; at < length; at += 4) {
        uint8_t word[4] = {};
        // A table of 6 bytes gives two words, the second made of bytes 4 and 5 and two zeros.
        for (uint32_t i = 0; i < 4 && at + i < length; ++i)
            word[i] = (isHead && at == 8) ? 0 : table[at + i];
        sum += ReadBig32(word);
    }
    return sum;
}

bool IsPrintableTag(uint32_t tag)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint32_t c = (tag >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The font whose offset table begins at offset.
bool IsPlausibleOffsetTable(const uint8_t* bytes, size_t size, uint64_t offset)
{
    // The first comparison keeps size - offset from wrapping around in the second.
    if (offset > size || size - offset < kOffsetTableBytes)
        return false;
    const uint8_t* table = bytes + offset;
    if (!IsFontVersion(ReadBig32(table)))
        return false;
    const uint32_t count = ReadBig16(table + 4);
    if (count == 0 || count > kMaxFontTables)
        return false;
    const uint64_t directoryEnd = offset + kOffsetTableBytes + uint64_t(count) * kTableRecordBytes;
    if (directoryEnd > size)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = table + kOffsetTableBytes + size_t(i) * kTableRecordBytes;
        const uint32_t tag = ReadBig32(record);
        const uint64_t tableOffset = ReadBig32(record + 8);
        const uint64_t tableLength = ReadBig32(record + 12);
        // Both values are 32-bit numbers held in 64 bits, so their sum can't wrap. This has to
        // pass before TableChecksum reads the table.
        if (!IsPrintableTag(tag) || tableOffset + tableLength > size)
            return false;
        // Table offsets count from the start of the block, not from this font's offset table, so
        // fonts of a collection may point at the same table.
        if (TableChecksum(bytes + tableOffset, static_cast<uint32_t>(tableLength), tag == Tag('h', 'e', 'a', 'd')) !=
            ReadBig32(record + 4))
            return false;
    }
    return true;
}

} // namespace

bool IsPlausibleFontFile(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 4)
        return false;
    if (ReadBig32(bytes) != Tag('t', 't', 'c', 'f'))
        return IsPlausibleOffsetTable(bytes, size, 0);
    if (size < kCollectionHeaderBytes)
        return false;
    const uint32_t fonts = ReadBig32(bytes + 8);
    // The subtraction relies on the header size check above. Three fonts need 12 more bytes after
    // the header.
    if (fonts == 0 || fonts > kMaxCollectionFonts || size - kCollectionHeaderBytes < uint64_t(fonts) * 4)
        return false;
    for (uint32_t i = 0; i < fonts; ++i)
        if (!IsPlausibleOffsetTable(bytes, size, ReadBig32(bytes + kCollectionHeaderBytes + size_t(i) * 4)))
            return false;
    return true;
}

} // namespace sl
