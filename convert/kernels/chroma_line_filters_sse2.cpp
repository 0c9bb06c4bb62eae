// SSE2 twins of the two filters on the 4:2:0 frame path, 16 bytes per step
// with the same exact byte-average identities as the integer-SSE twins
// (see chroma_line_filters_sse.cpp); the rest through the plain filters.
#include <emmintrin.h>

#include "convert/kernels/chroma_line_filters.h"

#define SL_SSE2 __attribute__((target("sse2")))
// Entry points may be called with a 4-byte aligned stack (32-bit hosts).
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

SL_SSE2 inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
SL_SSE2 inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// (3a + b + 2) >> 2 per byte: pavg(a, floor((a + b) / 2)).
SL_SSE2 inline __m128i Quarter(__m128i a, __m128i b)
{
    __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
    return _mm_avg_epu8(a, _mm_sub_epi8(_mm_avg_epu8(a, b), odd));
}

} // namespace

SL_SSE2_ENTRY void UpsampleRow2xSse2(uint8_t* out, const uint8_t* in, int outCount)
{
    int inCount = (outCount + 1) / 2;
    int i = 0;
    // A block reads in[i .. i + 16] and writes out[2i .. 2i + 31]; the last
    // input and its outputs are left to the plain filter.
    for (; i + 17 <= inCount; i += 16) {
        __m128i a = Load16(in + i), mid = _mm_avg_epu8(a, Load16(in + i + 1));
        Store16(out + 2 * i, _mm_unpacklo_epi8(a, mid));
        Store16(out + 2 * i + 16, _mm_unpackhi_epi8(a, mid));
    }
    UpsampleRow2x(out + 2 * i, in + i, outCount - 2 * i);
}

SL_SSE2_ENTRY void BlendRowsQuarterSse2(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase)
{
    const uint8_t* near = (phase & 0x80) ? rows[1] : rows[0];
    const uint8_t* far = (phase & 0x80) ? rows[0] : rows[1];
    int i = 0;
    for (; i + 16 <= count; i += 16)
        Store16(out + i, Quarter(Load16(near + i), Load16(far + i)));
    const uint8_t* rest[2] = {rows[0] + i, rows[1] + i};
    BlendRowsQuarter(out + i, rest, count - i, phase);
}

} // namespace sl
