// The DVD subtitle pack file (.sub): 2048-byte MPEG-2 program-stream packs,
// each holding one PES packet of private stream 1 whose first payload byte
// names the sub-picture substream (0x20 + language slot). A sub-picture
// unit spans one or more packs of its substream.
#include "common/handle_file.h"
#include "render/dvd/dvd_subtitle_file.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

constexpr uint32_t kPackBytes = 2048;
constexpr uint8_t kPackStartCode[4] = {0x00, 0x00, 0x01, 0xBA};
constexpr uint8_t kPrivateStream1[4] = {0x00, 0x00, 0x01, 0xBD};
// ISO/IEC 13818-1 clause 2.5.3.3: an MPEG-2 pack header is 14 bytes plus
// the stuffing length in the low 3 bits of its last byte.
constexpr uint32_t kPackHeaderBytes = 14;
constexpr uint8_t kSubPictureStreamBase = 0x20;
// Packs looked at for one unit: the other languages' packs lie in between,
// but a unit never spreads over more than this.
constexpr int kMaxPacksPerUnit = 4096;

// The sub-picture payload of one pack: [begin, end) of the bytes after the
// substream byte, and the substream. False for anything that is not a pack
// holding a private-stream-1 PES packet.
struct PackPayload {
    uint32_t begin;
    uint32_t end;
    uint8_t substream;
    bool hasPts;
};

bool ReadPackPayload(const uint8_t* pack, uint32_t size, PackPayload& out)
{
    if (size < kPackHeaderBytes || std::memcmp(pack, kPackStartCode, 4) != 0)
        return false;
    const uint32_t pes = kPackHeaderBytes + (pack[13] & 7);
    if (pes + 9 > size || std::memcmp(pack + pes, kPrivateStream1, 4) != 0)
        return false;
    const uint32_t pesLength = uint32_t(pack[pes + 4]) << 8 | pack[pes + 5];
    const uint32_t headerLength = pack[pes + 8];
    const uint32_t substreamAt = pes + 9 + headerLength;
    // The packet's own length bounds the payload, not the pack's size: a
    // short packet is followed by padding.
    const uint32_t end = std::min(size, pes + 6 + pesLength);
    if (substreamAt >= end)
        return false;
    out.hasPts = (pack[pes + 7] & 0x80) != 0 && headerLength >= 5 && (pack[pes + 9] >> 4 == 2 || pack[pes + 9] >> 4 == 3);
    out.substream = pack[substreamAt];
    out.begin = substreamAt + 1;
    out.end = end;
    return true;
}

} // namespace

bool CDvdSubtitleFile::LoadPackFile(const std::wstring& path)
{
    CHandleFile file;
    if (!file.Open(path.c_str(), FileOpenRead | FileOpenShareAll))
        return false;
    m_packData.SetLength(0);
    m_packData.Seek(0, kSeekBegin);
    uint8_t pack[kPackBytes];
    uint32_t read;
    while ((read = file.Read(pack, kPackBytes)) > 0) {
        if (read < 4 || std::memcmp(pack, kPackStartCode, 4) != 0)
            break;
        if (m_packData.Write(pack, read) != read)
            return false; // the pack data cannot grow: out of memory
        if (read < kPackBytes)
            break;
    }
    // A file of no packs has nothing to show.
    return m_packData.GetLength() > 0;
}

std::unique_ptr<uint8_t[]> CDvdSubtitleFile::ReadPacket(int index, int slot, int32_t* size, int32_t* controlOffset)
{
    if (slot < 0 || slot >= kSlotCount)
        slot = m_currentSlot;
    if (slot < 0 || slot >= kSlotCount || index < 0 || index >= static_cast<int>(m_slots[slot].entries.size()))
        return nullptr;
    const int64_t position = m_slots[slot].entries[static_cast<size_t>(index)].filePosition;
    if (position < 0 || m_packData.Seek(position, kSeekBegin) != position)
        return nullptr;
    const uint8_t substream = static_cast<uint8_t>(kSubPictureStreamBase | slot);
    uint8_t pack[kPackBytes];
    uint32_t read = m_packData.Read(pack, kPackBytes);
    PackPayload payload = {};
    if (!ReadPackPayload(pack, read, payload) || !payload.hasPts || payload.substream != substream ||
        payload.end - payload.begin < 4)
        return nullptr;
    const uint8_t* first = pack + payload.begin;
    const int32_t unitSize = first[0] << 8 | first[1];
    const int32_t control = first[2] << 8 | first[3];
    if (unitSize < 4)
        return nullptr;
    std::unique_ptr<uint8_t[]> unit(new uint8_t[static_cast<size_t>(unitSize)]);
    int32_t gathered = 0;
    for (int packs = 0; packs < kMaxPacksPerUnit; ++packs) {
        if (packs > 0) {
            read = m_packData.Read(pack, kPackBytes);
            if (read == 0)
                break;
            if (!ReadPackPayload(pack, read, payload) || payload.substream != substream)
                continue;
        }
        const int32_t n = std::min<int32_t>(static_cast<int32_t>(payload.end - payload.begin), unitSize - gathered);
        std::memcpy(unit.get() + gathered, pack + payload.begin, static_cast<size_t>(n));
        gathered += n;
        if (gathered == unitSize)
            break;
    }
    if (gathered != unitSize)
        return nullptr;
    if (size)
        *size = unitSize;
    if (controlOffset)
        *controlOffset = control;
    return unit;
}

} // namespace sl
