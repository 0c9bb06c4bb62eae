// CDvbSubtitleDecoder: DVB subtitling segments (ETSI EN 300 743), optionally
// still in their MPEG-2 PES packet, assembled into timed display pages of
// regions, CLUTs and pixel-coded objects, and painted into 32-bit pictures.
//
// Every page is a full picture of the display: a page of the normal-case
// state starts from a copy of the page before it and changes only what its
// segments send. A page is shown from its page composition's time until the
// next page composition (or its time-out); it can be drawn once its display
// set has ended, with an open end until the next page closes it.
#pragma once

#include "render/bitmap/bitmap_object.h"
#include "render/bitmap/bitmap_subtitle_decoder.h"
#include "render/bitmap/bitmap_timed_items.h"

#include <list>
#include <map>
#include <memory>
#include <vector>

namespace sl {

class CBitstreamReader;

// One CLUT (EN 300 743 clause 7.2.4): the 2-, 4- and 8-bit families, each
// starting from the default CLUT of clause 10.
struct DvbClut {
    uint8_t version = 0xFF;
    uint32_t colors2[4];
    uint32_t colors4[16];
    uint32_t colors8[256];
    DvbClut();
};

struct DvbObjectPlacement {
    uint16_t objectId;
    uint8_t type;
    uint8_t providerFlag;
    int32_t x;
    int32_t y;
    uint8_t foregroundCode;
    uint8_t backgroundCode;
};

struct DvbRegion {
    uint8_t id = 0;
    int32_t x = 0; // address on the display, from the page composition
    int32_t y = 0;
    bool defined = false; // a region composition has been received
    uint8_t version = 0;
    uint8_t fillFlag = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t levelOfCompatibility = 0;
    uint8_t depthBits = 2; // 2, 4 or 8
    uint8_t clutId = 0;
    uint8_t code8 = 0;
    uint8_t code4 = 0;
    uint8_t code2 = 0;
    std::vector<DvbObjectPlacement> placements;
};

struct DvbPage {
    int64_t start = kBitmapNoTime;
    int64_t stop = kBitmapOpenEnd;
    uint8_t timeOutSeconds = 0;
    uint8_t version = 0;
    uint8_t state = 0;
    int32_t displayWidth = 720;
    int32_t displayHeight = 576;
    std::vector<DvbRegion> regions; // in page-composition order
    std::map<uint8_t, DvbClut> cluts;
    // Shared with the pages copied from this one; an object segment replaces
    // the page's entry, never the object itself.
    std::map<uint16_t, std::shared_ptr<CBitmapObject>> objects;
};

class CDvbSubtitleDecoder : public CBitmapSubtitleDecoder {
public:
    // The sample buffer holds at most this many unparsed bytes: a display set
    // of a full HD page fits many times over, a stream without segment ends
    // cannot grow it without bound.
    static constexpr int32_t kMaxBufferedBytes = 81920;
    // Regions per page and object placements per region kept; further ones
    // are read and ignored.
    static constexpr size_t kMaxRegions = 10;
    static constexpr size_t kMaxPlacements = 10;
    // Objects one page may hold (each at most one 64 KiB segment).
    static constexpr size_t kMaxObjects = 256;

    CDvbSubtitleDecoder();
    ~CDvbSubtitleDecoder() override;

    HRESULT DecodeSample(IMediaSample* sample) override;
    void Reset() override;
    BitmapPosition PositionAtTime(int64_t time, double fps) override;
    BitmapPosition NextPosition(BitmapPosition position) override;
    int64_t SegmentStartTime(BitmapPosition position) override;
    int64_t SegmentStopTime(BitmapPosition position) override;
    HRESULT DrawFrame(const PictureBuffer& target, int64_t time, RECT* drawn) override;
    HRESULT GetPictureGeometry(BitmapPosition position, SIZE* maximumSize, SIZE* canvasSize,
                               POINT* canvasTopLeft) override;

    // Takes payload bytes (PES header already removed) with the time the
    // sample gives them, then parses every complete segment. S_FALSE while a
    // segment is incomplete; E_INVALIDARG (after a reset) when more than
    // kMaxBufferedBytes would be buffered.
    HRESULT DecodePayload(const uint8_t* data, int32_t length, int64_t start);

    // 0 appended, 1 dropped (no segment start while the buffer is empty),
    // E_INVALIDARG (after a reset) when the buffer would exceed its limit.
    HRESULT AppendSampleData(const uint8_t* data, int32_t length);

    // Pages that can be drawn, in order; for tests and the stream.
    const std::list<DvbPage>& Pages() const { return m_pages.Items(); }
    int32_t DisplayWidth() const { return m_displayWidth; }
    int32_t DisplayHeight() const { return m_displayHeight; }

    // Segment parsers: reader over the segment's payload only.
    void ParsePageComposition(CBitstreamReader& bits, int32_t length);
    void ParseRegionComposition(CBitstreamReader& bits, int32_t length);
    void ParseClutDefinition(CBitstreamReader& bits, int32_t length);
    void ParseObjectData(const uint8_t* payload, int32_t length);
    void ParseDisplayDefinition(CBitstreamReader& bits, int32_t length);
    void ParseEndOfDisplaySet();

private:
    HRESULT ParseSegments();
    void CompletePage();
    void ClosePreviousPage(int64_t start);
    static RECT DrawRegion(const DvbPage& page, const DvbRegion& region, const PictureBuffer& target);

    std::vector<uint8_t> m_buffer; // bytes received, from m_parsed on not yet parsed
    size_t m_parsed = 0;
    CBitmapTimedItems<DvbPage> m_pages;      // completed pages that draw something, in order
    std::unique_ptr<DvbPage> m_building;     // null: segments are ignored
    std::unique_ptr<DvbPage> m_lastCompleted; // what a normal-case page starts from
    uint8_t m_displayVersion = 0xFF;
    uint8_t m_displayWindowFlag = 0;
    int32_t m_displayWidth = 720; // EN 300 743 clause 5.1.2: without a display definition, 720 x 576
    int32_t m_displayHeight = 576;
    int16_t m_windowXMin = 0, m_windowXMax = 0, m_windowYMin = 0, m_windowYMax = 0;
    int64_t m_currentStart = kBitmapNoTime;
};

} // namespace sl
