// Plain fills for the resampler and the chroma converters, and the 32-bit
// fill of the subtitle and picture code with its SSE2 twin.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sl {

// count bytes of value.
void FillBytes(void* dst, uint8_t value, size_t count);
// count 32-bit copies of value (dst needs no alignment).
void FillUint32(void* dst, uint32_t value, size_t count);
// count copies of the 16 bytes at pattern.
void FillBlocks16(void* dst, const void* pattern, size_t count);
// rowBytes bytes of value in each of rows rows, pitch bytes apart (signed);
// nothing when rowBytes or rows is 0.
void FillPlane(void* dst, ptrdiff_t pitch, uint8_t value, size_t rowBytes, size_t rows);

// byteCount / 4 copies of value from dst on; the 1 to 3 bytes of a remainder
// are left untouched. dst needs no alignment. Takes FillDwordsSse2 when
// g_simdFlags has kSimdSse2, else FillDwordsPlain; both write the same bytes.
void FillDwords(void* dst, uint32_t value, size_t byteCount);
// The reference: one word at a time.
void FillDwordsPlain(void* dst, uint32_t value, size_t byteCount);
// 16 bytes per store (aligned stores when dst is 16-byte aligned, else
// unaligned ones), then the last 1 to 3 words singly. Needs SSE2.
void FillDwordsSse2(void* dst, uint32_t value, size_t byteCount);

} // namespace sl
