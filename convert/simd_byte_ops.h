// Unaligned 8- and 16-byte loads and stores for the conversion code's MMX and
// SSE2 loops, and the truncating averages plain MMX lacks, written once. Each carries the target of the loops that use it,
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

// The per-field (a + b) >> 1 of four 16-bit pixels (rgb16_fields.h):
// (a & b) + ((a ^ b) >> 1) field by field, where clearing each field's lowest
// bit before the shift keeps it from falling into the field below, and bits
// outside the fields come out 0.
__attribute__((target("mmx"))) inline __m64 AverageRgb16FieldsMmx(__m64 a, __m64 b, uint16_t fieldBits,
                                                                  uint16_t fieldBitsAboveLowest)
{
    __m64 common = _mm_and_si64(_mm_and_si64(a, b), _mm_set1_pi16(static_cast<short>(fieldBits)));
    __m64 differing = _mm_and_si64(_mm_xor_si64(a, b), _mm_set1_pi16(static_cast<short>(fieldBitsAboveLowest)));
    return _mm_add_pi16(common, _mm_srli_pi16(differing, 1));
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
