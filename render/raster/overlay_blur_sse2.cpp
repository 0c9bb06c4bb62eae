// The SSE2 twins of the gaussian passes and of the box pass. A gaussian step
// makes eight outputs: the kernel is symmetric, so the two taps at the same
// distance from the centre are added first as 16-bit words (at most 510),
// and pairs of those sums are multiplied with their weight pairs by pmaddwd,
// which sums in 32 bits exactly as the plain loop does. The division by the
// kernel sum is a 32x32-bit multiply and shift that gives the integer
// quotient for every sum of 8-bit samples (see MakeBlurQuotient). Compiled
// for plain i686 with SSE2 enabled per function; called only when
// g_simdFlags has kSimdSse2.
#include "render/raster/overlay_blur.h"

#include <emmintrin.h>

#include <algorithm>

#include "render/raster/overlay_blur_spans.h"

#define SL_SSE2 __attribute__((target("sse2")))
// Entry points realign the stack: callers may hold only 4 bytes of alignment.
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))
// The eight-output step inlined into its loop, where its constants stay in
// registers.
#define SL_SSE2_INLINE __attribute__((target("sse2"), always_inline))

namespace sl {

namespace {

// Eight samples of a plane with 2-byte pixels from pixel pointer at, as
// 16-bit words (16 bytes read: the last byte belongs to the pixel after the
// eighth, which the caller keeps inside the row).
SL_SSE2 inline __m128i LoadEightPixels(const uint8_t* at)
{
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi16(0x00FF));
}

// Eight samples of a scratch plane with 1-byte pixels, as 16-bit words.
SL_SSE2 inline __m128i LoadEightBytes(const uint8_t* at)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), _mm_setzero_si128());
}

// The kernel as the eight-output step uses it.
struct Sse2Kernel {
    const int32_t* pairWords; // CBlurKernel::MirroredPairWords
    int32_t pairCount;
    int32_t h;
    __m128i multiplier;
    __m128i shift;
};

SL_SSE2 inline Sse2Kernel MakeSse2Kernel(const CBlurKernel& kernel)
{
    const std::vector<int32_t>& words = kernel.MirroredPairWords();
    return {words.data(), int32_t(words.size()), kernel.Width() / 2,
            _mm_set1_epi32(int32_t(kernel.Quotient().multiplier)), _mm_cvtsi32_si128(kernel.Quotient().shift)};
}

// acc / sum of four non-negative 32-bit sums (quotients up to 255).
SL_SSE2 inline __m128i QuotientsOfFour(__m128i acc, const Sse2Kernel& k)
{
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(acc, k.multiplier), k.shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(acc, 32), k.multiplier), k.shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// The eight blurred outputs (16-bit words, 0..255) of a window whose tap j
// (0 <= j <= 2h) loadTap(j) gives as eight 16-bit words.
template <class LoadTap>
SL_SSE2_INLINE inline __m128i BlurEight(const Sse2Kernel& k, LoadTap loadTap)
{
    // Distance i from the centre: the centre tap alone, else the two taps.
    const auto mirrored = [&](int32_t i) SL_SSE2 {
        if (i == 0)
            return loadTap(k.h);
        if (i > k.h)
            return _mm_setzero_si128();
        return _mm_add_epi16(loadTap(k.h - i), loadTap(k.h + i));
    };
    __m128i low = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
    for (int32_t pair = 0; pair < k.pairCount; ++pair) {
        const __m128i nearer = mirrored(2 * pair);
        const __m128i farther = mirrored(2 * pair + 1);
        const __m128i weights = _mm_set1_epi32(k.pairWords[pair]);
        low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(nearer, farther), weights));
        high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(nearer, farther), weights));
    }
    return _mm_packs_epi32(QuotientsOfFour(low, k), QuotientsOfFour(high, k));
}

// Eight outputs (words 0..255) into the low bytes of eight 2-byte pixels at
// pixel pointer at; the other plane's bytes of the same 16 are written back
// as read.
SL_SSE2 inline void StoreEightPixels(uint8_t* at, __m128i values)
{
    __m128i* target = reinterpret_cast<__m128i*>(at);
    const __m128i kept = _mm_andnot_si128(_mm_set1_epi16(0x00FF), _mm_loadu_si128(target));
    _mm_storeu_si128(target, _mm_or_si128(kept, values));
}

SL_SSE2 inline void StoreEightBytes(uint8_t* at, __m128i values)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(values, values));
}

