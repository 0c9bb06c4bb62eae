// CBitmapObject: one palette-coded subtitle image (a DVB object or one HDMV
// composition): its placement, its 256-colour palette and its run-length
// data, painted straight into a 32-bit picture run by run.
#pragma once

#include "pictures/picture_buffer.h"
#include "render/raster/glyph_rasterizer.h"

#include <cstdint>
#include <memory>

namespace sl {

// The palette record both formats send: entry id, Y, Cr, Cb and the opacity
// T (0 transparent, 255 opaque; DVB sends a transparency, the decoder stores
// 255 minus it).
struct YcbcrPaletteEntry {
    uint8_t id;
    uint8_t y;
    uint8_t cr;
    uint8_t cb;
    uint8_t t;
};

// Where one field of DVB pixel data is painted: the first line, the area's
// left edge (where every line starts) and its right and bottom edges
// (exclusive), in target pixels.
struct DvbPaintArea {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// How 2- and 4-bit DVB pixel codes reach the palette of a deeper region
// (EN 300 743 clause 10.4 to 10.6 gives the defaults; data types 0x20 to
// 0x22 replace them within one object).
struct DvbCodeMaps {
    uint8_t twoToFour[4];
    uint8_t twoToEight[4];
    uint8_t fourToEight[16];
    int32_t regionDepthBits; // 2, 4 or 8: which map applies
};

// The default maps of EN 300 743 for a region of depthBits (2, 4 or 8).
DvbCodeMaps DefaultDvbCodeMaps(int32_t depthBits);

class CBitmapObject : public CGlyphRasterizer {
public:
    // The HDMV index that is never painted.
    static constexpr uint8_t kHdmvTransparentIndex = 0xFF;

    // Every field 0, every palette entry transparent.
    CBitmapObject();
    ~CBitmapObject() override;

    // Converts count records into palette[entry id] (hd: the BT.709
    // coefficients, else BT.601) and stores count; nothing when count <= 0.
    void SetPalette(int32_t count, const YcbcrPaletteEntry* entries, bool hd);

    // Sets palette[0..count) to colors (0xAARRGGBB, alpha = opacity) and the
    // rest transparent; count is cut to 256.
    void SetPaletteColors(const uint32_t* colors, int32_t count);

    // Replaces the run-length buffer with capacity bytes holding the first
    // min(length, capacity) bytes of data. Throws std::bad_alloc.
    void SetRleData(const uint8_t* data, int32_t length, int32_t capacity);
    // Appends length bytes when they fit in the capacity; false (nothing
    // appended) when they do not.
    bool AppendRleData(const uint8_t* data, int32_t length);

    // Paints the HDMV run-length data at (x, y), inside width x height and the
    // target. Reads only the bytes filled.
    void DrawHdmvRuns(const PictureBuffer& target) const;

    // Paints one field of DVB pixel data (length bytes at data) from line
    // area.top, every other line, inside area and the target.
    void DrawDvbPixelData(const uint8_t* data, int32_t length, const PictureBuffer& target,
                          const DvbPaintArea& area, const DvbCodeMaps& defaultMaps) const;

    const uint8_t* RleData() const { return m_rle.get(); }
    int32_t RleCapacity() const { return m_rleCapacity; }
    int32_t RleFilled() const { return m_rleFilled; }
    int32_t PaletteCount() const { return m_paletteCount; }
    const uint32_t* Palette() const { return m_palette; }

    uint16_t objectId = 0;
    uint8_t windowId = 0;
    uint8_t compositionObjectCount = 0;
    uint8_t cropped = 0;
    uint8_t forced = 0;
    uint8_t version = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t cropX = 0;
    int16_t cropY = 0;
    int16_t cropWidth = 0;
    int16_t cropHeight = 0;
    int64_t start = 0;
    int64_t stop = 0;

private:
    std::unique_ptr<uint8_t[]> m_rle;
    int32_t m_rleCapacity = 0;
    int32_t m_rleFilled = 0;
    int32_t m_paletteCount = 0;
    uint32_t m_palette[256]; // 0xAARRGGBB, alpha = opacity
};

// Blends colour (0xAARRGGBB, alpha = opacity) over count pixels of line from
// column, clipped to [clipLeft, clipRight) and to the target; a transparent
// colour paints nothing.
void PaintBitmapRun(const PictureBuffer& target, int32_t line, int32_t column, int32_t count, uint32_t color,
                    int32_t clipLeft, int32_t clipRight);

// The palette colour of one YCbCr record (limited-range video levels, the
// BT.709 matrix when hd, else BT.601), opacity in the top byte.
uint32_t ConvertYcbcrToArgb(const YcbcrPaletteEntry& entry, bool hd);

} // namespace sl
