#include "convert/pixel_format.h"

namespace sl {

namespace {

// Columns: block flag, block width, block height, row shift, bytes per unit,
// extra planes, chroma shift x, chroma shift y, chroma bytes per sample,
// row-source exclusion.
constexpr PixelFormatInfo Packed(uint8_t bytesPerPixel) { return {0, 1, 1, 0, bytesPerPixel, 0, 0, 0, 0, 0}; }
constexpr PixelFormatInfo PaletteBlocks(uint8_t pixelsPerByte) { return {1, pixelsPerByte, 1, 0, 1, 0, 0, 0, 0, 0}; }
constexpr PixelFormatInfo Planar(uint8_t shiftX, uint8_t shiftY, uint8_t bytesPerSample = 1)
{
    return {0, 1, 1, 0, bytesPerSample, 2, shiftX, shiftY, bytesPerSample, 0};
}

} // namespace

const PixelFormatInfo g_pixelFormatInfo[kPixelFormatCount] = {
    /* None */ {0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    /* Pal1 */ PaletteBlocks(8),
    /* Pal2 */ PaletteBlocks(4),
    /* Pal4 */ PaletteBlocks(2),
    /* Pal8 */ Packed(1),
    /* Rgb555 */ Packed(2),
    /* Rgb565 */ Packed(2),
    /* Rgb24 */ Packed(3),
    /* Rgb32 */ Packed(4),
    /* Grey8 */ Packed(1),
    /* Uyvy */ Packed(2),
    /* Yuy2 */ Packed(2),
    /* PackedYuv32 */ Packed(4),
    /* Yuv444P */ Planar(0, 0),
    /* Yuv422P */ Planar(1, 0),
    /* Yuv420P */ Planar(1, 1),
    /* Yuv411P */ Planar(2, 0),
    /* Yuv410P */ Planar(2, 2),
    /* Yuv422PCentred */ Planar(1, 0),
    /* Yuv420PCentred */ Planar(1, 1),
    /* Yuv422P16 */ Planar(1, 0, 2),
    // A block spans 6 pixels, so a one-row intermediate of arbitrary width
    // would cut blocks: never a row source.
    /* V210 */ {1, 6, 1, 0, 16, 0, 0, 0, 0, 1},
    /* UyvyFamily8 */ Packed(2),
    /* Nv12 */ {0, 1, 1, 0, 1, 1, 1, 1, 2, 0},
};

uint32_t PaletteEntriesOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Pal1: return 2;
    case PixelFormat::Pal2: return 4;
    case PixelFormat::Pal4: return 16;
    case PixelFormat::Pal8: return 256;
    default: return 0;
    }
}

} // namespace sl
