// The SSE2 twins of the blend kernels: eight pixels per step (none touched
// when all eight alphas are 0, the colour stored when all are 255), the
// remainder of a run by one more vector with the lanes outside it at alpha 0,
// rows narrower than a vector through the plain run (overlay_blend_run.h), so
// every byte equals the plain kernels'. Compiled for plain i686 with SSE2
// enabled per function; called only through the kernel table when g_simdFlags
// has kSimdSse2.
#include "render/raster/overlay_blend.h"
#include "render/raster/overlay_blend_run.h"

#include <algorithm>
#include <cstddef>

#include <emmintrin.h>

#define SL_SSE2 __attribute__((target("sse2")))
// Kernel entry points realign the stack: callers may hold only 4 bytes of
// alignment and the kernels spill vectors.
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

struct Sse2Constants {
    __m128i zero;
    __m128i lowBytes; // 0x00FF in each 16-bit lane
};

SL_SSE2 inline Sse2Constants MakeConstants() { return {_mm_setzero_si128(), _mm_set1_epi16(0x00FF)}; }

// B, G, R, 0 of a colour as 16-bit lanes, twice (two pixels).
SL_SSE2 inline __m128i ColorLanes(uint32_t color, __m128i zero)
{
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(color & 0x00FFFFFF)), zero);
    return _mm_unpacklo_epi64(c, c);
}

// Four target pixels with alphas given as 16-bit pairs a0 a0 a1 a1 a2 a2 a3 a3.
SL_SSE2 inline void BlendFour(uint8_t* pixels, __m128i alphaPairs, __m128i color, const Sse2Constants& k)
{
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    __m128i a01 = _mm_unpacklo_epi32(alphaPairs, alphaPairs);
    __m128i a23 = _mm_unpackhi_epi32(alphaPairs, alphaPairs);
    __m128i d01 = _mm_unpacklo_epi8(d, k.zero);
    __m128i d23 = _mm_unpackhi_epi8(d, k.zero);
    // d * (256 - a) + colour * (a + 1) is (d << 8) + colour + (colour - d) * a,
    // with one multiply. The sum is at most 255 * 257, so taken modulo 2^16
    // (where a negative product wraps) it is the sum itself.
    d01 = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(d01, 8), color), _mm_mullo_epi16(_mm_sub_epi16(color, d01), a01));
    d23 = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(d23, 8), color), _mm_mullo_epi16(_mm_sub_epi16(color, d23), a23));
    d01 = _mm_srli_epi16(d01, 8);
    d23 = _mm_srli_epi16(d23, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_packus_epi16(d01, d23));
}

// The colour and its derived vectors for one run.
struct RunColor {
    uint32_t color;
    __m128i opacity16;
    __m128i lanes; // ColorLanes
    // a = 255 gives the colour itself with transparency 0: d * 1 + colour *
    // 256 >> 8 is the colour for any d <= 255, and T * 1 >> 8 is 0.
    __m128i opaquePixels;
};

SL_SSE2 inline RunColor MakeRunColor(uint32_t color, const Sse2Constants& k)
{
    return {color, _mm_set1_epi16(static_cast<short>(color >> 24)), ColorLanes(color, k.zero),
            _mm_set1_epi32(static_cast<int>(color & 0x00FFFFFF))};
}

// Pixels [i, i + 8) of one row, those whose lane in keep is all ones: the
// others get alpha 0 and keep their bytes. kPlane: the selected plane byte
// (0 fill, 1 widened); kBorder reads the ring widened - fill.
template <int kPlane, bool kBorder, bool kMasked>
SL_SSE2 inline void BlendEight(const uint8_t* fill, const uint8_t* mask, uint8_t* target, int32_t i, __m128i keep,
                               const RunColor& color, const Sse2Constants& k)
{
    __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fill + 2 * i));
    __m128i c;
    if (kBorder)
        c = _mm_subs_epu16(_mm_srli_epi16(ov, 8), _mm_and_si128(ov, k.lowBytes));
    else if (kPlane == 0)
        c = _mm_and_si128(ov, k.lowBytes);
    else
        c = _mm_srli_epi16(ov, 8);
    __m128i a;
    if (kMasked) {
        __m128i m = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i)), k.zero);
        // c * m fits 16 bits; (c * m * o) >> 12 from the 32-bit product's
        // two halves.
        __m128i p = _mm_mullo_epi16(c, m);
        __m128i lo = _mm_mullo_epi16(p, color.opacity16);
        __m128i hi = _mm_mulhi_epu16(p, color.opacity16);
        a = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(hi, 4), _mm_srli_epi16(lo, 12)), k.lowBytes);
    } else {
        a = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(c, color.opacity16), 6), k.lowBytes);
    }
    a = _mm_and_si128(a, keep);
    // Empty coverage leaves the pixels as they are.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, k.zero)) == 0xFFFF)
        return;
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, k.lowBytes)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * i), color.opaquePixels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * i + 16), color.opaquePixels);
        return;
    }
    BlendFour(target + 4 * i, _mm_unpacklo_epi16(a, a), color.lanes, k);
    BlendFour(target + 4 * i + 16, _mm_unpackhi_epi16(a, a), color.lanes, k);
}

