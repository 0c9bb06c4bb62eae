// The DVB subtitling segment parsers (EN 300 743 clause 7.2): each gets a
// reader over its segment's payload only, so a field that runs past the
// segment reads as exhausted and is dropped.
#include "common/bitstream_reader.h"
#include "render/bitmap/dvb_subtitle_decoder.h"

#include <algorithm>

namespace sl {

namespace {

// Page states (EN 300 743 clause 7.2.2).
constexpr uint8_t kPageNormalCase = 0;

int32_t RegionDepthBits(uint32_t regionDepth)
{
    // Clause 7.2.3: 1 is 2 bits, 2 is 4 bits, 3 is 8 bits per pixel.
    switch (regionDepth) {
    case 1:
        return 2;
    case 2:
        return 4;
    // Codes other than 1 and 2 all end here, not just 3.
    default:
        return 8;
    }
}

} // namespace

// Starts a new page in m_building, which the region, CLUT and object parsers then fill. They
// ignore their segments while m_building is null, so each early return here also discards the
// segments that follow for that page.
void CDvbSubtitleDecoder::ParsePageComposition(CBitstreamReader& bits, int32_t length)
{
    const int64_t start = m_currentStart;
    m_currentStart = kBitmapNoTime; // one time, one page
    // Runs before the early returns, so it happens even when the new page is then dropped.
    ClosePreviousPage(start);
    m_building.reset();
    if (length < 2 || start == kBitmapNoTime)
        return; // a page that cannot be placed in time: its segments are ignored
    auto page = std::make_unique<DvbPage>();
    page->start = start;
    page->timeOutSeconds = static_cast<uint8_t>(bits.ReadBits(8));
    page->version = static_cast<uint8_t>(bits.ReadBits(4));
    page->state = static_cast<uint8_t>(bits.ReadBits(2));
    bits.ReadBits(2);
    page->displayWidth = m_displayWidth;
    page->displayHeight = m_displayHeight;
    const DvbPage* base = nullptr;
    if (page->state == kPageNormalCase) {
        // An update of the page on screen: without one it has nothing to
        // build on, and its segments must not touch any other page.
        if (!m_lastCompleted)
            return;
        // Objects are held through shared pointers, so this copies references rather than pixel
        // data. ParseObjectData replaces an entry instead of changing the object, which keeps the
        // completed page intact.
        base = m_lastCompleted.get();
        page->cluts = base->cluts;
        page->objects = base->objects;
    }
    // Each region entry takes 6 bytes after the 2-byte head: a length of 14 leaves 12, which is
    // two regions. A shorter remainder is ignored.
    for (int32_t left = length - 2; left >= 6; left -= 6) {
        const uint8_t regionId = static_cast<uint8_t>(bits.ReadBits(8));
        bits.ReadBits(8);
        const int32_t x = static_cast<int32_t>(bits.ReadBits(16));
        const int32_t y = static_cast<int32_t>(bits.ReadBits(16));
        if (page->regions.size() >= kMaxRegions)
            continue;
        DvbRegion region;
        // An update carries over the region's earlier definition and placements, so they need not
        // be sent again; only the position is taken from this segment. Regions of the base page
        // that are not listed here are left out of the new page.
        if (base) {
            const auto old = std::find_if(base->regions.begin(), base->regions.end(),
                                          [regionId](const DvbRegion& r) { return r.id == regionId; });
            if (old != base->regions.end())
                region = *old;
        }
        region.id = regionId;
        region.x = x;
        region.y = y;
        page->regions.push_back(region);
    }
    // Published only once complete, so an update without a base page leaves m_building null.
    m_building = std::move(page);
}

void CDvbSubtitleDecoder::ParseRegionComposition(CBitstreamReader& bits, int32_t length)
{
    if (!m_building || length < 10)
        return;
    const uint8_t regionId = static_cast<uint8_t>(bits.ReadBits(8));
    const auto region = std::find_if(m_building->regions.begin(), m_building->regions.end(),
                                     [regionId](const DvbRegion& r) { return r.id == regionId; });
    // Only regions listed by the page composition can be defined; others have no position on the
    // page.
    if (region == m_building->regions.end())
        return;
    region->version = static_cast<uint8_t>(bits.ReadBits(4));
    region->fillFlag = static_cast<uint8_t>(bits.ReadBits(1));
    bits.ReadBits(3);
    region->width = static_cast<int32_t>(bits.ReadBits(16));
    region->height = static_cast<int32_t>(bits.ReadBits(16));
    region->levelOfCompatibility = static_cast<uint8_t>(bits.ReadBits(3));
    region->depthBits = static_cast<uint8_t>(RegionDepthBits(static_cast<uint32_t>(bits.ReadBits(3))));
    bits.ReadBits(2);
    region->clutId = static_cast<uint8_t>(bits.ReadBits(8));
    region->code8 = static_cast<uint8_t>(bits.ReadBits(8));
    region->code4 = static_cast<uint8_t>(bits.ReadBits(4));
    region->code2 = static_cast<uint8_t>(bits.ReadBits(2));
    bits.ReadBits(2);
    region->defined = true;
    // The region may have inherited placements from the base page; this segment's list replaces
    // them.
    region->placements.clear();
    // An object takes 6 bytes, or 8 for types 1 and 2, which add two colour codes. With a length
    // of 24, 14 bytes remain: a type 0 object leaves 8, and a type 1 object then leaves 0.
    for (int32_t left = length - 10; left >= 6;) {
        DvbObjectPlacement placement = {};
        placement.objectId = static_cast<uint16_t>(bits.ReadBits(16));
        placement.type = static_cast<uint8_t>(bits.ReadBits(2));
        placement.providerFlag = static_cast<uint8_t>(bits.ReadBits(2));
        placement.x = static_cast<int32_t>(bits.ReadBits(12));
        bits.ReadBits(4);
        placement.y = static_cast<int32_t>(bits.ReadBits(12));
        left -= 6;
        if (placement.type == 1 || placement.type == 2) {
            placement.foregroundCode = static_cast<uint8_t>(bits.ReadBits(8));
            placement.backgroundCode = static_cast<uint8_t>(bits.ReadBits(8));
            left -= 2;
        }
        // Catches a type 1 or 2 object whose colour codes lie beyond the segment; it is dropped
        // rather than stored with invalid codes.
        if (bits.IsExhausted())
            break;
        if (region->placements.size() < kMaxPlacements)
            region->placements.push_back(placement);
    }
}

// Changes one CLUT of the page being built. Entries that are not sent keep the base page's
// colours, or the defaults set by the DvbClut constructor when the id is new.
void CDvbSubtitleDecoder::ParseClutDefinition(CBitstreamReader& bits, int32_t length)
{
    if (!m_building || length < 2)
        return;
    const uint8_t clutId = static_cast<uint8_t>(bits.ReadBits(8));
    // Every region with this id finds the CLUT through the page.
    DvbClut& clut = m_building->cluts[clutId];
    clut.version = static_cast<uint8_t>(bits.ReadBits(4));
    bits.ReadBits(4);
    // The exhaustion check is the only way out. An entry takes 4 bytes, or 6 in full range, and a
    // truncated last one is dropped before it reaches the tables.
    while (true) {
        const uint8_t entryId = static_cast<uint8_t>(bits.ReadBits(8));
        const uint32_t families = static_cast<uint32_t>(bits.ReadBits(3)); // 2-, 4-, 8-bit flags, highest first
        bits.ReadBits(4);
        const bool fullRange = bits.ReadBits(1) == 1;
        YcbcrPaletteEntry entry = {entryId, 0, 0, 0, 0};
        uint32_t transparency;
        if (fullRange) {
            entry.y = static_cast<uint8_t>(bits.ReadBits(8));
            entry.cr = static_cast<uint8_t>(bits.ReadBits(8));
            entry.cb = static_cast<uint8_t>(bits.ReadBits(8));
            transparency = static_cast<uint32_t>(bits.ReadBits(8));
        } else {
            // Reduced fields are moved to the top of their byte: a 6-bit Y of 40 becomes 160, and
            // a 2-bit transparency of 3 becomes 192.
            entry.y = static_cast<uint8_t>(bits.ReadBits(6) << 2);
            entry.cr = static_cast<uint8_t>(bits.ReadBits(4) << 4);
            entry.cb = static_cast<uint8_t>(bits.ReadBits(4) << 4);
            transparency = static_cast<uint32_t>(bits.ReadBits(2) << 6);
        }
        if (bits.IsExhausted())
            return;
        // Turns transparency into opacity: 0 becomes 255, fully opaque, while the reduced maximum
        // of 192 becomes 63 and so stays faintly visible.
        entry.t = static_cast<uint8_t>(255 - transparency);
        // Clause 7.2.4: Y = 0 is the fully transparent entry.
        const uint32_t color = entry.y == 0 ? 0u : ConvertYcbcrToArgb(entry, false);
        // One entry may set several tables at once. The id limits keep writes inside the 4- and
        // 16-colour tables; the 256-colour table has room for every 8-bit id.
        if ((families & 4) && entryId < 4)
            clut.colors2[entryId] = color;
        if ((families & 2) && entryId < 16)
            clut.colors4[entryId] = color;
        if (families & 1)
            clut.colors8[entryId] = color;
    }
}

// Takes the raw payload instead of a reader, because the bytes after the 3-byte head are handed on
// as a block.
void CDvbSubtitleDecoder::ParseObjectData(const uint8_t* payload, int32_t length)
{
    if (!m_building || length < 3)
        return;
    CBitstreamReader bits(payload, length);
    const uint16_t objectId = static_cast<uint16_t>(bits.ReadBits(16));
    const uint8_t version = static_cast<uint8_t>(bits.ReadBits(4));
    const uint32_t codingMethod = static_cast<uint32_t>(bits.ReadBits(2));
    bits.ReadBits(2);
    // Only pixel-coded objects with both field lengths are drawn.
    if (codingMethod != 0 || length - 3 < 4)
        return;
    auto& objects = m_building->objects;
    // The limit stops only new ids; an object already on the page, inherited ones included, can
    // still be replaced.
    if (objects.size() >= kMaxObjects && objects.find(objectId) == objects.end())
        return;
    // A new object is made even for a known id, since the old one may be shared with the last
    // completed page.
    auto object = std::make_shared<CBitmapObject>();
    object->objectId = objectId;
    object->version = version;
    // Skips the 3-byte head, so the data begins with the two field lengths.
    object->SetRleData(payload + 3, length - 3, length - 3);
    objects[objectId] = std::move(object);
}

void CDvbSubtitleDecoder::ParseDisplayDefinition(CBitstreamReader& bits, int32_t length)
{
    if (length < 5)
        return;
    m_displayVersion = static_cast<uint8_t>(bits.ReadBits(4));
    m_displayWindowFlag = static_cast<uint8_t>(bits.ReadBits(1));
    bits.ReadBits(3);
    // Clause 7.2.1: both sizes are sent minus 1.
    const int32_t width = static_cast<int32_t>(bits.ReadBits(16)) + 1;
    const int32_t height = static_cast<int32_t>(bits.ReadBits(16)) + 1;
    // Both sides must fit, otherwise the previous size stays. An accepted size is kept for later
    // pages and also applied to a page already being built. A sent width of 719 means 720.
    if (width <= CGlyphRasterizer::kMaxTargetSide && height <= CGlyphRasterizer::kMaxTargetSide) {
        m_displayWidth = width;
        m_displayHeight = height;
        if (m_building) {
            m_building->displayWidth = width;
            m_building->displayHeight = height;
        }
    }
    // The four 16-bit window edges follow the 5-byte head, hence 13 bytes.
    if (m_displayWindowFlag && length >= 13) {
        m_windowXMin = static_cast<int16_t>(bits.ReadBits(16));
        m_windowXMax = static_cast<int16_t>(bits.ReadBits(16));
        m_windowYMin = static_cast<int16_t>(bits.ReadBits(16));
        m_windowYMax = static_cast<int16_t>(bits.ReadBits(16));
    }
}

} // namespace sl
