// SSE2 twins of the line loops in text_decoding.cpp. Each handles whole
// sixteen-byte pieces that lie inside the range and leaves the rest to the
// plain loop, so nothing outside [p, p + n) is read and nothing outside
// out[0, n) is written.
#include "common/text_decoding.h"

#include <emmintrin.h>

namespace sl {

namespace {

// Bits of the bytes in v equal to LF or CR.
__attribute__((target("sse2"))) inline int LineEndMask(__m128i v)
{
    __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A));
    __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D));
    return _mm_movemask_epi8(_mm_or_si128(lf, cr));
}

__attribute__((target("sse2"))) inline void StoreWidened(__m128i v, wchar_t* out)
{
    __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
}

} // namespace

__attribute__((target("sse2"), force_align_arg_pointer)) size_t FindLineEnd16Sse2(const uint8_t* p,
                                                                                   size_t n,
                                                                                   bool bigEndian)
{
    // Units loaded as little-endian lanes: a high-byte-first LF reads 0x0A00.
    const __m128i lf = _mm_set1_epi16(bigEndian ? 0x0A00 : 0x000A);
    const __m128i cr = _mm_set1_epi16(bigEndian ? 0x0D00 : 0x000D);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)));
        if (mask)
            return i + __builtin_ctz(mask) / 2;
    }
    return i + FindLineEnd16(p + 2 * i, n - i, bigEndian);
}

__attribute__((target("sse2"), force_align_arg_pointer)) size_t WidenLineSse2(const uint8_t* p,
                                                                               size_t n,
                                                                               wchar_t* out)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        StoreWidened(v, out + i);
        int mask = LineEndMask(v);
        if (mask)
            return i + __builtin_ctz(mask);
    }
    return i + WidenLine(p + i, n - i, out + i);
}

__attribute__((target("sse2"), force_align_arg_pointer)) size_t DecodeUtf8LineSse2(const uint8_t* p,
                                                                                    size_t n,
                                                                                    wchar_t* out,
                                                                                    size_t* written)
{
    size_t i = 0;
    size_t o = 0; // never more than i: no sequence makes more characters than bytes
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        int stops = LineEndMask(v) | _mm_movemask_epi8(v);
        StoreWidened(v, out + o);
        if (!stops) {
            i += 16;
            o += 16;
            continue;
        }
        // The ASCII bytes before the first stop are in place already.
        int ascii = __builtin_ctz(stops);
        i += ascii;
        o += ascii;
        uint8_t b = p[i];
        if (b == 0x0A || b == 0x0D) {
            *written = o;
            return i;
        }
        i = DecodeUtf8Sequence(p, i, n, out, &o);
    }
    size_t tail = 0;
    size_t end = i + DecodeUtf8Line(p + i, n - i, out + o, &tail);
    *written = o + tail;
    return end;
}

__attribute__((target("sse2"), force_align_arg_pointer)) size_t SkipAsciiSse2(const uint8_t* p,
                                                                               size_t i, size_t n)
{
    while (i + 16 <= n &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))) == 0)
        i += 16;
    return SkipAscii(p, i, n);
}

} // namespace sl
