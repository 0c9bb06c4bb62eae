// The SSE2 twin of the row-extent finder: eight pixels (16 bytes, the plane
// byte of each) per step from each end of a row, the rest pixel by pixel, so
// the extents equal the plain finder's. Compiled for plain i686 with SSE2 enabled per function;
// called only through CurrentOverlayRowExtentFinder when g_simdFlags has
// kSimdSse2.
#include "render/raster/overlay_row_extents.h"

#include <emmintrin.h>

#define SL_SSE2 __attribute__((target("sse2")))
// The entry point realigns the stack: callers may hold only 4 bytes of
// alignment.
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

// Bit 2k + plane set when the plane byte of pixel k of the 8 at bytes is
// nonzero.
SL_SSE2 inline uint32_t NonzeroPlaneBytes(const uint8_t* bytes, uint32_t planeBits)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) & planeBits;
}

SL_SSE2 int32_t FirstNonzeroPixel(const uint8_t* row, int32_t width, int32_t plane, uint32_t planeBits)
{
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        if (const uint32_t bits = NonzeroPlaneBytes(row + 2 * i, planeBits))
            return i + __builtin_ctz(bits) / 2;
    }
    while (i < width && row[2 * i + plane] == 0)
        ++i;
    return i;
}

// One past the last nonzero pixel at or after first (which is nonzero).
SL_SSE2 int32_t LastNonzeroPixel(const uint8_t* row, int32_t first, int32_t width, int32_t plane,
                                 uint32_t planeBits)
{
    int32_t end = width;
    for (; end - 8 >= first; end -= 8) {
        if (const uint32_t bits = NonzeroPlaneBytes(row + 2 * (end - 8), planeBits))
            return end - 8 + (31 - __builtin_clz(bits)) / 2 + 1;
    }
    while (end > first && row[2 * (end - 1) + plane] == 0)
        --end;
    return end;
}

} // namespace

// Not the blur's NonZeroPixelsSse2: that one sees a plane byte pointer only,
// so it masks words and stops a pixel short of the row end; here the plane
// index picks the bytes of whole pixels.
SL_SSE2_ENTRY void FindOverlayRowExtentsSse2(const uint8_t* overlay, int32_t width, int32_t height, int32_t plane,
                                             OverlayRowExtent* extents)
{
    const uint32_t planeBits = plane == 0 ? 0x5555u : 0xAAAAu;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = overlay + static_cast<size_t>(y) * width * 2;
        const int32_t first = FirstNonzeroPixel(row, width, plane, planeBits);
        extents[y] = first < width ? OverlayRowExtent{first, LastNonzeroPixel(row, first, width, plane, planeBits)}
                                   : OverlayRowExtent{0, 0};
    }
}

} // namespace sl