// Runs eight(x) for x, x + 8, ... over the part of span inside
// [blockBegin, blockEnd) (the last step moved back to end there), one(x)
// for the span's other pixels.
template <class Eight, class One>
SL_SSE2 inline void ForEachInSpan(PixelSpan span, int32_t blockBegin, int32_t blockEnd, Eight eight, One one)
{
    const int32_t begin = std::max(span.begin, blockBegin);
    const int32_t end = std::min(span.end, blockEnd);
    if (end - begin < 8) {
        for (int32_t x = span.begin; x < span.end; ++x)
            one(x);
        return;
    }
    for (int32_t x = span.begin; x < begin; ++x)
        one(x);
    int32_t x = begin;
    for (; x + 8 <= end; x += 8)
        eight(x);
    if (x < end)
        eight(end - 8);
    for (x = end; x < span.end; ++x)
        one(x);
}

// The last non-zero pixel of a row of 2-byte pixels whose pixel first is
// non-zero; nonZero(x) gives bit pairs for the non-zero pixels of x..x+7
// (which reads a byte of pixel x + 8).
template <class NonZero>
SL_SSE2 inline int32_t LastNonZero(const uint8_t* row, int32_t count, int32_t first, NonZero nonZero)
{
    int32_t last = count - 1;
    if (row[last * 2] != 0)
        return last;
    --last;
    for (; last - 7 > first; last -= 8) {
        if (const int32_t bits = nonZero(last - 7))
            return last - 7 + (31 - __builtin_clz(uint32_t(bits))) / 2;
    }
    while (row[last * 2] == 0)
        --last;
    return last;
}

// The row pass over span of one row with 2-byte pixels: output p to
// dst + (p - span.begin) * DstStep.
template <int DstStep>
SL_SSE2 inline void BlurRowSpan(const uint8_t* src, uint8_t* dst, int32_t count, PixelSpan span,
                                const CBlurKernel& kernel)
{
    const Sse2Kernel k = MakeSse2Kernel(kernel);
    dst -= span.begin * DstStep;
    // Outputs p..p+7 read pixels p - h to p + h + 7 and one byte of the
    // pixel after: no wrap, and all of it inside the row.
    ForEachInSpan(
        span, k.h, count - k.h - 1,
        [&](int32_t p) SL_SSE2_INLINE {
            const uint8_t* first = src + (p - k.h) * 2;
            const __m128i values = BlurEight(k, [&](int32_t j) SL_SSE2 { return LoadEightPixels(first + j * 2); });
            if constexpr (DstStep == 1)
                StoreEightBytes(dst + p, values);
            else
                StoreEightPixels(dst + p * 2, values);
        },
        [&](int32_t p) SL_SSE2 { dst[p * DstStep] = BlurSample32(src, count, 2, p, kernel); });
}

// The column pass of output row y over span of a row of 2-byte pixels from
// rows rows, eight pixels a step up to blockEnd: loadEight(q, x) gives
// pixels x..x+7 of row q as 16-bit words, one(x) the plain output of pixel
// x. Columns x..x+7 read and rewrite one byte of column x + 8, so blockEnd
// is below the row's width.
template <class LoadEight, class One>
SL_SSE2 inline void BlurColumnSpan(int32_t rows, int32_t y, uint8_t* dst, PixelSpan span, int32_t blockEnd,
                                   const CBlurKernel& kernel, LoadEight loadEight, One one)
{
    const Sse2Kernel k = MakeSse2Kernel(kernel);
    const auto row = [&](int32_t j) SL_SSE2 {
        int32_t q = y + j - k.h;
        q += q < 0 ? rows : 0;
        q -= q >= rows ? rows : 0;
        return q;
    };
    // Each tap is one row for all eight, so the wrap needs no care.
    ForEachInSpan(
        span, 0, blockEnd,
        [&](int32_t x) SL_SSE2_INLINE {
            StoreEightPixels(dst + x * 2, BlurEight(k, [&](int32_t j) SL_SSE2 { return loadEight(row(j), x); }));
        },
        [&](int32_t x) SL_SSE2 { dst[x * 2] = one(x); });
}

} // namespace

SL_SSE2_ENTRY void BlurRowSpanToBytesSse2(const uint8_t* src, int32_t /*step 2*/, uint8_t* dst, int32_t count,
                                          PixelSpan span, const CBlurKernel& kernel)
{
    BlurRowSpan<1>(src, dst, count, span, kernel);
}

SL_SSE2_ENTRY void BlurColumnSpanFromBytesSse2(const uint8_t* scratch, const ptrdiff_t* rowStarts, int32_t width,
                                               int32_t rows, int32_t y, uint8_t* dst, int32_t /*step 2*/, PixelSpan span,
                                               const CBlurKernel& kernel)
{
    // The scratch rows hold the span's pixels and no more: x + 8 <= span.end
    // keeps the 8-byte loads inside them.
    BlurColumnSpan(
        rows, y, dst, span, std::min(span.end, width - 1), kernel,
        [&](int32_t q, int32_t x) SL_SSE2 { return LoadEightBytes(scratch + (rowStarts[q] + x)); },
        [&](int32_t x) { return BlurScratchColumnSample32(scratch, rowStarts, rows, y, x, kernel); });
}

