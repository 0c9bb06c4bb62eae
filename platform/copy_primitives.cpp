/*
 * Copies byte runs and pitched rectangles with moves picked to suit the processor.
 * SelectCopyFunctions stores a copy primitive and its matching fence in two globals; CopyImageRect
 * reads them, copies the rectangle as one run or row by row, and fences once at the end. The
 * primitives hand work down: CopyBytesSse2 passes short or misaligned runs to CopyBytesSse, and
 * odd tails end in MoveBytes. The assembly loops advance pointers with 32-bit adds, so the code is
 * tied to 32-bit x86.
 */
#include "platform/copy_primitives.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace sl {

// Both start values are function addresses fixed at build time, so a copy made before
// InitCopyFunctions, even from a static constructor, finds a usable pair.
CopyBytesFunction g_copyBytes = CopyBytesAligned8;
StoreFenceFunction g_storeFence = StoreFenceNone;

namespace {

// A byte string move (rep movsb), forward; the direction flag is clear by
// the calling convention.
inline void MoveBytes(uint8_t* dst, const uint8_t* src, size_t count)
{
    // A count of 0 moves nothing, so callers pass a remainder untested. The pointers are by-value
    // copies: the caller's do not advance, which makes this the last step of a copy.
    asm volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(count) : : "memory");
}

// Eight MMX loads and eight non-temporal 8-byte stores per 64-byte block.
__attribute__((target("mmx"))) void StreamBlocks64Mmx(uint8_t*& dst, const uint8_t*& src, size_t blocks)
{
    // The count is tested after the block, so blocks must be at least 1: 0 would wrap on decl and
    // keep copying. dst and src are references, so the caller continues where the loop stopped.
    asm volatile("1:\n\t"
                 "movq    0(%1), %%mm0\n\t"
                 "movq    8(%1), %%mm1\n\t"
                 "movq   16(%1), %%mm2\n\t"
                 "movq   24(%1), %%mm3\n\t"
                 "movq   32(%1), %%mm4\n\t"
                 "movq   40(%1), %%mm5\n\t"
                 "movq   48(%1), %%mm6\n\t"
                 "movq   56(%1), %%mm7\n\t"
                 "movntq %%mm0,  0(%0)\n\t"
                 "movntq %%mm1,  8(%0)\n\t"
                 "movntq %%mm2, 16(%0)\n\t"
                 "movntq %%mm3, 24(%0)\n\t"
                 "movntq %%mm4, 32(%0)\n\t"
                 "movntq %%mm5, 40(%0)\n\t"
                 "movntq %%mm6, 48(%0)\n\t"
                 "movntq %%mm7, 56(%0)\n\t"
                 "addl   $64, %1\n\t"
                 "addl   $64, %0\n\t"
                 "decl   %2\n\t"
                 "jnz    1b"
                 : "+r"(dst), "+r"(src), "+r"(blocks)
                 :
                 : "memory", "cc", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
}

__attribute__((target("mmx"))) void StreamQwordsMmx(uint8_t*& dst, const uint8_t*& src, size_t qwords)
{
    // Also tests at the bottom, so qwords must not be 0.
    asm volatile("1:\n\t"
                 "movq   (%1), %%mm0\n\t"
                 "movntq %%mm0, (%0)\n\t"
                 "addl   $8, %1\n\t"
                 "addl   $8, %0\n\t"
                 "decl   %2\n\t"
                 "jnz    1b"
                 : "+r"(dst), "+r"(src), "+r"(qwords)
                 :
                 : "memory", "cc", "mm0");
}

} // namespace

