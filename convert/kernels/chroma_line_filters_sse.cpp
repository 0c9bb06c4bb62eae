// Integer-SSE twins of the chroma line filters. The MMX extensions' rounded
// byte average pavg(x, y) = (x + y + 1) >> 1 gives the floor average as
// pavg(x, y) - ((x ^ y) & 1), and from the two:
//   (3a + b + 2) >> 2 = pavg(a, floor((a + b) / 2))
//   (7a + b + 4) >> 3 = pavg(a, floor((3a + b) / 4)),
//        floor((3a + b) / 4) = floor((a + floor((a + b) / 2)) / 2)
// all exact for every pair of bytes, so the twins give the plain filters'
// bytes. (5a + 3b + 4) >> 3 has no such exact form and is done on 16-bit
// lanes. Blocks of 8 bytes; the rest through the plain filters.
#include <cstring>

#include <mmintrin.h>
#include <xmmintrin.h>

#include "convert/kernels/chroma_line_filters.h"
#include "convert/kernels/mmx_memory.h"

#define SL_ISSE __attribute__((target("mmx,sse")))

namespace sl {

namespace {

SL_ISSE inline __m64 FloorAverage(__m64 x, __m64 y)
{
    __m64 odd = _mm_and_si64(_mm_xor_si64(x, y), _mm_set1_pi8(1));
    return _mm_sub_pi8(_mm_avg_pu8(x, y), odd);
}
// (3a + b + 2) >> 2 per byte.
SL_ISSE inline __m64 Quarter(__m64 a, __m64 b) { return _mm_avg_pu8(a, FloorAverage(a, b)); }
// (7a + b + 4) >> 3 per byte.
SL_ISSE inline __m64 Eighth(__m64 a, __m64 b) { return _mm_avg_pu8(a, FloorAverage(a, FloorAverage(a, b))); }

} // namespace

SL_ISSE void UpsampleRow2xSse(uint8_t* out, const uint8_t* in, int outCount)
{
    int inCount = (outCount + 1) / 2;
    int i = 0;
    // A block reads in[i .. i + 8] and writes out[2i .. 2i + 15]; the last
    // input and its outputs are left to the plain filter.
    for (; i + 9 <= inCount; i += 8) {
        __m64 a = LoadQword(in + i), b = LoadQword(in + i + 1);
        __m64 mid = _mm_avg_pu8(a, b);
        StoreQword(out + 2 * i, _mm_unpacklo_pi8(a, mid));
        StoreQword(out + 2 * i + 8, _mm_unpackhi_pi8(a, mid));
    }
    UpsampleRow2x(out + 2 * i, in + i, outCount - 2 * i);
}

SL_ISSE void UpsampleRow4xSse(uint8_t* out, const uint8_t* in, int outCount)
{
    int inCount = (outCount + 3) / 4;
    int i = 0;
    for (; i + 9 <= inCount; i += 8) {
        __m64 a = LoadQword(in + i), b = LoadQword(in + i + 1);
        __m64 q1 = Quarter(a, b), mid = _mm_avg_pu8(a, b), q3 = Quarter(b, a);
        __m64 aq = _mm_unpacklo_pi8(a, q1), mq = _mm_unpacklo_pi8(mid, q3);
        StoreQword(out + 4 * i, _mm_unpacklo_pi16(aq, mq));
        StoreQword(out + 4 * i + 8, _mm_unpackhi_pi16(aq, mq));
        aq = _mm_unpackhi_pi8(a, q1);
        mq = _mm_unpackhi_pi8(mid, q3);
        StoreQword(out + 4 * i + 16, _mm_unpacklo_pi16(aq, mq));
        StoreQword(out + 4 * i + 24, _mm_unpackhi_pi16(aq, mq));
    }
    UpsampleRow4x(out + 4 * i, in + i, outCount - 4 * i);
}

SL_ISSE void BlendRowsQuarterSse(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase)
{
    const uint8_t* near = (phase & 0x80) ? rows[1] : rows[0];
    const uint8_t* far = (phase & 0x80) ? rows[0] : rows[1];
    int i = 0;
    for (; i + 8 <= count; i += 8)
        StoreQword(out + i, Quarter(LoadQword(near + i), LoadQword(far + i)));
    const uint8_t* rest[2] = {rows[0] + i, rows[1] + i};
    BlendRowsQuarter(out + i, rest, count - i, phase);
}

SL_ISSE void BlendRows7To1Sse(uint8_t* out, const uint8_t* a, const uint8_t* b, int count)
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        StoreQword(out + i, Eighth(LoadQword(a + i), LoadQword(b + i)));
    const uint8_t* rest[2] = {a + i, b + i};
    BlendRowsEighths(out + i, rest, count - i, 0x00);
}

SL_ISSE void BlendRows5To3Sse(uint8_t* out, const uint8_t* a, const uint8_t* b, int count)
{
    const __m64 zero = _mm_setzero_si64(), five = _mm_set1_pi16(5), three = _mm_set1_pi16(3),
                four = _mm_set1_pi16(4);
    auto half = [&](__m64 x, __m64 y) SL_ISSE {
        __m64 sum = _mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(x, five), _mm_mullo_pi16(y, three)), four);
        return _mm_srli_pi16(sum, 3);
    };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m64 x = LoadQword(a + i), y = LoadQword(b + i);
        __m64 lo = half(_mm_unpacklo_pi8(x, zero), _mm_unpacklo_pi8(y, zero));
        __m64 hi = half(_mm_unpackhi_pi8(x, zero), _mm_unpackhi_pi8(y, zero));
        StoreQword(out + i, _mm_packs_pu16(lo, hi));
    }
    const uint8_t* rest[2] = {a + i, b + i};
    BlendRowsEighths(out + i, rest, count - i, 0x40);
}

void BlendRowsEighthsSse(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase)
{
    switch (phase >> 6) {
    case 0: BlendRows7To1Sse(out, rows[0], rows[1], count); break;
    case 1: BlendRows5To3Sse(out, rows[0], rows[1], count); break;
    case 2: BlendRows5To3Sse(out, rows[1], rows[0], count); break;
    default: BlendRows7To1Sse(out, rows[1], rows[0], count); break;
    }
}

} // namespace sl