SL_SSE2_ENTRY void GaussianBlurRowsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    for (int32_t y = 0; y < src.height; ++y)
        BlurRowSpan<2>(src.bytes + y * src.rowStride, dst.bytes + y * dst.rowStride, src.width, {0, src.width},
                       kernel);
}

SL_SSE2_ENTRY void GaussianBlurColumnsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    for (int32_t y = 0; y < src.height; ++y)
        BlurColumnSpan(
            src.height, y, dst.bytes + y * dst.rowStride, {0, src.width}, src.width - 1, kernel,
            [&](int32_t q, int32_t x) SL_SSE2 { return LoadEightPixels(src.bytes + q * src.rowStride + x * 2); },
            [&](int32_t x) { return BlurSample32(src.bytes + x * 2, src.height, src.rowStride, y, kernel); });
}

// From the left, eight pixels at a time while the 16 bytes read stay inside
// the row; from the right the same, down to the first non-zero pixel.
// Not FindOverlayRowExtentsSse2: an OverlayPlane points at the plane's own
// byte of a padded row and knows neither the pixel start nor the plane.
SL_SSE2_ENTRY PixelSpan NonZeroPixelsSse2(const uint8_t* row, int32_t count)
{
    // Bit pairs set for the non-zero pixels of x..x+7.
    const auto nonZero = [&](int32_t x) SL_SSE2 {
        const __m128i zero = _mm_cmpeq_epi16(LoadEightPixels(row + x * 2), _mm_setzero_si128());
        return ~_mm_movemask_epi8(zero) & 0xFFFF;
    };
    int32_t first = 0;
    for (; first + 9 <= count; first += 8) {
        if (const int32_t bits = nonZero(first))
            return {first + __builtin_ctz(uint32_t(bits)) / 2, LastNonZero(row, count, first, nonZero) + 1};
    }
    while (first < count && row[first * 2] == 0)
        ++first;
    if (first == count)
        return {};
    return {first, LastNonZero(row, count, first, nonZero) + 1};
}

SL_SSE2_ENTRY void BoxBlurRowSpanSse2(const BoxCopyRows& copy, uint8_t* out, int32_t /*step 2*/, int32_t width,
                                      PixelSpan span)
{
    // Pixels x..x+7 rewrite 16 bytes from pixel x and read the copy rows
    // from pixel x - 1 to a byte of pixel x + 9: width - 2 keeps both inside
    // the rows of a whole-plane copy.
    ForEachInSpan(
        span, 1, width - 2,
        [&](int32_t x) SL_SSE2_INLINE {
            const ptrdiff_t at = ptrdiff_t(x - copy.first) * 2;
            const uint8_t* a = copy.above + at;
            const uint8_t* c = copy.centre + at;
            const uint8_t* b = copy.below + at;
            const __m128i left = _mm_add_epi16(LoadEightPixels(a - 2), LoadEightPixels(b - 2));
            const __m128i right = _mm_add_epi16(LoadEightPixels(a + 2), LoadEightPixels(b + 2));
            const __m128i cross = _mm_add_epi16(_mm_add_epi16(LoadEightPixels(c - 2), LoadEightPixels(c + 2)),
                                                _mm_add_epi16(LoadEightPixels(a), LoadEightPixels(b)));
            __m128i v = _mm_slli_epi16(LoadEightPixels(c), 2);
            v = _mm_add_epi16(v, _mm_slli_epi16(cross, 1));
            v = _mm_add_epi16(v, _mm_add_epi16(left, right));
            StoreEightPixels(out + x * 2, _mm_srli_epi16(v, 4));
        },
        [&](int32_t x) SL_SSE2 {
            const ptrdiff_t at = ptrdiff_t(x - copy.first) * 2;
            out[x * 2] = BoxBlurPixel(copy.above + at, copy.centre + at, copy.below + at, 2);
        });
}

SL_SSE2_ENTRY void BoxBlurPassSse2(const OverlayPlane& copy, const OverlayPlane& plane)
{
    for (int32_t y = 1; y < plane.height - 1; ++y) {
        const uint8_t* centre = copy.bytes + y * copy.rowStride;
        BoxBlurRowSpanSse2({centre - copy.rowStride, centre, centre + copy.rowStride, 0},
                           plane.bytes + y * plane.rowStride, 2, plane.width, {1, plane.width - 1});
    }
}

} // namespace sl
