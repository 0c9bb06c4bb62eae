// The HDMV presentation-graphics segment parsers: palettes, objects (in
// fragments) and presentation compositions. Every length is checked before
// it is subtracted from.
#include "common/bitstream_reader.h"
#include "render/bitmap/hdmv_graphics_decoder.h"

#include <algorithm>

namespace sl {

namespace {

constexpr int32_t kPaletteHeaderBytes = 2;
constexpr int32_t kPaletteEntryBytes = 5;
// Object id, version, sequence flags; the first fragment adds the data
// length (3 bytes), width and height.
constexpr int32_t kObjectHeaderBytes = 4;
// The 4 common bytes, 3 of data length, 2 of width and 2 of height.
constexpr int32_t kFirstFragmentHeaderBytes = 11;
constexpr int32_t kObjectSizeBytes = 4; // width and height count in the data length
constexpr uint8_t kFirstInSequence = 0x80;
// Width 2, height 2, frame rate 1, number 2, state 1, update flag 1, palette id 1, object count 1.
constexpr int32_t kCompositionHeaderBytes = 11;
constexpr uint8_t kEpochStart = 0x80;
constexpr uint8_t kObjectCropped = 0x80;
constexpr uint8_t kObjectForced = 0x40;

} // namespace

// Updates the stored palette in place: entries the segment does not send keep their earlier values
// until an epoch start or a reset clears the store.
void CHdmvGraphicsDecoder::ParsePaletteSegment(const uint8_t* segment, int32_t length)
{
    if (length < kPaletteHeaderBytes)
        return;
    StoredPalette& palette = m_palettes[segment[0]];
    // The division drops an incomplete last entry: 14 bytes leave 12 after the header, which is
    // two entries and 2 ignored bytes.
    const int32_t count = (length - kPaletteHeaderBytes) / kPaletteEntryBytes;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = segment + kPaletteHeaderBytes + i * kPaletteEntryBytes;
        palette.entries[e[0]] = {e[0], e[1], e[2], e[3], e[4]};
        palette.defined.set(e[0]);
    }
}

// A first fragment replaces whatever is stored under the id; later ones append to it.
// FinishComposition uses the bytes that have arrived by then, whether or not the object is
// complete.
void CHdmvGraphicsDecoder::ParseObjectSegment(const uint8_t* segment, int32_t length)
{
    if (length < kObjectHeaderBytes)
        return;
    const uint16_t objectId = static_cast<uint16_t>(segment[0] << 8 | segment[1]);
    const uint8_t flags = segment[3];
    if (flags & kFirstInSequence) {
        if (length < kFirstFragmentHeaderBytes)
            return;
        const int32_t dataLength = segment[4] << 16 | segment[5] << 8 | segment[6];
        if (dataLength < kObjectSizeBytes)
            return;
        // A full store still accepts new data for an id it already holds.
        if (m_objects.size() >= kMaxStoredObjects && m_objects.find(objectId) == m_objects.end())
            return;
        StoredObject& object = m_objects[objectId];
        object.width = segment[7] << 8 | segment[8];
        object.height = segment[9] << 8 | segment[10];
        // An oversized object keeps its entry with size 0, so the older object of that id is gone
        // and DrawFrame skips the new one.
        if (object.width > CGlyphRasterizer::kMaxTargetSide || object.height > CGlyphRasterizer::kMaxTargetSide)
            object.width = object.height = 0;
        object.capacity = dataLength - kObjectSizeBytes;
        // An announced length of 1004 gives a capacity of 1000; a first segment of 511 bytes
        // brings 500 of them. Bytes beyond the capacity are cut off here, whereas a later fragment
        // that is too long is dropped whole.
        const int32_t received = std::min(length - kFirstFragmentHeaderBytes, object.capacity);
        object.rle.assign(segment + kFirstFragmentHeaderBytes, segment + kFirstFragmentHeaderBytes + received);
        return;
    }
    const auto found = m_objects.find(objectId);
    if (found == m_objects.end())
        return;
    StoredObject& object = found->second;
    const int32_t fragment = length - kObjectHeaderBytes;
    // The stored size never exceeds the capacity, so this difference cannot be negative.
    if (fragment > object.capacity - static_cast<int32_t>(object.rle.size()))
        return; // more than was announced: dropped
    object.rle.insert(object.rle.end(), segment + kObjectHeaderBytes, segment + length);
}

