/*
 * Gathers segments from sample payloads and turns them into timed compositions that can be drawn.
 * DecodeSample hands the bytes to DecodePayload, which keeps its gathering state in members, so a
 * segment may span several samples, and passes each complete segment to ParseSegment. The parsers
 * fill the palette and object stores and the open composition; FinishComposition joins the three
 * when the display set ends. Timing queries, geometry and drawing read only the finished list, so
 * a composition stays invisible to them until then.
 */
#include "render/bitmap/hdmv_graphics_decoder.h"

#include <vfwmsgs.h>

#include <algorithm>

namespace sl {

namespace {

enum HdmvSegmentType : int32_t {
    kPaletteDefinition = 0x14,
    kObjectDefinition = 0x15,
    kPresentationComposition = 0x16,
    kWindowDefinition = 0x17,
    kInteractiveComposition = 0x18,
    kEndOfDisplaySet = 0x80,
    kMenuSegment = 0x81,
    kTextSubtitleSegment = 0x82,
};

// Includes the types that ParseSegment ignores: their bodies still have to be stepped over by
// length, while a type missing here makes DecodePayload give up the rest of the payload.
bool IsKnownSegmentType(int32_t type)
{
    switch (type) {
    case kPaletteDefinition:
    case kObjectDefinition:
    case kPresentationComposition:
    case kWindowDefinition:
    case kInteractiveComposition:
    case kEndOfDisplaySet:
    case kMenuSegment:
    case kTextSubtitleSegment:
        return true;
    default:
        return false;
    }
}

} // namespace

CHdmvGraphicsDecoder::CHdmvGraphicsDecoder() : CBitmapSubtitleDecoder(BitmapDecoderHdmv) {}

CHdmvGraphicsDecoder::~CHdmvGraphicsDecoder() = default;

HRESULT CHdmvGraphicsDecoder::DecodeSample(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    // Without a sample time the payload is still decoded: palettes and objects are stored, but
    // ParsePresentationComposition opens nothing.
    const int64_t start = BitmapSampleStart(*sample);
    BYTE* data = nullptr;
    const HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    const long length = sample->GetActualDataLength();
    if (!data || length <= 0)
        return S_OK;
    return DecodePayload(data, static_cast<int32_t>(length), start);
}

// Alternates between two states: reading a 3-byte header (m_gatheringType is -1) and filling the
// body. The header is one type byte and a big-endian length, so 16 00 13 (hex) announces a
// presentation composition of 19 bytes. Even the header may be split between two calls.
HRESULT CHdmvGraphicsDecoder::DecodePayload(const uint8_t* data, int32_t length, int64_t start)
{
    int32_t at = 0;
    while (at < length) {
        if (m_gatheringType < 0) {
            m_header[m_headerFilled++] = data[at++];
            if (m_headerFilled < 3)
                continue;
            // Cleared before the type is checked, so that after a rejection the next payload
            // starts with a fresh header.
            m_headerFilled = 0;
            const int32_t type = m_header[0];
            if (!IsKnownSegmentType(type))
                return VFW_E_SAMPLE_REJECTED;
            m_gatheringType = type;
            m_segmentLength = m_header[1] << 8 | m_header[2];
            m_segment.clear();
            m_segment.reserve(static_cast<size_t>(m_segmentLength));
            // A segment takes the time of the sample it starts in.
            m_sampleStart = start;
        } else {
            // With a length of 100, 60 bytes gathered and 70 left in the sample, 40 are taken and
            // the other 30 go on to the next header.
            const int32_t missing = m_segmentLength - static_cast<int32_t>(m_segment.size());
            const int32_t count = std::min(missing, length - at);
            m_segment.insert(m_segment.end(), data + at, data + at + count);
            at += count;
        }
        // Tested after the header branch too, because a segment of length 0, such as an end of
        // display set, is complete with its header. Otherwise it would wait for the next sample's
        // bytes.
        if (m_gatheringType >= 0 && static_cast<int32_t>(m_segment.size()) == m_segmentLength) {
            ParseSegment();
            m_gatheringType = -1;
        }
    }
    return S_OK;
}

void CHdmvGraphicsDecoder::ParseSegment()
{
    // May be null when the length is 0; the parsers check the length before they read.
    const uint8_t* segment = m_segment.data();
    const int32_t length = m_segmentLength;
    switch (m_gatheringType) {
    case kPaletteDefinition:
        ParsePaletteSegment(segment, length);
        break;
    case kObjectDefinition:
        ParseObjectSegment(segment, length);
        break;
    case kPresentationComposition:
        ParsePresentationComposition(segment, length, m_sampleStart);
        break;
    case kEndOfDisplaySet:
        ParseEndOfDisplaySet();
        break;
    default:
        break; // windows, menus and text: not drawn
    }
}

void CHdmvGraphicsDecoder::ParseEndOfDisplaySet() { FinishComposition(); }

// Taking m_open first leaves it null, so a second call does nothing. That matters because both the
// end segment and the next presentation composition call this.
void CHdmvGraphicsDecoder::FinishComposition()
{
    std::unique_ptr<HdmvComposition> composition = std::move(m_open);
    if (!composition)
        return;
    const bool hd = composition->videoWidth > 720;
    std::vector<YcbcrPaletteEntry> palette;
    const auto stored = m_palettes.find(composition->paletteId);
    if (stored != m_palettes.end()) {
        // The defined entries are packed together in index order. Each carries its own index as
        // its first value, so entries 3 and 200 alone give a palette of two without losing their
        // places.
        for (size_t i = 0; i < 256; ++i) {
            if (stored->second.defined[i])
                palette.push_back(stored->second.entries[i]);
        }
    }
    auto& objects = composition->objects;
    for (auto it = objects.begin(); it != objects.end();) {
        CBitmapObject& object = **it;
        const auto data = m_objects.find(object.objectId);
        // An object whose data never arrived is removed from the composition; erase already yields
        // the next element, hence no increment on this path.
        if (data == m_objects.end() || data->second.rle.empty()) {
            it = objects.erase(it);
            continue;
        }
        object.width = static_cast<int16_t>(data->second.width);
        object.height = static_cast<int16_t>(data->second.height);
        object.SetRleData(data->second.rle.data(), static_cast<int32_t>(data->second.rle.size()),
                          data->second.capacity);
        object.SetPalette(static_cast<int32_t>(palette.size()), palette.data(), hd);
        ++it;
    }
    // A composition without objects only clears the screen.
    if (!objects.empty())
        m_compositions.Items().push_back(std::move(*composition));
}

// The sample time and video size may stay, as both are set again before they are next read.
void CHdmvGraphicsDecoder::Reset()
{
    // After a seek the first bytes belong to no half-gathered segment, and
    // the next acquisition point or epoch start sends every object again.
    m_headerFilled = 0;
    m_gatheringType = -1;
    m_segment.clear();
    m_segmentLength = 0;
    m_open.reset();
    m_compositions.Items().clear();
    m_objects.clear();
    m_palettes.clear();
}

BitmapPosition CHdmvGraphicsDecoder::PositionAtTime(int64_t time, double /*fps*/)
{
    return m_compositions.DropEndedBefore(time);
}

BitmapPosition CHdmvGraphicsDecoder::NextPosition(BitmapPosition position) { return m_compositions.Next(position); }

int64_t CHdmvGraphicsDecoder::SegmentStartTime(BitmapPosition position) { return m_compositions.Start(position); }

int64_t CHdmvGraphicsDecoder::SegmentStopTime(BitmapPosition position) { return m_compositions.Stop(position); }

// When no composition covers the time, *drawn is left untouched; when one does but nothing fits,
// it is set to an empty rectangle. Both cases return S_FALSE.
HRESULT CHdmvGraphicsDecoder::DrawFrame(const PictureBuffer& target, int64_t time, RECT* drawn)
{
    const HdmvComposition* composition = m_compositions.Covering(time);
    if (!composition)
        return S_FALSE;
    RECT area = {};
    for (const auto& object : composition->objects) {
        // An object that does not fit the target is not drawn at all.
        if (!object->RleData() || object->width <= 0 || object->height <= 0 || object->x < 0 || object->y < 0 ||
            object->x + object->width > target.width || object->y + object->height > target.height)
            continue;
        object->DrawHdmvRuns(target);
        const RECT painted = {object->x, object->y, object->x + object->width, object->y + object->height};
        // The result is one bounding box: objects at 100,800 (200 x 50) and 400,900 (100 x 40)
        // give 100,800 to 500,940, including the gap between them.
        UnionRect(&area, &area, &painted);
    }
    if (drawn)
        *drawn = area;
    return IsRectEmpty(&area) ? S_FALSE : S_OK;
}

HRESULT CHdmvGraphicsDecoder::GetPictureGeometry(BitmapPosition position, SIZE* maximumSize, SIZE* canvasSize,
                                                 POINT* canvasTopLeft)
{
    // The size comes from the composition at the position, not from the last one parsed, since a
    // later composition may have another size.
    const HdmvComposition* composition = m_compositions.At(position);
    // A zero video size cannot place anything (callers divide by it).
    if (!composition || composition->videoWidth <= 0 || composition->videoHeight <= 0)
        return E_INVALIDARG;
    if (maximumSize)
        *maximumSize = {composition->videoWidth, composition->videoHeight};
    if (canvasSize)
        *canvasSize = {composition->videoWidth, composition->videoHeight};
    if (canvasTopLeft)
        *canvasTopLeft = {0, 0};
    return S_OK;
}

} // namespace sl
