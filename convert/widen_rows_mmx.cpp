// The MMX twins of the row widening: two YUY2 pairs, two 32-bit pixels or
// four 16-bit pixels per step, the last ones by the plain rule.
#include <mmintrin.h>

#include "convert/simd_byte_ops.h"
#include "convert/widen_rows.h"

#define SL_MMX __attribute__((target("mmx")))

namespace sl {

namespace {

SL_MMX inline __m64 Mask(uint32_t lane) { return _mm_set1_pi32(static_cast<int>(lane)); }

} // namespace

SL_MMX void WidenRowYuy2Mmx(uint8_t* out, const uint8_t* in, int width)
{
    int pairs = width / 2;
    int j = 0;
    // Each step reads pairs j .. j + 2, so it stops while pair j + 2 exists.
    for (; j + 2 < pairs; j += 2) {
        const uint8_t* p = in + 4 * j;
        __m64 here = LoadMmx(p);                           // Y0 Cb Y1 Cr per pair
        __m64 byLuma = AverageDownMmx(here, LoadMmx(p + 2));  // bytes 0, 2: (Y0 + Y1), (Y1 + Y0')
        __m64 byPair = AverageDownMmx(here, LoadMmx(p + 4));  // bytes 1, 3: (Cb + Cb'), (Cr + Cr')
        // First half of a widened pair: Y0, Cb, (Y0 + Y1) >> 1, Cr.
        __m64 first = _mm_or_si64(_mm_and_si64(here, Mask(0xFF00FFFFu)),
                                  _mm_and_si64(_mm_slli_pi32(byLuma, 16), Mask(0x00FF0000u)));
        // Second half: Y1, (Cb + Cb') >> 1, (Y1 + Y0') >> 1, (Cr + Cr') >> 1.
        __m64 second = _mm_or_si64(_mm_and_si64(_mm_srli_pi32(here, 16), Mask(0x000000FFu)),
                                   _mm_or_si64(_mm_and_si64(byPair, Mask(0xFF00FF00u)),
                                               _mm_and_si64(byLuma, Mask(0x00FF0000u))));
        StoreMmx(out + 8 * j, _mm_unpacklo_pi32(first, second));
        StoreMmx(out + 8 * j + 8, _mm_unpackhi_pi32(first, second));
    }
    _mm_empty();
    // The rest, the last pair included, by the plain rule on the remaining
    // pairs (the first of them still averages toward its successor).
    WidenRowYuy2(out + 8 * j, in + 4 * j, width - 2 * j);
}

SL_MMX void WidenRowRgb32Mmx(uint8_t* out, const uint8_t* in, int width)
{
    int i = 0;
    // Each step reads pixels i .. i + 2.
    for (; i + 2 < width; i += 2) {
        __m64 here = LoadMmx(in + 4 * i);
        __m64 between = AverageDownMmx(here, LoadMmx(in + 4 * i + 4));
        StoreMmx(out + 8 * i, _mm_unpacklo_pi32(here, between));
        StoreMmx(out + 8 * i + 8, _mm_unpackhi_pi32(here, between));
    }
    _mm_empty();
    WidenRowBytes(out + 8 * i, in + 4 * i, width - i, 4);
}

SL_MMX void WidenRowRgb16Mmx(uint8_t* out, const uint8_t* in, int width, const Rgb16Fields& fields)
{
    uint16_t all = FieldBits(fields), aboveLowest = FieldBitsAboveLowest(fields);
    int i = 0;
    // Each step reads pixels i .. i + 4.
    for (; i + 4 < width; i += 4) {
        __m64 here = LoadMmx(in + 2 * i);
        __m64 between = AverageRgb16FieldsMmx(here, LoadMmx(in + 2 * i + 2), all, aboveLowest);
        StoreMmx(out + 4 * i, _mm_unpacklo_pi16(here, between));
        StoreMmx(out + 4 * i + 8, _mm_unpackhi_pi16(here, between));
    }
    _mm_empty();
    WidenRowRgb16(out + 4 * i, in + 2 * i, width - i, fields);
}

} // namespace sl