// The attribute realigns the stack on entry, because 32-bit callers may supply only 4-byte
// alignment while spilled __m128i values need 16.
__attribute__((target("sse2"), force_align_arg_pointer)) void CopyBytesSse2(void* dst, const void* src,
                                                                             size_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    // Aligned loads and streaming stores fault on a misaligned address. OR-ing the addresses
    // checks both at once: 0x1000 | 0x2008 leaves 8 in the low four bits, so that pair goes to
    // CopyBytesSse.
    if (count < 128 || ((reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(s)) & 15) != 0) {
        CopyBytesSse(dst, src, count);
        return;
    }
    // For count 300 this runs twice, streaming 256 bytes, and leaves 44 for MoveBytes.
    for (size_t blocks = count / 128; blocks > 0; --blocks) {
        // Prefetching past the end of the source is harmless: prefetches
        // never fault.
        _mm_prefetch(reinterpret_cast<const char*>(s) + 128, _MM_HINT_NTA);
        const auto* in = reinterpret_cast<const __m128i*>(s);
        __m128i r0 = _mm_load_si128(in + 0);
        __m128i r1 = _mm_load_si128(in + 1);
        __m128i r2 = _mm_load_si128(in + 2);
        __m128i r3 = _mm_load_si128(in + 3);
        __m128i r4 = _mm_load_si128(in + 4);
        __m128i r5 = _mm_load_si128(in + 5);
        __m128i r6 = _mm_load_si128(in + 6);
        __m128i r7 = _mm_load_si128(in + 7);
        auto* out = reinterpret_cast<__m128i*>(d);
        _mm_stream_si128(out + 0, r0);
        _mm_stream_si128(out + 1, r1);
        _mm_stream_si128(out + 2, r2);
        _mm_stream_si128(out + 3, r3);
        _mm_stream_si128(out + 4, r4);
        _mm_stream_si128(out + 5, r5);
        _mm_stream_si128(out + 6, r6);
        _mm_stream_si128(out + 7, r7);
        s += 128;
        d += 128;
    }
    MoveBytes(d, s, count % 128);
}

void CopyBytesSse(void* dst, const void* src, size_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    // The size tests keep zero counts out of the two assembly loops. For count 100, one block
    // takes 64 bytes, four qwords take 32 and MoveBytes the last 4.
    if (count >= 64)
        StreamBlocks64Mmx(d, s, count / 64);
    count %= 64;
    if (count >= 8)
        StreamQwordsMmx(d, s, count / 8);
    MoveBytes(d, s, count % 8);
}

void CopyBytesPlain(void* dst, const void* src, size_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    size_t dwords = count / 4;
    // The instruction leaves d and s just past the last dword, where MoveBytes resumes: count 11
    // gives two dwords, then 3 bytes.
    asm volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(dwords) : : "memory");
    MoveBytes(d, s, count % 4);
}

void CopyQwordsFpu(void* dst, const void* src, size_t qwordCount)
{
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    // fild/fistp of a 64-bit integer is exact for every bit pattern (the
    // 80-bit format has a 64-bit significand, and precision control does not
    // apply to loads), unlike fld/fstp of a double, which quiets NaNs.
    size_t pairs = qwordCount / 2;
    if (pairs > 0) {
        // The FPU registers form a stack, so the second value loaded is stored first, at offset 8.
        // Two registers must be free on entry; after MMX code all are marked in use, and the loads
        // would yield an invalid value instead of the data.
        asm volatile("1:\n\t"
                     "fildq  0(%1)\n\t"
                     "fildq  8(%1)\n\t"
                     "fistpq 8(%0)\n\t"
                     "fistpq 0(%0)\n\t"
                     "addl   $16, %1\n\t"
                     "addl   $16, %0\n\t"
                     "decl   %2\n\t"
                     "jnz    1b"
                     : "+r"(d), "+r"(s), "+r"(pairs)
                     :
                     : "memory", "cc", "st", "st(1)");
    }
    // d and s are already past the pairs: with 5 qwords, this one lies at byte 32.
    if (qwordCount & 1)
        asm volatile("fildq (%1)\n\t"
                     "fistpq (%0)"
                     :
                     : "r"(d), "r"(s)
                     : "memory", "st");
}

