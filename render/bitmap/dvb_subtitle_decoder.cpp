#include "render/bitmap/dvb_subtitle_decoder.h"

#include "common/bitstream_reader.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

constexpr uint8_t kSyncByte = 0x0F;
// data_identifier 0x20 and subtitle_stream_id 0 of a PES data field
// (EN 300 743 clause 7.1), then the first segment's sync byte.
constexpr uint8_t kPesDataStart[3] = {0x20, 0x00, kSyncByte};
constexpr int32_t kSegmentHeaderBytes = 6;

enum DvbSegmentType : uint8_t {
    kPageComposition = 0x10,
    kRegionComposition = 0x11,
    kClutDefinition = 0x12,
    kObjectData = 0x13,
    kDisplayDefinition = 0x14,
    kEndOfDisplaySet = 0x80,
};

// The PES header of private stream 1 (ISO/IEC 13818-1 clause 2.4.3.6): on
// success *payloadOffset is where the PES data starts and *pts the time in
// 100 ns, or kBitmapNoTime.
bool ReadPesHeader(const uint8_t* data, int32_t length, int32_t* payloadOffset, int64_t* pts)
{
    if (length < 9)
        return false;
    CBitstreamReader bits(data + 4, length - 4);
    bits.ReadBits(16); // packet length: the sample holds the packet
    if (bits.ReadBits(2) != 2)
        return false;
    bits.ReadBits(6); // scrambling control, priority, alignment, copyright, original
    const bool hasPts = bits.ReadBits(1) == 1;
    const bool hasDts = bits.ReadBits(1) == 1;
    bits.ReadBits(6);
    const int32_t headerDataLength = static_cast<int32_t>(bits.ReadBits(8));
    if (9 + headerDataLength > length)
        return false;
    *pts = kBitmapNoTime;
    if (hasPts) {
        if (headerDataLength < 5 || bits.ReadBits(4) != (hasDts ? 3u : 2u))
            return false;
        uint64_t value = 0;
        for (int part : {3, 15, 15}) {
            value = value << part | bits.ReadBits(part);
            if (bits.ReadBits(1) != 1)
                return false;
        }
        *pts = static_cast<int64_t>(value) * 10000 / 90; // 90 kHz ticks
    }
    *payloadOffset = 9 + headerDataLength;
    return true;
}

} // namespace

CDvbSubtitleDecoder::CDvbSubtitleDecoder() : CBitmapSubtitleDecoder(BitmapDecoderDvb) {}

CDvbSubtitleDecoder::~CDvbSubtitleDecoder() = default;

HRESULT CDvbSubtitleDecoder::DecodeSample(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    BYTE* data = nullptr;
    const HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    const long length = sample->GetActualDataLength();
    if (!data || length <= 0)
        return S_OK;
    int64_t start = kBitmapNoTime;
    int32_t offset = 0;
    static constexpr uint8_t kPrivateStream1[4] = {0x00, 0x00, 0x01, 0xBD};
    if (length >= 4 && std::memcmp(data, kPrivateStream1, 4) == 0) {
        if (!ReadPesHeader(data, static_cast<int32_t>(length), &offset, &start))
            return E_FAIL;
    }
    // The sample's own time wins over the PES time. Media times are not
    // presentation times (often byte or frame counts) and are not used.
    const int64_t sampleStart = BitmapSampleStart(*sample);
    if (sampleStart != kBitmapNoTime)
        start = sampleStart;
    return DecodePayload(data + offset, static_cast<int32_t>(length) - offset, start);
}

HRESULT CDvbSubtitleDecoder::DecodePayload(const uint8_t* data, int32_t length, int64_t start)
{
    if (start != kBitmapNoTime)
        m_currentStart = start;
    const HRESULT appended = AppendSampleData(data, length);
    if (appended != S_OK)
        return appended == 1 ? S_OK : appended;
    return ParseSegments();
}

