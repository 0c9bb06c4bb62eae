// The MMX planar row kernels: four pixels per step in signed 16-bit lanes,
// exactly the arithmetic of YuvToRgbFixed16 (pmulhw is the mulhi there).
#include <cstring>

#include <mmintrin.h>

#include "convert/kernels/mmx_memory.h"
#include "convert/kernels/yuv_to_rgb_rows.h"

#define SL_MMX __attribute__((target("mmx")))

namespace sl {

namespace {

// Four bytes widened to 16-bit lanes.
SL_MMX inline __m64 Load4Words(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return _mm_unpacklo_pi8(_mm_cvtsi32_si64(v), _mm_setzero_si64());
}

// R, G, B of four pixels as saturated bytes in the low halves of three
// registers (the high halves are zero).
struct RgbLanes {
    __m64 r, g, b;
};

SL_MMX inline RgbLanes ConvertFour(const uint8_t* y, const uint8_t* cb, const uint8_t* cr)
{
    __m64 luma = _mm_slli_pi16(_mm_sub_pi16(Load4Words(y), _mm_set1_pi16(16)), 7);
    __m64 u = _mm_slli_pi16(_mm_sub_pi16(Load4Words(cb), _mm_set1_pi16(128)), 7);
    __m64 v = _mm_slli_pi16(_mm_sub_pi16(Load4Words(cr), _mm_set1_pi16(128)), 7);
    luma = _mm_add_pi16(_mm_mulhi_pi16(luma, _mm_set1_pi16(149 * 32)), _mm_set1_pi16(4));
    __m64 r = _mm_add_pi16(luma, _mm_mulhi_pi16(v, _mm_set1_pi16(204 * 32)));
    __m64 g = _mm_add_pi16(_mm_add_pi16(luma, _mm_mulhi_pi16(u, _mm_set1_pi16(-50 * 32))),
                           _mm_mulhi_pi16(v, _mm_set1_pi16(-104 * 32)));
    __m64 b = _mm_add_pi16(luma, _mm_mulhi_pi16(u, _mm_set1_pi16(258 * 32)));
    const __m64 zero = _mm_setzero_si64();
    return {_mm_packs_pu16(_mm_srai_pi16(r, 3), zero), _mm_packs_pu16(_mm_srai_pi16(g, 3), zero),
            _mm_packs_pu16(_mm_srai_pi16(b, 3), zero)};
}

// The 16-bit words of four pixels from their byte channels: red, green and
// blue masked to their top bits and moved into place.
SL_MMX inline __m64 PackFour16(RgbLanes c, int redShift, int greenMask, int greenShift)
{
    const __m64 zero = _mm_setzero_si64();
    __m64 r = _mm_unpacklo_pi8(c.r, zero), g = _mm_unpacklo_pi8(c.g, zero), b = _mm_unpacklo_pi8(c.b, zero);
    r = _mm_slli_pi16(_mm_and_si64(r, _mm_set1_pi16(0xF8)), redShift);
    g = _mm_slli_pi16(_mm_and_si64(g, _mm_set1_pi16(static_cast<int16_t>(greenMask))), greenShift);
    b = _mm_srli_pi16(b, 3);
    return _mm_or_si64(_mm_or_si64(r, g), b);
}

// Runs step on every block of four pixels; returns the pixels done.
template <class Step>
SL_MMX inline int WalkFours(int count, Step step)
{
    int x = 0;
    for (; x + 4 <= count; x += 4)
        step(x);
    return x;
}

template <RgbLayout L>
SL_MMX void ConvertRow16Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    constexpr Pack16 k = Pack16Of(L);
    int done = WalkFours(count, [&](int x) SL_MMX {
        StoreQword(dst + 2 * x,
                   PackFour16(ConvertFour(y + x, cb + x, cr + x), k.redShift, k.greenMask, k.greenShift));
    });
    ConvertPlanarRowFixed16(L, dst, y, cb, cr, done, count);
}

} // namespace

SL_MMX void ConvertPlanarRowToRgb32Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                       int count)
{
    int done = WalkFours(count, [&](int x) SL_MMX {
        RgbLanes c = ConvertFour(y + x, cb + x, cr + x);
        __m64 bg = _mm_unpacklo_pi8(c.b, c.g);
        __m64 r0 = _mm_unpacklo_pi8(c.r, _mm_setzero_si64());
        __m64 lo = _mm_unpacklo_pi16(bg, r0), hi = _mm_unpackhi_pi16(bg, r0);
        StoreQword(dst + 4 * x, lo);
        StoreQword(dst + 4 * x + 8, hi);
    });
    ConvertPlanarRowFixed16(RgbLayout::Rgb32, dst, y, cb, cr, done, count);
}

SL_MMX void ConvertPlanarRowToRgb565Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                        int count)
{
    ConvertRow16Mmx<RgbLayout::Rgb565>(dst, y, cb, cr, count);
}

SL_MMX void ConvertPlanarRowToRgb555Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                        int count)
{
    ConvertRow16Mmx<RgbLayout::Rgb555>(dst, y, cb, cr, count);
}

} // namespace sl
