/*
 * Converts one row of bitmap pixels to the frame's format, leaving the destination untouched
 * wherever no text was drawn. Planar 4:2:0 frames receive luma only, so the text there keeps the
 * picture's chroma.
 */
#include "filters/overlay_statistics_row.h"

#include <cstring>

namespace sl {

namespace {

bool IsDrawn(uint32_t pixel) { return (pixel >> 24) != 0xFF; }

void Store16(uint8_t* dst, uint16_t value) { std::memcpy(dst, &value, 2); }

} // namespace

uint8_t StatisticsLuma(uint32_t p)
{
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Weights are in 1/65536 units, and 0x108000 is 16.5: the offset 16 plus a half for rounding.
    // Black gives 16 and white 235.
    return static_cast<uint8_t>((16829 * r + 33039 * g + 6416 * b + 0x108000) >> 16);
}

void ConvertStatisticsRow(uint8_t* dst, int count, const uint32_t* row, const GUID& subtype)
{
    VideoLayoutKind kind = LayoutKindOf(subtype);
    PixelFormat rgb = RgbFormatOf(subtype);
    for (int i = 0; i < count; ++i) {
        uint32_t p = row[i];
        if (!IsDrawn(p))
            continue;
        switch (kind) {
        case VideoLayoutKind::Planar420: dst[i] = StatisticsLuma(p); break;
        case VideoLayoutKind::Yuy2:
            dst[2 * i] = StatisticsLuma(p);
            // The odd byte is this pixel's chroma sample, U or V by turns; 0x80 is neutral, which
            // removes the tint.
            dst[2 * i + 1] = 0x80;
            break;
        case VideoLayoutKind::Rgb:
            switch (rgb) {
            case PixelFormat::Rgb555:
                // Keeps the top five bits of each channel, so white becomes 0x7FFF.
                Store16(dst + 2 * i,
                        static_cast<uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F)));
                break;
            case PixelFormat::Rgb565:
                Store16(dst + 2 * i,
                        static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F)));
                break;
            // Little-endian order makes the three low bytes blue, green, red.
            case PixelFormat::Rgb24: std::memcpy(dst + 3 * i, &p, 3); break;
            case PixelFormat::Rgb32: {
                uint32_t value = p & 0xFFFFFF;
                std::memcpy(dst + 4 * i, &value, 4);
                break;
            }
            default: return;
            }
            break;
        case VideoLayoutKind::None: return;
        }
    }
}

} // namespace sl