HRESULT CDvbSubtitleDecoder::AppendSampleData(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0)
        return 1;
    // Demuxers that strip the data identifier hand over segments that start
    // at their sync byte: that is a start too.
    const bool startsData = (length >= 3 && std::memcmp(data, kPesDataStart, 3) == 0) || data[0] == kSyncByte;
    if (length >= 3 && std::memcmp(data, kPesDataStart, 3) == 0) {
        m_buffer.clear();
        m_parsed = 0;
    }
    if (m_buffer.size() == m_parsed && !startsData)
        return 1;
    // Parsed bytes are dropped first, so the limit counts only what waits.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(m_parsed));
    m_parsed = 0;
    if (int64_t(m_buffer.size()) + length > kMaxBufferedBytes) {
        Reset();
        return E_INVALIDARG;
    }
    m_buffer.insert(m_buffer.end(), data, data + length);
    return S_OK;
}

HRESULT CDvbSubtitleDecoder::ParseSegments()
{
    while (m_parsed < m_buffer.size()) {
        if (m_buffer[m_parsed] != kSyncByte) {
            ++m_parsed; // stuffing, the end-of-data marker 0xFF, the data identifier
            continue;
        }
        const size_t left = m_buffer.size() - m_parsed;
        if (left < size_t(kSegmentHeaderBytes))
            return S_FALSE; // the header continues in the next sample
        const uint8_t* header = m_buffer.data() + m_parsed;
        const uint8_t type = header[1];
        const int32_t length = header[4] << 8 | header[5];
        if (left - kSegmentHeaderBytes < size_t(length))
            return S_FALSE;
        const uint8_t* payload = header + kSegmentHeaderBytes;
        CBitstreamReader bits(payload, length);
        switch (type) {
        case kPageComposition:
            ParsePageComposition(bits, length);
            break;
        case kRegionComposition:
            ParseRegionComposition(bits, length);
            break;
        case kClutDefinition:
            ParseClutDefinition(bits, length);
            break;
        case kObjectData:
            ParseObjectData(payload, length);
            break;
        case kDisplayDefinition:
            ParseDisplayDefinition(bits, length);
            break;
        case kEndOfDisplaySet:
            ParseEndOfDisplaySet();
            break;
        default:
            break;
        }
        m_parsed += kSegmentHeaderBytes + size_t(length);
    }
    return S_OK;
}

void CDvbSubtitleDecoder::ClosePreviousPage(int64_t start)
{
    if (m_building)
        CompletePage(); // a display set without its end segment still shows
    if (!m_pages.Items().empty()) {
        DvbPage& last = m_pages.Items().back();
        if (last.stop > start && last.start < start)
            last.stop = start;
    }
}

void CDvbSubtitleDecoder::CompletePage()
{
    std::unique_ptr<DvbPage> page = std::move(m_building);
    if (!page)
        return;
    // The time-out is the longest the page may stay (EN 300 743 clause
    // 7.2.1); the next page closes it earlier.
    if (page->timeOutSeconds > 0)
        page->stop = page->start + int64_t(page->timeOutSeconds) * 10000000;
    const auto placesAnObject = [&page](const DvbRegion& r) {
        return r.defined && std::any_of(r.placements.begin(), r.placements.end(), [&page](const DvbObjectPlacement& o) {
                   return page->objects.count(o.objectId) != 0;
               });
    };
    // A page that draws nothing only ends the one before it.
    const bool drawsSomething = std::any_of(page->regions.begin(), page->regions.end(), placesAnObject);
    if (drawsSomething)
        m_pages.Items().push_back(*page); // objects are shared, not copied
    m_lastCompleted = std::move(page);
}

void CDvbSubtitleDecoder::ParseEndOfDisplaySet() { CompletePage(); }

void CDvbSubtitleDecoder::Reset()
{
    m_buffer.clear();
    m_parsed = 0;
    m_building.reset();
    m_lastCompleted.reset();
    m_pages.Items().clear();
}

BitmapPosition CDvbSubtitleDecoder::PositionAtTime(int64_t time, double /*fps*/)
{
    return m_pages.DropEndedBefore(time);
}