// Reads 8 bytes, or 16 for a cropped object. The fields are read even when the list is full, so
// that the reader stands at the next object.
void CHdmvGraphicsDecoder::ParseCompositionObject(CBitstreamReader& bits, HdmvComposition& composition)
{
    auto object = std::make_unique<CBitmapObject>();
    object->objectId = static_cast<uint16_t>(bits.ReadBits(16));
    object->windowId = static_cast<uint8_t>(bits.ReadBits(8));
    const uint8_t flags = static_cast<uint8_t>(bits.ReadBits(8));
    object->cropped = (flags & kObjectCropped) ? 1 : 0;
    object->forced = (flags & kObjectForced) ? 1 : 0;
    object->x = static_cast<int16_t>(bits.ReadBits(16));
    object->y = static_cast<int16_t>(bits.ReadBits(16));
    // The crop fields are there only with the flag set; reading them regardless would consume the
    // next object's bytes.
    if (object->cropped) {
        object->cropX = static_cast<int16_t>(bits.ReadBits(16));
        object->cropY = static_cast<int16_t>(bits.ReadBits(16));
        object->cropWidth = static_cast<int16_t>(bits.ReadBits(16));
        object->cropHeight = static_cast<int16_t>(bits.ReadBits(16));
    }
    object->start = composition.start;
    object->stop = composition.stop;
    if (!bits.IsExhausted() && composition.objects.size() < kMaxCompositionObjects)
        composition.objects.push_back(std::move(object));
}

int32_t CHdmvGraphicsDecoder::ParsePresentationComposition(const uint8_t* segment, int32_t length, int64_t start)
{
    // Every composition ends the one on screen, cleared or replaced.
    FinishComposition();
    // FinishComposition has to run before this, so that a composition without its end segment is
    // the last item and gets closed, and before an epoch start empties the stores it reads. One
    // that began at 10 s then stops at 15 s if this one starts there. A start at or before the
    // last one's own leaves its stop unchanged.
    if (!m_compositions.Items().empty()) {
        HdmvComposition& last = m_compositions.Items().back();
        if (start != kBitmapNoTime && last.stop > start && last.start < start)
            last.stop = start;
    }
    if (length < kCompositionHeaderBytes)
        return 0;
    CBitstreamReader bits(segment, length);
    m_videoWidth = static_cast<int16_t>(bits.ReadBits(16));
    m_videoHeight = static_cast<int16_t>(bits.ReadBits(16));
    m_frameRateCode = static_cast<uint8_t>(bits.ReadBits(8));
    bits.ReadBits(16); // composition number
    const uint8_t state = static_cast<uint8_t>(bits.ReadBits(8));
    bits.ReadBits(8); // palette update flag: the stored objects are shown with the new palette anyway
    const uint8_t paletteId = static_cast<uint8_t>(bits.ReadBits(8));
    const int32_t count = static_cast<int32_t>(bits.ReadBits(8));
    // Done before the early return below, so an epoch start that lists no objects still empties
    // the stores.
    if (state & kEpochStart) {
        // A new epoch: nothing sent before it is used again.
        m_objects.clear();
        m_palettes.clear();
    }
    // With no objects the screen is only cleared, which closing the last composition has already
    // done; without a time there is no place for it in the list.
    if (count == 0 || start == kBitmapNoTime)
        return count;
    auto composition = std::make_unique<HdmvComposition>();
    // Set before the objects are read, because ParseCompositionObject copies the times into each
    // of them.
    composition->start = start;
    composition->videoWidth = m_videoWidth;
    composition->videoHeight = m_videoHeight;
    composition->paletteId = paletteId;
    for (int32_t i = 0; i < count && !bits.IsExhausted(); ++i)
        ParseCompositionObject(bits, *composition);
    if (!composition->objects.empty())
        m_open = std::move(composition);
    // The announced count, not the kept one: 12 announced objects return 12 though at most
    // kMaxCompositionObjects are stored.
    return count;
}

} // namespace sl
