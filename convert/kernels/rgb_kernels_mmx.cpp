// The MMX twins of the RGB kernels. Each step converts four 16- or 32-bit
// pixels (eight for the 24-bit repacks); the pixels left over at the end of
// a row go through the plain pixel functions, so no step reads or writes
// past the row.
#include <cstring>

#include <mmintrin.h>

#include "convert/kernels/mmx_memory.h"
#include "convert/kernels/rgb_kernels.h"
#include "convert/kernels/rgb_pixels.h"

#define SL_MMX __attribute__((target("mmx")))

namespace sl {

namespace {

// 16-bit lanes: 565 -> 555 and 555 -> 565 (the same formulas as the pixel
// functions, on four pixels).
SL_MMX inline __m64 Step565To555(__m64 w)
{
    return _mm_or_si64(_mm_and_si64(w, _mm_set1_pi16(0x001F)),
                       _mm_and_si64(_mm_srli_pi16(w, 1), _mm_set1_pi16(0x7FE0)));
}
SL_MMX inline __m64 Step555To565(__m64 w)
{
    __m64 rg = _mm_slli_pi16(_mm_and_si64(w, _mm_set1_pi16(0x7FE0)), 1);
    __m64 low = _mm_and_si64(_mm_srli_pi16(w, 4), _mm_set1_pi16(0x0020));
    return _mm_or_si64(_mm_or_si64(rg, low), _mm_and_si64(w, _mm_set1_pi16(0x001F)));
}

// Widens a field in 32-bit lanes: field (already at bit 0) -> v << k | v >> (2k - 8)
// placed at bit position pos.
SL_MMX inline __m64 WidenField(__m64 lanes, int shift, int mask, int widenLeft, int widenRight, int pos)
{
    __m64 v = _mm_and_si64(_mm_srli_pi32(lanes, shift), _mm_set1_pi32(mask));
    __m64 wide = _mm_or_si64(_mm_slli_pi32(v, widenLeft), _mm_srli_pi32(v, widenRight));
    return _mm_slli_pi32(wide, pos);
}

// Two 16-bit pixels in the low halves of 32-bit lanes -> two 0x00RRGGBB.
SL_MMX inline __m64 Lanes555To32(__m64 lanes)
{
    return _mm_or_si64(_mm_or_si64(WidenField(lanes, 10, 31, 3, 2, 16), WidenField(lanes, 5, 31, 3, 2, 8)),
                       WidenField(lanes, 0, 31, 3, 2, 0));
}
SL_MMX inline __m64 Lanes565To32(__m64 lanes)
{
    return _mm_or_si64(_mm_or_si64(WidenField(lanes, 11, 31, 3, 2, 16), WidenField(lanes, 5, 63, 2, 4, 8)),
                       WidenField(lanes, 0, 31, 3, 2, 0));
}

// Two 0x??RRGGBB in 32-bit lanes -> their 16-bit words in the low halves.
SL_MMX inline __m64 Lanes32To555(__m64 p)
{
    return _mm_or_si64(_mm_or_si64(_mm_and_si64(_mm_srli_pi32(p, 9), _mm_set1_pi32(0x7C00)),
                                   _mm_and_si64(_mm_srli_pi32(p, 6), _mm_set1_pi32(0x03E0))),
                       _mm_and_si64(_mm_srli_pi32(p, 3), _mm_set1_pi32(0x001F)));
}
SL_MMX inline __m64 Lanes32To565(__m64 p)
{
    return _mm_or_si64(_mm_or_si64(_mm_and_si64(_mm_srli_pi32(p, 8), _mm_set1_pi32(0xF800)),
                                   _mm_and_si64(_mm_srli_pi32(p, 5), _mm_set1_pi32(0x07E0))),
                       _mm_and_si64(_mm_srli_pi32(p, 3), _mm_set1_pi32(0x001F)));
}

// Packs the low 16 bits of four 32-bit lanes (two registers) into one
// register. The words are sign-extended first, so the signed saturating pack
// keeps every 16-bit pattern as it is.
SL_MMX inline __m64 PackLowWords(__m64 lo, __m64 hi)
{
    return _mm_packs_pi32(_mm_srai_pi32(_mm_slli_pi32(lo, 16), 16), _mm_srai_pi32(_mm_slli_pi32(hi, 16), 16));
}

// Walks the rows: step(d, s) converts one block of kStep pixels; tail(d, s, n)
// the last n < kStep pixels.
template <int kStep, int kSrcBytes, int kDstBytes, class Step, class Tail>
SL_MMX void WalkRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                     int height, Step step, Tail tail)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height, [&](uint8_t* d, const uint8_t* s) SL_MMX {
        int x = 0;
        for (; x + kStep <= width; x += kStep)
            step(d + x * kDstBytes, s + x * kSrcBytes);
        if (x < width)
            tail(d + x * kDstBytes, s + x * kSrcBytes, width - x);
    });
    _mm_empty();
}

// The last pixels of a row through the plain kernel (one row of n pixels).
template <FrameKernel kPlain>
void PlainTail(uint8_t* d, const uint8_t* s, int n)
{
    kPlain(d, 0, s, 0, n, 1);
}