// Pixels [begin, end) of a row of rowWidth pixels in one colour (as
// BlendEight). The pixels after the last whole vector are blended by one more
// vector that ends at end (or at the row's end) with the lanes outside
// [begin, end) given alpha 0: every pixel of the row can be read and written
// back, and a pixel with alpha 0 keeps its bytes. Rows narrower than a
// vector go through the plain run.
template <int kPlane, bool kBorder, bool kMasked>
SL_SSE2 void BlendRunSse2(const uint8_t* fill, const uint8_t* mask, uint8_t* target, int32_t begin, int32_t end,
                          int32_t rowWidth, uint32_t color, const Sse2Constants& k)
{
    if (begin >= end)
        return;
    const RunColor runColor = MakeRunColor(color, k);
    const __m128i allLanes = _mm_cmpeq_epi16(k.zero, k.zero);
    int32_t i = begin;
    for (; i + 8 <= end; i += 8)
        BlendEight<kPlane, kBorder, kMasked>(fill, mask, target, i, allLanes, runColor, k);
    if (i == end)
        return;
    if (rowWidth < 8) {
        BlendRun<kBorder, kMasked>(fill + (kBorder ? 1 : kPlane), fill, mask, target, i, end, color);
        return;
    }
    // j <= i and end <= j + 8 <= rowWidth; lanes i - j .. end - j - 1 are
    // the remaining pixels (0 <= i - j < end - j <= 8).
    const int32_t j = std::min(i, rowWidth - 8);
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i keep = _mm_and_si128(_mm_cmpgt_epi16(lanes, _mm_set1_epi16(static_cast<short>(i - j - 1))),
                                       _mm_cmplt_epi16(lanes, _mm_set1_epi16(static_cast<short>(end - j))));
    BlendEight<kPlane, kBorder, kMasked>(fill, mask, target, j, keep, runColor, k);
}

// Rows ahead of the one blended whose bytes are asked for in advance.
constexpr int32_t kPrefetchRowsAhead = 2;

// PREFETCHT0 written out: for this plain i686 target the compiler drops
// _mm_prefetch even inside the SSE2 functions.
SL_SSE2 inline void PrefetchLine(const uint8_t* p)
{
    __asm__ volatile("prefetcht0 %0" : : "m"(*reinterpret_cast<const char*>(p)));
}

// Asks the cache for the bytes of painted row y (overlay, mask, target from
// its first painted pixel's row pointers): a row's runs are short and start
// at another place of the picture on every row, which the processor's own
// prefetch does not foresee, so without this each row waits for its misses.
template <bool kMasked>
SL_SSE2 inline void PrefetchPaintedRow(const OverlayBlendArgs& args, int32_t y, const uint8_t* fill,
                                       const uint8_t* mask, const uint8_t* target)
{
    const PaintedColumns painted = PaintedColumnsOfRow(args, y);
    if (painted.begin >= painted.end)
        return;
    // 64-byte lines: 16 target pixels, 32 overlay pixels, 64 mask bytes; the
    // last pixel's line besides, as the steps start at the first pixel.
    const int32_t last = painted.end - 1;
    for (int32_t x = painted.begin; x < painted.end; x += 16)
        PrefetchLine(target + 4 * x);
    PrefetchLine(target + 4 * last);
    for (int32_t x = painted.begin; x < painted.end; x += 32)
        PrefetchLine(fill + 2 * x);
    PrefetchLine(fill + 2 * last + 1);
    if (kMasked) {
        for (int32_t x = painted.begin; x < painted.end; x += 64)
            PrefetchLine(mask + x);
        PrefetchLine(mask + last);
    }
}

