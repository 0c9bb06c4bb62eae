// The SSE2 form of 32-bit RGB to BT.601 planes: four pixels per step in
// 15-bit fixed point, 16-bit weights multiplied and added in pairs. Its
// results may differ from the 16-bit plain form in the last bit.
#include <emmintrin.h>

#include <cstring>

#include "convert/graph/matrix_stages.h"

#define SL_SSE2 __attribute__((target("sse2")))
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

// The BT.601 limited-range weights times 32768 (219/255 for luma, 224/255
// for chroma), rounded so that the luma weights sum to 219/255 and each
// chroma row sums to 0, which keeps grey exactly at 128.
constexpr int16_t kYB = 3208, kYG = 16519, kYR = 8414;
constexpr int16_t kCbB = 14392, kCbG = -9535, kCbR = -4857;
constexpr int16_t kCrB = -2341, kCrG = -12051, kCrR = 14392;
// 16.5 and 128.5 in 15-bit fixed point: the offset and the rounding.
constexpr int32_t kYOffset = 33 << 14;
constexpr int32_t kCOffset = 257 << 14;

uint8_t Fixed15(int32_t sum)
{
    int32_t v = sum >> 15;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Per pixel: sum of weight x byte for B, G, R of four pixels in two words
// vectors, as four 32-bit lanes.
SL_SSE2 inline __m128i WeightedSums(__m128i low, __m128i high, __m128i weights)
{
    __m128 a = _mm_castsi128_ps(_mm_madd_epi16(low, weights));
    __m128 b = _mm_castsi128_ps(_mm_madd_epi16(high, weights));
    __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(even, odd);
}

SL_SSE2 inline void StoreFour(uint8_t* out, __m128i sums, int32_t offset)
{
    __m128i v = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(offset)), 15);
    v = _mm_packs_epi32(v, v);
    int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    std::memcpy(out, &four, 4);
}

} // namespace

void Rgb32RowToFamily7Fixed15(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* bgrx, int from, int count)
{
    for (int i = from; i < count; ++i) {
        int b = bgrx[4 * i], g = bgrx[4 * i + 1], r = bgrx[4 * i + 2];
        y[i] = Fixed15(kYB * b + kYG * g + kYR * r + kYOffset);
        cb[i] = Fixed15(kCbB * b + kCbG * g + kCbR * r + kCOffset);
        cr[i] = Fixed15(kCrB * b + kCrG * g + kCrR * r + kCOffset);
    }
}

SL_SSE2_ENTRY void Rgb32RowToFamily7Sse2(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* bgrx, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i yWeights = _mm_setr_epi16(kYB, kYG, kYR, 0, kYB, kYG, kYR, 0);
    const __m128i cbWeights = _mm_setr_epi16(kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0);
    const __m128i crWeights = _mm_setr_epi16(kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgrx + 4 * i));
        __m128i low = _mm_unpacklo_epi8(pixels, zero);
        __m128i high = _mm_unpackhi_epi8(pixels, zero);
        StoreFour(y + i, WeightedSums(low, high, yWeights), kYOffset);
        StoreFour(cb + i, WeightedSums(low, high, cbWeights), kCOffset);
        StoreFour(cr + i, WeightedSums(low, high, crWeights), kCOffset);
    }
    Rgb32RowToFamily7Fixed15(y, cb, cr, bgrx, i, count);
}

} // namespace sl