// Four 16-bit pixels to four 32-bit ones through kLanes (two pixels per
// register), the rest through kPlain.
template <__m64 (*kLanes)(__m64), FrameKernel kPlain>
SL_MMX void Widen16To32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height)
{
    WalkRows<4, 2, 4>(
        dst, dstPitch, src, srcPitch, width, height,
        [](uint8_t* d, const uint8_t* s) SL_MMX {
            __m64 w = LoadQword(s);
            StoreQword(d, kLanes(_mm_unpacklo_pi16(w, _mm_setzero_si64())));
            StoreQword(d + 8, kLanes(_mm_unpackhi_pi16(w, _mm_setzero_si64())));
        },
        PlainTail<kPlain>);
}

// Four 32-bit pixels to four 16-bit ones through kLanes, the rest through kPlain.
template <__m64 (*kLanes)(__m64), FrameKernel kPlain>
SL_MMX void Narrow32To16(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                         int height)
{
    WalkRows<4, 4, 2>(
        dst, dstPitch, src, srcPitch, width, height,
        [](uint8_t* d, const uint8_t* s)
            SL_MMX { StoreQword(d, PackLowWords(kLanes(LoadQword(s)), kLanes(LoadQword(s + 8)))); },
        PlainTail<kPlain>);
}

} // namespace

SL_MMX void ConvertRgb555ToRgb565Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                     int width, int height)
{
    WalkRows<4, 2, 2>(
        dst, dstPitch, src, srcPitch, width, height,
        [](uint8_t* d, const uint8_t* s) SL_MMX { StoreQword(d, Step555To565(LoadQword(s))); },
        PlainTail<ConvertRgb555ToRgb565>);
}

SL_MMX void ConvertRgb565ToRgb555Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                     int width, int height)
{
    WalkRows<4, 2, 2>(
        dst, dstPitch, src, srcPitch, width, height,
        [](uint8_t* d, const uint8_t* s) SL_MMX { StoreQword(d, Step565To555(LoadQword(s))); },
        PlainTail<ConvertRgb565ToRgb555>);
}

SL_MMX void ConvertRgb555ToRgb32Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                    int width, int height)
{
    Widen16To32<Lanes555To32, ConvertRgb555ToRgb32>(dst, dstPitch, src, srcPitch, width, height);
}

SL_MMX void ConvertRgb565ToRgb32Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                    int width, int height)
{
    Widen16To32<Lanes565To32, ConvertRgb565ToRgb32>(dst, dstPitch, src, srcPitch, width, height);
}

SL_MMX void ConvertRgb32ToRgb555Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                    int width, int height)
{
    Narrow32To16<Lanes32To555, ConvertRgb32ToRgb555>(dst, dstPitch, src, srcPitch, width, height);
}

SL_MMX void ConvertRgb32ToRgb565Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                    int width, int height)
{
    Narrow32To16<Lanes32To565, ConvertRgb32ToRgb565>(dst, dstPitch, src, srcPitch, width, height);
}

// Eight pixels: four registers of two pixels each become three registers of
// 24 bytes.
SL_MMX void ConvertRgb32ToRgb24Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                   int width, int height)
{
    WalkRows<8, 4, 3>(
        dst, dstPitch, src, srcPitch, width, height,
        [](uint8_t* d, const uint8_t* s) SL_MMX {
            const __m64 low24 = _mm_set_pi32(0, 0x00FFFFFF);
            const __m64 high24 = _mm_set_pi32(0x00FFFFFF, 0);
            __m64 q[4];
            for (int i = 0; i < 4; ++i) {
                __m64 p = LoadQword(s + 8 * i);
                // six bytes: pixel 0 in bytes 0..2, pixel 1 in bytes 3..5
                q[i] = _mm_or_si64(_mm_and_si64(p, low24), _mm_srli_si64(_mm_and_si64(p, high24), 8));
            }
            StoreQword(d, _mm_or_si64(q[0], _mm_slli_si64(q[1], 48)));
            StoreQword(d + 8, _mm_or_si64(_mm_srli_si64(q[1], 16), _mm_slli_si64(q[2], 32)));
            StoreQword(d + 16, _mm_or_si64(_mm_srli_si64(q[2], 32), _mm_slli_si64(q[3], 16)));
        },
        PlainTail<ConvertRgb32ToRgb24>);
}

// Eight pixels: three registers of 24 bytes become four registers of two
// 0x00RRGGBB pixels.
SL_MMX void ConvertRgb24ToRgb32Mmx(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                                   int width, int height)
{
    WalkRows<8, 3, 4>(
        dst, dstPitch, src, srcPitch, width, height,
        [](uint8_t* d, const uint8_t* s) SL_MMX {
            const __m64 low24 = _mm_set_pi32(0, 0x00FFFFFF);
            __m64 a = LoadQword(s), b = LoadQword(s + 8), c = LoadQword(s + 16);
            // the six bytes of two pixels at the bottom of a register -> two lanes
            auto spread = [&](__m64 six) SL_MMX {
                return _mm_or_si64(_mm_and_si64(six, low24),
                                   _mm_slli_si64(_mm_and_si64(_mm_srli_si64(six, 24), low24), 32));
            };
            StoreQword(d, spread(a));
            StoreQword(d + 8, spread(_mm_or_si64(_mm_srli_si64(a, 48), _mm_slli_si64(b, 16))));
            StoreQword(d + 16, spread(_mm_or_si64(_mm_srli_si64(b, 32), _mm_slli_si64(c, 32))));
            StoreQword(d + 24, spread(_mm_srli_si64(c, 16)));
        },
        PlainTail<ConvertRgb24ToRgb32>);
}

} // namespace sl
