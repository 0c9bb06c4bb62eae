// The 24 pixel layouts that images are described in, and what each layout
// stores per row and per plane.
#pragma once

#include <cstdint>

namespace sl {

// A 32-bit layout number. Values of kPixelFormatCount or more (and, compared
// unsigned, anything negative) count as None wherever a table is indexed.
enum class PixelFormat : uint32_t {
    None = 0,
    Pal1 = 1,            // 1-bit palette indices, most significant bit first
    Pal2 = 2,            // 2-bit indices, most significant bits first
    Pal4 = 3,            // 4-bit indices, high nibble first
    Pal8 = 4,            // 8-bit indices (also plain 8-bit bitmaps)
    Rgb555 = 5,          // 16-bit x1r5g5b5 words
    Rgb565 = 6,          // 16-bit r5g6b5 words
    Rgb24 = 7,           // bytes B, G, R
    Rgb32 = 8,           // 32-bit 0x00RRGGBB words (bytes B, G, R, ignored)
    Grey8 = 9,           // limited-range luma; chroma counts as 128
    Uyvy = 10,           // packed 4:2:2: Cb, Y0, Cr, Y1
    Yuy2 = 11,           // packed 4:2:2: Y0, Cb, Y1, Cr
    PackedYuv32 = 12,    // Cb, Y, Cr, unused byte: the intermediate row layout
    Yuv444P = 13,        // three 8-bit planes
    Yuv422P = 14,        // chroma halved across, co-sited with even luma
    Yuv420P = 15,        // chroma halved both ways, co-sited across (YV12, I420, IYUV)
    Yuv411P = 16,        // chroma quartered across
    Yuv410P = 17,        // chroma quartered both ways
    Yuv422PCentred = 18, // as Yuv422P, chroma centred between its two luma samples
    Yuv420PCentred = 19, // as Yuv420P, chroma centred across
    Yuv422P16 = 20,      // three planes of 16-bit half-float samples, chroma halved across
    V210 = 21,           // 10-bit 4:2:2, 6 pixels in 16 bytes
    UyvyFamily8 = 22,    // Uyvy byte order in the second YCbCr colour family
    Nv12 = 23,           // luma plane plus one plane of Cb, Cr pairs, halved both ways
};

constexpr uint32_t kPixelFormatCount = 24;

// What a layout stores; entry f of g_pixelFormatInfo describes PixelFormat f.
struct PixelFormatInfo {
    uint8_t blockFlag;            // plane 0 is stored in blocks of several pixels
    uint8_t blockWidth;           // pixels per block (1 without the block flag)
    uint8_t blockHeight;          // rows per block: above 1 cannot go row by row
    uint8_t rowShift;             // rows of plane 0 = height rounded up >> this
    uint8_t bytesPerUnit;         // per pixel, or per block with the block flag
    uint8_t extraPlanes;          // 0, 1 or 2 planes beside plane 0
    uint8_t chromaShiftX;         // chroma width = width rounded up >> this
    uint8_t chromaShiftY;         // chroma rows = height rounded up >> this
    uint8_t chromaBytesPerSample; // per sample of an extra plane
    uint8_t rowSourceExcluded;    // must not be the source of a row-by-row conversion
};

extern const PixelFormatInfo g_pixelFormatInfo[kPixelFormatCount];

// The format as a table index: itself when below kPixelFormatCount, else None.
inline uint32_t PixelFormatIndex(PixelFormat format)
{
    uint32_t value = static_cast<uint32_t>(format);
    return value < kPixelFormatCount ? value : 0;
}

// The entry of format in g_pixelFormatInfo (entry 0 for values out of range).
inline const PixelFormatInfo& GetPixelFormatInfo(PixelFormat format)
{
    return g_pixelFormatInfo[PixelFormatIndex(format)];
}

// Entries a palette of format must hold: 2, 4, 16 or 256 for Pal1..Pal8,
// 0 for every other layout.
uint32_t PaletteEntriesOf(PixelFormat format);

// Rounds value up after a right shift: the size of a subsampled plane.
constexpr int32_t ShiftRoundingUp(int32_t value, unsigned shift)
{
    return static_cast<int32_t>((static_cast<int64_t>(value) + (int64_t{1} << shift) - 1) >> shift);
}

} // namespace sl
