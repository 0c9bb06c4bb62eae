// The SSE2 twin of ConvertYv12ToYuy2: 16 chroma samples (32 pixels, 64
// output bytes) per step, the rest of each row by the plain row writer.
#include <emmintrin.h>

#include "convert/simd_byte_ops.h"
#include "convert/yv12_to_yuy2.h"

#define SL_SSE2 __attribute__((target("sse2")))

namespace sl {

namespace {

// (3a + b + 2) >> 2 exactly, as avg(lowavg(a, b), a): with lowavg(a, b) =
// (a + b) >> 1 taken as the complement of the rounded average of the
// complements, the two roundings always agree with the one of the sum.
SL_SSE2 inline __m128i BlendThreeToOne(__m128i a, __m128i b)
{
    __m128i ones = _mm_set1_epi8(-1);
    __m128i low = _mm_xor_si128(_mm_avg_epu8(_mm_xor_si128(a, ones), _mm_xor_si128(b, ones)), ones);
    return _mm_avg_epu8(low, a);
}

SL_SSE2 inline __m128i Blend(const uint8_t* a, const uint8_t* b, ChromaRowBlend blend)
{
    switch (blend) {
    case ChromaRowBlend::ThreeToOne: return BlendThreeToOne(LoadSse2(a), LoadSse2(b));
    case ChromaRowBlend::OneToThree: return BlendThreeToOne(LoadSse2(b), LoadSse2(a));
    default: return LoadSse2(a);
    }
}

} // namespace

__attribute__((target("sse2"), force_align_arg_pointer)) void ConvertYv12ToYuy2Sse2(const Yv12ToYuy2Frame& frame)
{
    constexpr int kPairsPerStep = 16;
    int steps = (frame.width / 2) / kPairsPerStep;
    for (int row = 0; row < frame.height; ++row) {
        const uint8_t* yRow = frame.y + static_cast<ptrdiff_t>(row) * frame.lumaPitch;
        uint8_t* out = frame.dst + static_cast<ptrdiff_t>(row) * frame.dstPitch;
        ChromaRowPair chroma = SelectChromaRows(frame, row);
        for (int step = 0; step < steps; ++step) {
            int pair = step * kPairsPerStep;
            __m128i cb = Blend(chroma.cbA + pair, chroma.cbB + pair, chroma.blend);
            __m128i cr = Blend(chroma.crA + pair, chroma.crB + pair, chroma.blend);
            __m128i cbcrLow = _mm_unpacklo_epi8(cb, cr);
            __m128i cbcrHigh = _mm_unpackhi_epi8(cb, cr);
            __m128i yLow = LoadSse2(yRow + 2 * pair);
            __m128i yHigh = LoadSse2(yRow + 2 * pair + 16);
            uint8_t* o = out + 4 * pair;
            StoreSse2(o, _mm_unpacklo_epi8(yLow, cbcrLow));
            StoreSse2(o + 16, _mm_unpackhi_epi8(yLow, cbcrLow));
            StoreSse2(o + 32, _mm_unpacklo_epi8(yHigh, cbcrHigh));
            StoreSse2(o + 48, _mm_unpackhi_epi8(yHigh, cbcrHigh));
        }
        WriteYuy2RowPlain(out, yRow, chroma, frame.width, steps * kPairsPerStep);
    }
}

} // namespace sl
