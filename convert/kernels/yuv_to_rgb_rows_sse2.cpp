// SSE2 twins of the MMX planar row kernels: the same 16-bit fixed point
// (YuvToRgbFixed16) on eight pixels per step, so all three give the same
// bytes; the last pixels of a row go through YuvToRgbFixed16.
#include <cstring>

#include <emmintrin.h>

#include "convert/kernels/yuv_to_rgb_rows.h"

#define SL_SSE2 __attribute__((target("sse2")))
// Entry points may be called with a 4-byte aligned stack (32-bit hosts).
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

// Interleaving with zero keeps samples of 128 and above positive in the signed lanes. Exactly 8
// bytes are read, at any alignment.
SL_SSE2 inline __m128i Load8Words(const uint8_t* p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

struct RgbLanes8 {
    __m128i r, g, b; // saturated bytes in the low 8 bytes, zero above
};

SL_SSE2 inline RgbLanes8 ConvertEight(const uint8_t* y, const uint8_t* cb, const uint8_t* cr)
{
    // 7 is the largest shift that fits: a sample of 255 gives 239 * 128 = 30592, and one bit more
    // would overflow the signed lane.
    __m128i luma = _mm_slli_epi16(_mm_sub_epi16(Load8Words(y), _mm_set1_epi16(16)), 7);
    __m128i u = _mm_slli_epi16(_mm_sub_epi16(Load8Words(cb), _mm_set1_epi16(128)), 7);
    __m128i v = _mm_slli_epi16(_mm_sub_epi16(Load8Words(cr), _mm_set1_epi16(128)), 7);
    // The high half of the product is (Y - 16) * 149 / 16, eight times the scaled luma, and the 4
    // rounds the later shift by 3. With Y = 235 and neutral chroma: 28032 * 4768 >> 16 = 2039,
    // plus 4 is 2043, and 2043 >> 3 = 255.
    luma = _mm_add_epi16(_mm_mulhi_epi16(luma, _mm_set1_epi16(149 * 32)), _mm_set1_epi16(4));
    __m128i r = _mm_add_epi16(luma, _mm_mulhi_epi16(v, _mm_set1_epi16(204 * 32)));
    // Each product is floored on its own; merging the two chroma terms first could change the low
    // bit and break the match with the MMX kernel.
    __m128i g = _mm_add_epi16(_mm_add_epi16(luma, _mm_mulhi_epi16(u, _mm_set1_epi16(-50 * 32))),
                              _mm_mulhi_epi16(v, _mm_set1_epi16(-104 * 32)));
    __m128i b = _mm_add_epi16(luma, _mm_mulhi_epi16(u, _mm_set1_epi16(258 * 32)));
    const __m128i zero = _mm_setzero_si128();
    // The sums may be negative or above 255 here; the unsigned pack clamps them to 0..255.
    return {_mm_packus_epi16(_mm_srai_epi16(r, 3), zero), _mm_packus_epi16(_mm_srai_epi16(g, 3), zero),
            _mm_packus_epi16(_mm_srai_epi16(b, 3), zero)};
}

// The 16-bit words of eight pixels, as PackFour16 does for four.
SL_SSE2 inline __m128i PackEight16(RgbLanes8 c, int redShift, int greenMask, int greenShift)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r = _mm_unpacklo_epi8(c.r, zero), g = _mm_unpacklo_epi8(c.g, zero),
            b = _mm_unpacklo_epi8(c.b, zero);
    // Masking before the shift keeps the dropped low bits out of the neighbouring field.
    r = _mm_sll_epi16(_mm_and_si128(r, _mm_set1_epi16(0xF8)), _mm_cvtsi32_si128(redShift));
    g = _mm_sll_epi16(_mm_and_si128(g, _mm_set1_epi16(static_cast<int16_t>(greenMask))),
                      _mm_cvtsi32_si128(greenShift));
    return _mm_or_si128(_mm_or_si128(r, g), _mm_srli_epi16(b, 3));
}

template <class Step>
SL_SSE2 inline int WalkEights(int count, Step step)
{
    // A count of 19 runs steps at 0 and 8 and returns 16; a count below 8 returns 0.
    int x = 0;
    for (; x + 8 <= count; x += 8)
        step(x);
    return x;
}

template <RgbLayout L>
SL_SSE2 void ConvertRow16Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    constexpr Pack16 k = Pack16Of(L);
    int done = WalkEights(count, [&](int x) SL_SSE2 {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst + 2 * x),
            PackEight16(ConvertEight(y + x, cb + x, cr + x), k.redShift, k.greenMask, k.greenShift));
    });
    // Takes the row's start pointers plus the range done..count, so the pointers must not be
    // advanced.
    ConvertPlanarRowFixed16(L, dst, y, cb, cr, done, count);
}

} // namespace

SL_SSE2_ENTRY void ConvertPlanarRowToRgb32Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb,
                                               const uint8_t* cr, int count)
{
    int done = WalkEights(count, [&](int x) SL_SSE2 {
        RgbLanes8 c = ConvertEight(y + x, cb + x, cr + x);
        // Byte pairs B, G and R, 0 interleave as words into B, G, R, 0 per pixel: four pixels in
        // each store, 32 bytes a step.
        __m128i bg = _mm_unpacklo_epi8(c.b, c.g);
        __m128i r0 = _mm_unpacklo_epi8(c.r, _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_unpacklo_epi16(bg, r0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x + 16), _mm_unpackhi_epi16(bg, r0));
    });
    ConvertPlanarRowFixed16(RgbLayout::Rgb32, dst, y, cb, cr, done, count);
}

// ConvertRow16Sse2 does not realign the stack itself, so it relies on being entered through a
// function that does.
SL_SSE2_ENTRY void ConvertPlanarRowToRgb565Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb,
                                                const uint8_t* cr, int count)
{
    ConvertRow16Sse2<RgbLayout::Rgb565>(dst, y, cb, cr, count);
}

SL_SSE2_ENTRY void ConvertPlanarRowToRgb555Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb,
                                                const uint8_t* cr, int count)
{
    ConvertRow16Sse2<RgbLayout::Rgb555>(dst, y, cb, cr, count);
}

} // namespace sl
