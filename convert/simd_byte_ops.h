// Unaligned 8- and 16-byte loads and stores for the conversion code's MMX and
// SSE2 loops, and the truncating byte average plain MMX lacks, written once. Each carries the target of the loops that use it,
// so call the MMX pair only from MMX functions and the SSE2 pair only from
// SSE2 functions.
#pragma once

#include <emmintrin.h>
#include <mmintrin.h>

#include <cstdint>
#include <cstring>

namespace sl {

__attribute__((target("mmx"))) inline __m64 LoadMmx(const uint8_t* p)
{
    __m64 v;
    memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("mmx"))) inline void StoreMmx(uint8_t* p, __m64 v) { memcpy(p, &v, sizeof v); }

// (a + b) >> 1 per byte: the common bits plus half the differing ones,
// whose shift must not carry a bit across into the byte below.
__attribute__((target("mmx"))) inline __m64 AverageDownMmx(__m64 a, __m64 b)
{
    __m64 halfDiff = _mm_and_si64(_mm_srli_pi16(_mm_xor_si64(a, b), 1), _mm_set1_pi8(0x7f));
    return _mm_add_pi8(_mm_and_si64(a, b), halfDiff);
}

__attribute__((target("sse2"))) inline __m128i LoadSse2(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse2"))) inline void StoreSse2(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

} // namespace sl
