// SSE2 twins of the loops in text_decoding.cpp. Each takes whole sixteen-
// byte pieces that lie inside the range and leaves the rest to the plain
// loop, so nothing outside the ranges the plain loops use is read or
// written. Loads and stores are unaligned; the functions realign their
// stack because hosts may call in with four-byte alignment.
#include "common/text_decoding.h"

#include <emmintrin.h>

#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

__attribute__((target("sse2"))) inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse2"))) inline void Store(wchar_t* out, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

__attribute__((target("sse2"))) inline void StoreWidened(__m128i v, wchar_t* out)
{
    __m128i zero = _mm_setzero_si128();
    Store(out, _mm_unpacklo_epi8(v, zero));
    Store(out + 8, _mm_unpackhi_epi8(v, zero));
}

__attribute__((target("sse2"))) inline __m128i SwapBytes(__m128i v)
{
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

} // namespace

SL_SSE2_ENTRY size_t FindLineEnd8Sse2(const uint8_t* p, size_t n)
{
    const __m128i lf = _mm_set1_epi8(0x0A);
    const __m128i cr = _mm_set1_epi8(0x0D);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = Load(p + i);
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (mask)
            return i + __builtin_ctz(mask);
    }
    return i + FindLineEnd8(p + i, n - i);
}

SL_SSE2_ENTRY size_t FindLineEnd16Sse2(const uint8_t* p, size_t n, bool bigEndian)
{
    // Units loaded as little-endian lanes: a high-byte-first LF reads 0x0A00.
    const __m128i lf = _mm_set1_epi16(bigEndian ? 0x0A00 : 0x000A);
    const __m128i cr = _mm_set1_epi16(bigEndian ? 0x0D00 : 0x000D);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i v = Load(p + 2 * i);
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)));
        if (mask)
            return i + __builtin_ctz(mask) / 2;
    }
    return i + FindLineEnd16(p + 2 * i, n - i, bigEndian);
}

SL_SSE2_ENTRY void WidenBytesSse2(const uint8_t* p, size_t n, wchar_t* out)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        StoreWidened(Load(p + i), out + i);
    WidenBytes(p + i, n - i, out + i);
}

SL_SSE2_ENTRY void CopyUnitsSse2(const uint8_t* p, size_t n, wchar_t* out)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        Store(out + i, Load(p + 2 * i));
    CopyUnits(p + 2 * i, n - i, out + i);
}

SL_SSE2_ENTRY void SwapUnitsSse2(const uint8_t* p, size_t n, wchar_t* out)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        Store(out + i, SwapBytes(Load(p + 2 * i)));
    SwapUnits(p + 2 * i, n - i, out + i);
}

SL_SSE2_ENTRY size_t DecodeUtf8Sse2(const uint8_t* p, size_t n, wchar_t* out)
{
    size_t i = 0;
    size_t o = 0; // never more than i, so out + o has room for sixteen more
    while (i + 16 <= n) {
        __m128i v = Load(p + i);
        int high = _mm_movemask_epi8(v);
        StoreWidened(v, out + o);
        if (!high) {
            i += 16;
            o += 16;
            continue;
        }
        // The ASCII bytes before the first high one are in place already.
        int ascii = __builtin_ctz(high);
        i += ascii;
        o += ascii;
        i = DecodeUtf8Sequence(p, i, n, out, &o);
    }
    return o + DecodeUtf8(p + i, n - i, out + o);
}

SL_SSE2_ENTRY size_t SkipAsciiSse2(const uint8_t* p, size_t i, size_t n)
{
    while (i + 16 <= n && _mm_movemask_epi8(Load(p + i)) == 0)
        i += 16;
    return SkipAscii(p, i, n);
}

} // namespace sl
