// The byte-copy primitives behind CopyImageRect, the rectangle copy used for
// every same-layout plane copy, and the end-of-SIMD functions.
//
// Every primitive copies count bytes from src to dst, forward; the buffers
// must not overlap and need no alignment. Each gives exactly the bytes
// memcpy gives. The MMX and SSE ones leave the MMX state in use and their
// non-temporal stores unfenced: run the matching store fence (g_storeFence
// after CopyImageRect does it) before floating-point code or before another
// thread reads the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu_features.h"

namespace sl {

using CopyBytesFunction = void (*)(void* dst, const void* src, size_t count);
using StoreFenceFunction = void (*)();

// The primitive and the fence that CopyImageRect uses, chosen by
// InitCopyFunctions. Before start-up they are CopyBytesAligned8 and
// StoreFenceNone, which run on any processor.
extern CopyBytesFunction g_copyBytes;
extern StoreFenceFunction g_storeFence;

// SSE2: with count >= 128 and both addresses 16-byte aligned, 128-byte blocks
// through aligned loads and non-temporal stores (the source prefetched one
// block ahead), then the last count % 128 bytes singly; otherwise
// CopyBytesSse. Needs SSE2 and the OS's XMM support.
void CopyBytesSse2(void* dst, const void* src, size_t count);
// Integer SSE: 64-byte blocks of MMX loads and non-temporal 8-byte stores,
// then 8-byte non-temporal moves, then the last 0 to 7 bytes with a byte
// string move. Needs MMX and integer SSE.
void CopyBytesSse(void* dst, const void* src, size_t count);
// count / 4 four-byte moves, then the last 0 to 3 bytes singly. Any x86.
void CopyBytesPlain(void* dst, const void* src, size_t count);
// When dst, src and count are all multiples of 8, CopyQwordsFpu; otherwise
// memcpy. Any x86 with an FPU (MMX state must not be in use).
void CopyBytesAligned8(void* dst, const void* src, size_t count);
// Copies qwordCount 8-byte units, two at a time, through the FPU's 64-bit
// integer loads and stores (exact for every bit pattern). The MMX state must
// not be in use.
void CopyQwordsFpu(void* dst, const void* src, size_t qwordCount);

// The store fences: nothing; leave the MMX state; leave it and fence the
// non-temporal stores.
void StoreFenceNone();
void StoreFenceEmms();
void StoreFenceEmmsSfence();

// Chooses g_copyBytes and g_storeFence from the active feature word and
// returns that word:
//   SSE2 -> CopyBytesSse2, emms + sfence;  SSE or integer SSE -> CopyBytesSse,
//   emms + sfence;  MMX -> CopyBytesPlain, emms;  else CopyBytesAligned8, nothing.
CpuFeatureFlags InitCopyFunctions();
// The choice itself, for a given word; start-up uses it.
void SelectCopyFunctions(CpuFeatureFlags word);

// Copies rows rows of rowBytes bytes; each address then advances by its own
// (signed) pitch. Rows that lie back to back in both images (pitches equal to
// rowBytes, or both equal to -rowBytes) are copied by one g_copyBytes call;
// ends with g_storeFence. Nothing when rowBytes or rows is 0. The two images
// must not overlap.
void CopyImageRect(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, size_t rowBytes,
                   size_t rows);

// After SIMD loops: a store fence when g_hasIntegerSse, then leaves the MMX
// state when g_hasMmx.
void EndSimd();

} // namespace sl
