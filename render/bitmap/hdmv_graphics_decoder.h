// CHdmvGraphicsDecoder: HDMV presentation-graphics segments (the subtitle
// streams of Blu-ray discs) gathered across samples into timed
// compositions, and painted into 32-bit pictures.
//
// Objects and palettes live for an epoch and are stored by id: a display
// set may reuse an object sent earlier (a move, or a palette change for a
// fade). A composition lists the objects it shows; when its display set
// ends it takes a copy of each with its palette and becomes drawable with an
// open end, which the next presentation composition closes.
#pragma once

#include "render/bitmap/bitmap_object.h"
#include "render/bitmap/bitmap_subtitle_decoder.h"
#include "render/bitmap/bitmap_timed_items.h"

#include <array>
#include <bitset>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace sl {

class CBitstreamReader;

struct HdmvComposition {
    int64_t start = kBitmapNoTime;
    int64_t stop = kBitmapOpenEnd;
    int32_t videoWidth = 0;
    int32_t videoHeight = 0;
    uint8_t paletteId = 0;
    // The composition objects, in the composition's order; each carries its
    // id, window, flags, position and crop, and (once the set has ended) its
    // size, run-length data and palette.
    std::vector<std::unique_ptr<CBitmapObject>> objects;
};

class CHdmvGraphicsDecoder : public CBitmapSubtitleDecoder {
public:
    // Objects stored per epoch (the format allows 64).
    static constexpr size_t kMaxStoredObjects = 64;
    // Composition objects read per composition (the format allows 2; more
    // are read and ignored).
    static constexpr size_t kMaxCompositionObjects = 8;

    CHdmvGraphicsDecoder();
    ~CHdmvGraphicsDecoder() override;

    HRESULT DecodeSample(IMediaSample* sample) override;
    void Reset() override;
    BitmapPosition PositionAtTime(int64_t time, double fps) override;
    BitmapPosition NextPosition(BitmapPosition position) override;
    int64_t SegmentStartTime(BitmapPosition position) override;
    int64_t SegmentStopTime(BitmapPosition position) override;
    HRESULT DrawFrame(const PictureBuffer& target, int64_t time, RECT* drawn) override;
    HRESULT GetPictureGeometry(BitmapPosition position, SIZE* maximumSize, SIZE* canvasSize,
                               POINT* canvasTopLeft) override;

    // The payload of one sample with its start time (kBitmapNoTime when it
    // has none). VFW_E_SAMPLE_REJECTED for a segment type the format does
    // not have (the rest of the payload is dropped).
    HRESULT DecodePayload(const uint8_t* data, int32_t length, int64_t start);

    const std::list<HdmvComposition>& Compositions() const { return m_compositions.Items(); }

    // Segment parsers, each given one complete segment.
    void ParsePaletteSegment(const uint8_t* segment, int32_t length);
    void ParseObjectSegment(const uint8_t* segment, int32_t length);
    // Returns the number of composition objects announced.
    int32_t ParsePresentationComposition(const uint8_t* segment, int32_t length, int64_t start);
    void ParseEndOfDisplaySet();

private:
    struct StoredObject {
        int32_t width = 0;
        int32_t height = 0;
        int32_t capacity = 0;     // the announced data length minus the size fields
        std::vector<uint8_t> rle; // what has arrived of it
    };
    struct StoredPalette {
        std::array<YcbcrPaletteEntry, 256> entries{};
        std::bitset<256> defined;
    };

    void ParseCompositionObject(CBitstreamReader& bits, HdmvComposition& composition);
    void ParseSegment();
    void FinishComposition();

    // Segment being gathered: its 3 header bytes, then its body.
    uint8_t m_header[3] = {};
    int32_t m_headerFilled = 0;
    int32_t m_gatheringType = -1; // -1: reading a header
    std::vector<uint8_t> m_segment;
    int32_t m_segmentLength = 0;
    int64_t m_sampleStart = kBitmapNoTime;

    int16_t m_videoWidth = 0;
    int16_t m_videoHeight = 0;
    uint8_t m_frameRateCode = 0;
    std::unique_ptr<HdmvComposition> m_open; // listed, its display set not ended yet
    CBitmapTimedItems<HdmvComposition> m_compositions;
    std::map<uint16_t, StoredObject> m_objects;
    std::map<uint8_t, StoredPalette> m_palettes;
};

} // namespace sl
