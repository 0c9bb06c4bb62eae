// The SSE2 twin of BlendFragmentRow: four pixels per step in 16-bit lanes,
// the remainder through the plain kernel, so every byte equals the plain
// result. Compiled for plain i686 with SSE2 enabled per function; chosen only
// when g_simdFlags has kSimdSse2.
#include "render/definition/fragment_blend.h"

#include <emmintrin.h>

namespace sl {

__attribute__((target("sse2"), force_align_arg_pointer)) void BlendFragmentRowSse2(const uint8_t* cells, int32_t plane,
                                                                                    uint8_t* pixels, int32_t count,
                                                                                    uint32_t color)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const __m128i opacity = _mm_set1_epi32(static_cast<int32_t>(color >> 24));
    const __m128i v255 = _mm_set1_epi16(255);
    // The colour with its opacity byte cleared: the transparency channel
    // blends towards 0 with the same formula as the colour channels.
    const __m128i planeShift = _mm_cvtsi32_si128(plane * 8);
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(color & 0x00FFFFFFu)), zero);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 4 * i));
        const __m128i cover = _mm_and_si128(_mm_srl_epi32(four, planeShift), lowByte);
        // c <= 64 and o <= 255: the product fits the low 16-bit lane.
        const __m128i a32 = _mm_srli_epi32(_mm_mullo_epi16(cover, opacity), 6);
        const __m128i untouched = _mm_cmpeq_epi32(a32, zero);
        const __m128i a16 = _mm_packs_epi32(a32, a32);
        const __m128i aPairs = _mm_unpacklo_epi16(a16, a16);
        const __m128i aLow = _mm_unpacklo_epi32(aPairs, aPairs);
        const __m128i aHigh = _mm_unpackhi_epi32(aPairs, aPairs);
        __m128i* target = reinterpret_cast<__m128i*>(pixels + 4 * i);
        const __m128i original = _mm_loadu_si128(target);
        const __m128i pLow = _mm_unpacklo_epi8(original, zero);
        const __m128i pHigh = _mm_unpackhi_epi8(original, zero);
        const __m128i bLow = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(pLow, _mm_sub_epi16(v255, aLow)), _mm_mullo_epi16(ink, aLow)), 8);
        const __m128i bHigh = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(pHigh, _mm_sub_epi16(v255, aHigh)), _mm_mullo_epi16(ink, aHigh)), 8);
        const __m128i blended = _mm_packus_epi16(bLow, bHigh);
        _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(untouched, original), _mm_andnot_si128(untouched, blended)));
    }
    if (i < count)
        BlendFragmentRow(cells + 4 * i, plane, pixels + 4 * i, count - i, color);
}

} // namespace sl
