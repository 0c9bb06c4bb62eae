// MMX and SSE2 twins of BlendRowPacked422 (memory_picture_blend_rows.h),
// bit-identical to it. Each 32-bit source pixel (C, Y, R, A) becomes two
// 16-bit lanes (Y, C) that line up with its two destination bytes (Y0, U or
// Y1, V) once the destination is widened to 16 bits, so one multiply handles
// luma and chroma together:
//   lanes  = (destination - bias) x factor >> 7 + value, packed with unsigned
//   saturation;
//   bias   = 16 for Y lanes, 128 for C lanes;
//   factor = A >> 1 for Y lanes, ((A1 + A2) >> 1) >> 1 for C lanes.
// |(d - bias) x factor| < 2^15 and the sum stays within -128..493, so the
// 16-bit arithmetic never wraps. Pairs with A1 + A2 >= 510 keep the
// destination bytes through a mask.
#include "pictures/memory_picture_blend_rows.h"

#include <emmintrin.h>
#include <mmintrin.h>

#include <cstring>

namespace sl {

namespace {

// Two 16-bit lanes per pixel: bias 16 under the luma, 128 under the chroma.
constexpr int kBiasPair = 0x00800010;
// A pair is skipped when its transparency sum exceeds this (reaches 510).
constexpr int kSkipAbove = 509;

} // namespace

__attribute__((target("mmx"))) void BlendRowPacked422Mmx(uint8_t* destination,
                                                         const uint32_t* source, int pairs)
{
    const __m64 zero = _mm_setzero_si64();
    const __m64 bias = _mm_set1_pi32(kBiasPair);
    const __m64 byteMask = _mm_set1_pi32(0xFF);
    const __m64 skipAbove = _mm_set1_pi32(kSkipAbove);
    int i = 0;
    // Two pairs (four source pixels, eight destination bytes) a step.
    for (; i + 2 <= pairs; i += 2) {
        __m64 s0, s1;
        std::memcpy(&s0, source + 2 * i, 8);
        std::memcpy(&s1, source + 2 * i + 2, 8);
        const __m64 a0 = _mm_srli_pi32(s0, 24);
        const __m64 a1 = _mm_srli_pi32(s1, 24);
        // Each pixel's lane gets its pair's sum: add the lane-swapped copy.
        const __m64 sum0 = _mm_add_pi32(a0, _mm_or_si64(_mm_srli_si64(a0, 32), _mm_slli_si64(a0, 32)));
        const __m64 sum1 = _mm_add_pi32(a1, _mm_or_si64(_mm_srli_si64(a1, 32), _mm_slli_si64(a1, 32)));
        const __m64 skip =
            _mm_packs_pi32(_mm_cmpgt_pi32(sum0, skipAbove), _mm_cmpgt_pi32(sum1, skipAbove));
        if (_mm_cvtsi64_si32(_mm_and_si64(skip, _mm_srli_si64(skip, 32))) == -1)
            continue;

        const __m64 value0 = _mm_or_si64(_mm_and_si64(_mm_srli_pi32(s0, 8), byteMask),
                                         _mm_slli_pi32(_mm_and_si64(s0, byteMask), 16));
        const __m64 value1 = _mm_or_si64(_mm_and_si64(_mm_srli_pi32(s1, 8), byteMask),
                                         _mm_slli_pi32(_mm_and_si64(s1, byteMask), 16));
        const __m64 factor0 =
            _mm_or_si64(_mm_srli_pi32(a0, 1), _mm_slli_pi32(_mm_srli_pi32(sum0, 2), 16));
        const __m64 factor1 =
            _mm_or_si64(_mm_srli_pi32(a1, 1), _mm_slli_pi32(_mm_srli_pi32(sum1, 2), 16));

        __m64 d;
        std::memcpy(&d, destination + 4 * i, 8);
        const __m64 low = _mm_unpacklo_pi8(d, zero);
        const __m64 high = _mm_unpackhi_pi8(d, zero);
        const __m64 blendedLow = _mm_add_pi16(
            _mm_srai_pi16(_mm_mullo_pi16(_mm_subs_pi16(low, bias), factor0), 7), value0);
        const __m64 blendedHigh = _mm_add_pi16(
            _mm_srai_pi16(_mm_mullo_pi16(_mm_subs_pi16(high, bias), factor1), 7), value1);
        const __m64 blended = _mm_packs_pu16(blendedLow, blendedHigh);
        const __m64 result = _mm_or_si64(_mm_and_si64(skip, d), _mm_andnot_si64(skip, blended));
        std::memcpy(destination + 4 * i, &result, 8);
    }
    _mm_empty();
    BlendRowPacked422(destination + 4 * i, source + 2 * i, pairs - i);
}

// An entry point reachable from host threads with 4-byte stack alignment.
__attribute__((target("sse2"), force_align_arg_pointer)) void
BlendRowPacked422Sse2(uint8_t* destination, const uint32_t* source, int pairs)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(kBiasPair);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i skipAbove = _mm_set1_epi32(kSkipAbove);
    int i = 0;
    // Four pairs (eight source pixels, sixteen destination bytes) a step.
    for (; i + 4 <= pairs; i += 4) {
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i + 4));
        const __m128i a0 = _mm_srli_epi32(s0, 24);
        const __m128i a1 = _mm_srli_epi32(s1, 24);
        const __m128i sum0 = _mm_add_epi32(a0, _mm_shuffle_epi32(a0, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i sum1 = _mm_add_epi32(a1, _mm_shuffle_epi32(a1, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i skip =
            _mm_packs_epi32(_mm_cmpgt_epi32(sum0, skipAbove), _mm_cmpgt_epi32(sum1, skipAbove));
        if (_mm_movemask_epi8(skip) == 0xFFFF)
            continue;

        const __m128i value0 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(s0, 8), byteMask),
                                            _mm_slli_epi32(_mm_and_si128(s0, byteMask), 16));
        const __m128i value1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(s1, 8), byteMask),
                                            _mm_slli_epi32(_mm_and_si128(s1, byteMask), 16));
        const __m128i factor0 =
            _mm_or_si128(_mm_srli_epi32(a0, 1), _mm_slli_epi32(_mm_srli_epi32(sum0, 2), 16));
        const __m128i factor1 =
            _mm_or_si128(_mm_srli_epi32(a1, 1), _mm_slli_epi32(_mm_srli_epi32(sum1, 2), 16));

        __m128i* target = reinterpret_cast<__m128i*>(destination + 4 * i);
        const __m128i d = _mm_loadu_si128(target);
        const __m128i low = _mm_unpacklo_epi8(d, zero);
        const __m128i high = _mm_unpackhi_epi8(d, zero);
        const __m128i blendedLow = _mm_add_epi16(
            _mm_srai_epi16(_mm_mullo_epi16(_mm_subs_epi16(low, bias), factor0), 7), value0);
        const __m128i blendedHigh = _mm_add_epi16(
            _mm_srai_epi16(_mm_mullo_epi16(_mm_subs_epi16(high, bias), factor1), 7), value1);
        const __m128i blended = _mm_packus_epi16(blendedLow, blendedHigh);
        _mm_storeu_si128(target,
                         _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, blended)));
    }
    BlendRowPacked422(destination + 4 * i, source + 2 * i, pairs - i);
}

} // namespace sl