template <int kPlane, bool kBorder, bool kMasked>
SL_SSE2 void BlendRowsSse2(const OverlayBlendArgs& args, bool switched)
{
    const Sse2Constants k = MakeConstants();
    const int32_t columnsA = switched ? ColumnsOfColorA(args) : args.width;
    const uint32_t colorB = switched ? args.colors->colorB : 0;
    const uint8_t* fill = args.fill;
    const uint8_t* mask = args.mask;
    uint8_t* target = args.target;
    const ptrdiff_t fillAhead = static_cast<ptrdiff_t>(kPrefetchRowsAhead) * 2 * args.overlayStride;
    const ptrdiff_t maskAhead = kMasked ? static_cast<ptrdiff_t>(kPrefetchRowsAhead) * args.maskStride : 0;
    const ptrdiff_t targetAhead = static_cast<ptrdiff_t>(kPrefetchRowsAhead) * args.targetPitch;
    for (int32_t y = 0; y < args.height; ++y) {
        if (y + kPrefetchRowsAhead < args.height)
            PrefetchPaintedRow<kMasked>(args, y + kPrefetchRowsAhead, fill + fillAhead, kMasked ? mask + maskAhead : mask,
                                        target + targetAhead);
        const PaintedColumns painted = PaintedColumnsOfRow(args, y);
        BlendRunSse2<kPlane, kBorder, kMasked>(fill, mask, target, painted.begin, std::min(painted.end, columnsA),
                                               args.width, args.colorA, k);
        if (columnsA < args.width)
            BlendRunSse2<kPlane, kBorder, kMasked>(fill, mask, target, std::max(painted.begin, columnsA),
                                                   painted.end, args.width, colorB, k);
        fill += 2 * args.overlayStride;
        if (kMasked)
            mask += args.maskStride;
        target += args.targetPitch;
    }
}

template <bool kMasked>
SL_SSE2 void BlendPlaneRowsSse2(const OverlayBlendArgs& args, bool switched)
{
    if (args.coverage == args.fill)
        BlendRowsSse2<0, false, kMasked>(args, switched);
    else
        BlendRowsSse2<1, false, kMasked>(args, switched);
}

} // namespace

SL_SSE2_ENTRY void BlendPlaneSse2(const OverlayBlendArgs& args) { BlendPlaneRowsSse2<false>(args, false); }
SL_SSE2_ENTRY void BlendBorderSse2(const OverlayBlendArgs& args) { BlendRowsSse2<1, true, false>(args, false); }
SL_SSE2_ENTRY void BlendPlaneSwitchedSse2(const OverlayBlendArgs& args) { BlendPlaneRowsSse2<false>(args, true); }
SL_SSE2_ENTRY void BlendBorderSwitchedSse2(const OverlayBlendArgs& args) { BlendRowsSse2<1, true, false>(args, true); }
SL_SSE2_ENTRY void BlendPlaneMaskedSse2(const OverlayBlendArgs& args) { BlendPlaneRowsSse2<true>(args, false); }
SL_SSE2_ENTRY void BlendBorderMaskedSse2(const OverlayBlendArgs& args) { BlendRowsSse2<1, true, true>(args, false); }
SL_SSE2_ENTRY void BlendPlaneMaskedSwitchedSse2(const OverlayBlendArgs& args) { BlendPlaneRowsSse2<true>(args, true); }
SL_SSE2_ENTRY void BlendBorderMaskedSwitchedSse2(const OverlayBlendArgs& args)
{
    BlendRowsSse2<1, true, true>(args, true);
}

SL_SSE2_ENTRY void BlendSolidRunSse2(uint8_t* pixels, int32_t count, uint32_t color)
{
    const Sse2Constants k = MakeConstants();
    const uint32_t a = color >> 24;
    const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - a));
    const __m128i give = _mm_mullo_epi16(ColorLanes(color, k.zero), _mm_set1_epi16(static_cast<short>(a + 1)));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
        __m128i d01 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, k.zero), keep), give), 8);
        __m128i d23 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, k.zero), keep), give), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4 * i), _mm_packus_epi16(d01, d23));
    }
    if (i < count)
        BlendSolidRun(pixels + 4 * i, count - i, color);
}

} // namespace sl
