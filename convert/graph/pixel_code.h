// Pixel codes: the 16-bit description of the rows that flow along one edge
// of a conversion graph (how samples are stored, where chroma sits, what the
// samples mean), and the chroma sitings they index.
#pragma once

#include <cstdint>

#include "convert/pixel_format.h"

namespace sl {

// Bits 0-5 layout, bits 6-11 siting id, bits 12-15 colour family.
using PixelCode = uint16_t;

constexpr PixelCode kPixelLayoutMask = 0x3f;
constexpr PixelCode kChromaSitingMask = 0xfc0;
constexpr PixelCode kColourFamilyMask = 0xf000;

// How samples are stored in a row.
enum PixelLayout : uint16_t {
    kLayoutIndex1 = 1,          // 1-bit palette indices, most significant bit first
    kLayoutIndex2 = 2,          // 2-bit palette indices
    kLayoutIndex4 = 3,          // 4-bit palette indices
    kLayoutBytes = 4,           // one 8-bit sample per pixel (one plane)
    kLayoutReserved16 = 5,      // never a source or target
    kLayoutRgb565 = 6,
    kLayoutRgb555 = 7,
    kLayoutRgb24 = 8,           // bytes B, G, R
    kLayoutPixel32 = 9,         // B, G, R, X; or Cb, Y, Cr, 0xFF in family 7
    kLayoutHalf = 10,           // one 16-bit half-float sample per pixel
    kLayoutReserved11 = 11,     // never a source or target
    kLayoutHalfPlanes = 12,     // three planes of half floats
    kLayoutFloat = 13,          // one 32-bit float sample per pixel
    kLayoutRgbaFloat = 14,      // four floats R, G, B, A per pixel
    kLayoutFloatPlanes = 15,    // three planes of floats
    kLayoutBytePlanes = 16,     // three planes of 8-bit samples
    kLayoutCbYCrY = 17,         // packed 4:2:2 Cb, Y0, Cr, Y1
    kLayoutYCbYCr = 18,         // packed 4:2:2 Y0, Cb, Y1, Cr
    kLayoutV210 = 19,           // 10-bit 4:2:2, six pixels per four 32-bit words
    kLayoutLumaChromaPairs = 20, // 8-bit luma plane plus one plane of Cb, Cr pairs
    kLayoutChromaPairs = 21,    // the Cb, Cr pair plane of layout 20
};

// What samples mean.
enum ColourFamily : uint16_t {
    kFamilyPalette = 1,
    kFamilyRgb = 3,
    kFamilyGrey = 5,
    kFamilyGreyOf709 = 6, // luma of family 8, only inside the builder
    kFamilyYcc601 = 7,    // BT.601, limited range
    kFamilyYcc709 = 8,    // BT.709, limited range
};

constexpr uint32_t LayoutOf(PixelCode code) { return code & kPixelLayoutMask; }
constexpr uint32_t SitingIdOf(PixelCode code) { return (code & kChromaSitingMask) >> 6; }
constexpr uint32_t FamilyOf(PixelCode code) { return (code & kColourFamilyMask) >> 12; }

constexpr PixelCode WithLayout(PixelCode code, uint32_t layout)
{
    return static_cast<PixelCode>((code & ~kPixelLayoutMask) | (layout & kPixelLayoutMask));
}
constexpr PixelCode WithSitingId(PixelCode code, uint32_t id)
{
    return static_cast<PixelCode>((code & ~kChromaSitingMask) | ((id << 6) & kChromaSitingMask));
}
constexpr PixelCode WithFamily(PixelCode code, uint32_t family)
{
    return static_cast<PixelCode>((code & ~kColourFamilyMask) | ((family << 12) & kColourFamilyMask));
}
constexpr PixelCode MakePixelCode(uint32_t layout, uint32_t sitingId, uint32_t family)
{
    return WithFamily(WithSitingId(WithLayout(0, layout), sitingId), family);
}

// Where chroma sample 0 lies, in 1/16 of a chroma sample (the centre of
// sample 0 is (offset + 8) / 16 samples from the edge), and the subsampling.
struct ChromaSiting {
    int32_t hOffset;
    int32_t vOffset1; // Cb plane
    int32_t vOffset2; // Cr plane
    int32_t hShift;
    int32_t vShift;
};

constexpr uint32_t kChromaSitingCount = 10;
extern const ChromaSiting g_chromaSitings[kChromaSitingCount];

// The entry of the code's siting id; ids of 10 or more read entry 0.
const ChromaSiting& GetChromaSiting(PixelCode code);

// True when the siting has no subsampling and no offset (treated as 4:4:4).
bool IsFullChroma(const ChromaSiting& siting);

// The code of a pixel format; None and out-of-range values give 0, which no
// route accepts.
PixelCode FormatToPixelCode(PixelFormat format);

} // namespace sl