void CopyBytesAligned8(void* dst, const void* src, size_t count)
{
    // One test covers both addresses and the size, so count / 8 drops no bytes; a count of 20 goes
    // to memcpy.
    if (((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src) | count) & 7) == 0)
        CopyQwordsFpu(dst, src, count / 8);
    else
        memcpy(dst, src, count);
}

void StoreFenceNone() {}

void StoreFenceEmms() { asm volatile("emms" : : : "memory"); }

// Streaming stores are weakly ordered; sfence makes them visible before any later store. Without
// emms, the next x87 code would find its register stack full.
void StoreFenceEmmsSfence() { asm volatile("emms\n\tsfence" : : : "memory"); }

void SelectCopyFunctions(CpuFeatureFlags word)
{
    // Tested from most to least capable, first match wins. Primitive and fence must change
    // together: CopyBytesSse2 can fall back to MMX code, so its fence needs emms too. These are
    // plain writes, so no other thread may be copying meanwhile.
    if (word & kCpuSse2) {
        g_copyBytes = CopyBytesSse2;
        g_storeFence = StoreFenceEmmsSfence;
    } else if (word & (kCpuSse | kCpuIntegerSse)) {
        g_copyBytes = CopyBytesSse;
        g_storeFence = StoreFenceEmmsSfence;
    } else if (word & kCpuMmx) {
        g_copyBytes = CopyBytesPlain;
        g_storeFence = StoreFenceEmms;
    } else {
        g_copyBytes = CopyBytesAligned8;
        g_storeFence = StoreFenceNone;
    }
}

CpuFeatureFlags InitCopyFunctions()
{
    CpuFeatureFlags word = GetCpuFeatures();
    SelectCopyFunctions(word);
    return word;
}

void CopyImageRect(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, size_t rowBytes,
                   size_t rows)
{
    // Also protects the division by rowBytes and the row loop below, which copies before it tests.
    if (rowBytes == 0 || rows == 0)
        return;
    CopyBytesFunction copy = g_copyBytes;
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    // Back-to-back rows become one copy when the block's size is
    // representable; otherwise (a caller's nonsense) the rows go one by one.
    const size_t kMaxBlock = static_cast<size_t>(PTRDIFF_MAX);
    // Dividing avoids overflow in the check itself: 0x10000 bytes by 0x8000 rows fails, since
    // 0x7FFFFFFF / 0x10000 is 0x7FFF.
    bool blockFits = rowBytes <= kMaxBlock && rows <= kMaxBlock / rowBytes;
    auto signedRow = static_cast<ptrdiff_t>(rowBytes);
    if (blockFits && dstPitch == signedRow && srcPitch == signedRow) {
        copy(d, s, rowBytes * rows);
    } else if (blockFits && dstPitch == -signedRow && srcPitch == -signedRow) {
        // Bottom-up on both sides: the block starts at the last row.
        auto back = static_cast<ptrdiff_t>(rows - 1) * dstPitch;
        // With 3 rows of 720 bytes and pitch -720, back is -1440, and the 2160 bytes copied from
        // there end with the first row.
        copy(d + back, s + back, rowBytes * rows);
    } else {
        for (size_t y = 0;;) {
            copy(d, s, rowBytes);
            // Leaving before the advance keeps both pointers from stepping beyond the last row.
            if (++y == rows)
                break;
            d += dstPitch;
            s += srcPitch;
        }
    }
    // One fence serves all rows; the MMX state may stay in use between them because the primitives
    // paired with an emms fence do not use the FPU.
    g_storeFence();
}

void EndSimd()
{
    // The flags are tested separately because each instruction belongs to its own processor
    // feature and would be invalid without it.
    if (g_hasIntegerSse)
        asm volatile("sfence" : : : "memory");
    if (g_hasMmx)
        asm volatile("emms" : : : "memory");
}

} // namespace sl