BitmapPosition CDvbSubtitleDecoder::NextPosition(BitmapPosition position) { return m_pages.Next(position); }

int64_t CDvbSubtitleDecoder::SegmentStartTime(BitmapPosition position) { return m_pages.Start(position); }

int64_t CDvbSubtitleDecoder::SegmentStopTime(BitmapPosition position) { return m_pages.Stop(position); }

HRESULT CDvbSubtitleDecoder::DrawFrame(const PictureBuffer& target, int64_t time, RECT* drawn)
{
    const DvbPage* page = m_pages.Covering(time);
    if (!page)
        return S_FALSE;
    RECT area = {};
    for (const DvbRegion& region : page->regions) {
        if (!region.defined)
            continue;
        const RECT painted = DrawRegion(*page, region, target);
        UnionRect(&area, &area, &painted);
    }
    if (drawn)
        *drawn = area;
    return IsRectEmpty(&area) ? S_FALSE : S_OK;
}

RECT CDvbSubtitleDecoder::DrawRegion(const DvbPage& page, const DvbRegion& region, const PictureBuffer& target)
{
    static const DvbClut kDefaultClut;
    const auto clutEntry = page.cluts.find(region.clutId);
    const DvbClut& clut = clutEntry == page.cluts.end() ? kDefaultClut : clutEntry->second;
    const uint32_t* colors = region.depthBits == 2 ? clut.colors2 : region.depthBits == 4 ? clut.colors4 : clut.colors8;
    const int32_t colorCount = region.depthBits == 2 ? 4 : region.depthBits == 4 ? 16 : 256;
    const DvbCodeMaps maps = DefaultDvbCodeMaps(region.depthBits);
    const int32_t right = region.x + region.width;
    const int32_t bottom = region.y + region.height;
    bool paintedAny = false;
    for (const DvbObjectPlacement& placement : region.placements) {
        const auto found = page.objects.find(placement.objectId);
        if (found == page.objects.end())
            continue;
        CBitmapObject& object = *found->second;
        const uint8_t* data = object.RleData();
        const int32_t size = object.RleFilled();
        if (!data || size < 4)
            continue;
        // Both field lengths are untrusted: each is cut to what is there.
        const int32_t top = std::min<int32_t>(data[0] << 8 | data[1], size - 4);
        const int32_t bottomLength = std::min<int32_t>(data[2] << 8 | data[3], size - 4 - top);
        object.SetPaletteColors(colors, colorCount);
        const int32_t x = region.x + placement.x;
        const int32_t y = region.y + placement.y;
        object.DrawDvbPixelData(data + 4, top, target, {x, y, right, bottom}, maps);
        // A bottom field of length 0 repeats the top field's lines.
        const uint8_t* bottomData = bottomLength > 0 ? data + 4 + top : data + 4;
        object.DrawDvbPixelData(bottomData, bottomLength > 0 ? bottomLength : top, target, {x, y + 1, right, bottom},
                                maps);
        paintedAny = true;
    }
    if (!paintedAny)
        return {};
    RECT area = {std::max<LONG>(region.x, 0), std::max<LONG>(region.y, 0), std::min<LONG>(right, target.width),
                 std::min<LONG>(bottom, target.height)};
    if (IsRectEmpty(&area))
        return {};
    return area;
}

HRESULT CDvbSubtitleDecoder::GetPictureGeometry(BitmapPosition position, SIZE* maximumSize, SIZE* canvasSize,
                                                POINT* canvasTopLeft)
{
    int32_t width = m_displayWidth;
    int32_t height = m_displayHeight;
    if (const DvbPage* page = m_pages.At(position)) {
        width = page->displayWidth;
        height = page->displayHeight;
    }
    // The picture holds the whole display: subtitles sit near its bottom,
    // and a picture cut to a texture budget would lose them.
    if (maximumSize)
        *maximumSize = {width, height};
    if (canvasSize)
        *canvasSize = {width, height};
    if (canvasTopLeft)
        *canvasTopLeft = {0, 0};
    return S_OK;
}

} // namespace sl
