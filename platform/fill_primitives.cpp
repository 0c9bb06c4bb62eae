/*
 * Fills memory with bytes, 32-bit words or 16-byte blocks through memset, memcpy or SSE2 stores.
 * FillDwords reads g_simdFlags on each call to choose its route. Both routes end in FillUint32:
 * the plain one for all the words, the SSE2 one for those left after the last whole vector.
 */
#include "platform/fill_primitives.h"

#include <cstring>

#include <emmintrin.h>

#include "platform/simd_flags.h"

namespace sl {

void FillBytes(void* dst, uint8_t value, size_t count) { memset(dst, value, count); }

void FillUint32(void* dst, uint32_t value, size_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < count; ++i, d += 4)
        memcpy(d, &value, 4);
}

void FillBlocks16(void* dst, const void* pattern, size_t count)
{
    uint8_t block[16];
    memcpy(block, pattern, 16); // the pattern may lie inside dst
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < count; ++i, d += 16)
        memcpy(d, block, 16);
}

void FillPlane(void* dst, ptrdiff_t pitch, uint8_t value, size_t rowBytes, size_t rows)
{
    if (rowBytes == 0 || rows == 0)
        return;
    auto* d = static_cast<uint8_t*>(dst);
    // The row count is tested before d moves, so d never steps beyond the last row; with a
    // negative pitch that step could lead to before the buffer.
    for (size_t y = 0;;) {
        memset(d, value, rowBytes);
        if (++y == rows)
            break;
        d += pitch;
    }
}

void FillDwordsPlain(void* dst, uint32_t value, size_t byteCount)
{
    FillUint32(dst, value, byteCount / 4);
}

// The target attribute allows SSE2 code in this function alone, so the flag must be tested before
// the call. The stack is realigned on entry because a 32-bit caller may keep it only 4-byte
// aligned, too little for a spilled __m128i.
__attribute__((target("sse2"), force_align_arg_pointer)) void FillDwordsSse2(void* dst, uint32_t value,
                                                                              size_t byteCount)
{
    auto* d = static_cast<uint8_t*>(dst);
    size_t words = byteCount / 4;
    size_t vectors = words / 4;
    __m128i v = _mm_set1_epi32(static_cast<int>(value));
    if ((reinterpret_cast<uintptr_t>(d) & 15) == 0) {
        for (size_t i = 0; i < vectors; ++i, d += 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(d), v);
    } else {
        for (size_t i = 0; i < vectors; ++i, d += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }
    // For byteCount 45 there are 11 words: two vectors cover 32 bytes, three words go singly and
    // the last byte stays.
    FillUint32(d, value, words % 4);
}

void FillDwords(void* dst, uint32_t value, size_t byteCount)
{
    if (g_simdFlags & kSimdSse2)
        FillDwordsSse2(dst, value, byteCount);
    else
        FillDwordsPlain(dst, value, byteCount);
}

} // namespace sl
