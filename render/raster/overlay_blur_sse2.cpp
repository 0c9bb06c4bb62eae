// The SSE2 twin of the gaussian row pass. Four outputs per step: for each
// pair of taps (j, j + 1) the two runs of four samples are interleaved as
// 16-bit words and multiplied with the weight pair by pmaddwd, which sums in
// 32 bits exactly as the plain loop does; the division by the kernel sum is
// the plain integer division. Compiled for plain i686 with SSE2 enabled per
// function; called only when g_simdFlags has kSimdSse2.
#include "render/raster/overlay_blur.h"

#include <emmintrin.h>

#include <vector>

#define SL_SSE2 __attribute__((target("sse2")))
// Entry points realign the stack: callers may hold only 4 bytes of alignment.
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

// Four samples of a plane with 2-byte pixels from pixel pointer at: the low
// byte of each of four words (8 bytes read: the last one belongs to the
// pixel after the fourth, which the caller keeps inside the row).
SL_SSE2 inline __m128i LoadFour(const uint8_t* at, __m128i lowBytes)
{
    return _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), lowBytes);
}

// Weight pairs (j, j + 1) for even j as one 32-bit word each (j low), the
// last one of an odd width with 0.
std::vector<int32_t> WeightPairs(const CBlurKernel& kernel)
{
    const std::vector<int32_t>& weights = kernel.Weights();
    std::vector<int32_t> pairs;
    for (size_t j = 0; j < weights.size(); j += 2) {
        const int32_t second = j + 1 < weights.size() ? weights[j + 1] : 0;
        pairs.push_back(int32_t((uint32_t(second) << 16) | uint32_t(weights[j])));
    }
    return pairs;
}

// The four 32-bit sums of a window: tapAt(j) points at the four samples
// that tap j multiplies.
template <class TapAt>
SL_SSE2 inline __m128i SumFour(const std::vector<int32_t>& pairWords, int32_t width, __m128i lowBytes,
                               TapAt tapAt)
{
    __m128i acc = _mm_setzero_si128();
    for (size_t k = 0; k < pairWords.size(); ++k) {
        const int32_t j = int32_t(2 * k);
        const __m128i a = LoadFour(tapAt(j), lowBytes);
        const __m128i b = j + 1 < width ? LoadFour(tapAt(j + 1), lowBytes) : _mm_setzero_si128();
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_set1_epi32(pairWords[k])));
    }
    return acc;
}

// Four sums divided by the kernel sum and clamped, as the plain pass does,
// to dst, dst + step, ...
SL_SSE2 inline void StoreFour(__m128i acc, int32_t sum, uint8_t* dst, int32_t step)
{
    alignas(16) int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), acc);
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t value = sums[k] / sum;
        dst[k * step] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

} // namespace

// Eight samples (16-bit words) of a plane with 2-byte pixels from pixel
// pointer at (16 bytes read).
SL_SSE2 inline __m128i LoadEight(const uint8_t* at, __m128i lowBytes)
{
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), lowBytes);
}

SL_SSE2_ENTRY void BoxBlurPassSse2(const OverlayPlane& copy, const OverlayPlane& plane)
{
    const int32_t r = copy.rowStride;
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    for (int32_t y = 1; y < plane.height - 1; ++y) {
        const uint8_t* row = copy.bytes + y * r;
        uint8_t* out = plane.bytes + y * plane.rowStride;
        int32_t x = 1;
        // Pixels x..x+7 read 16 bytes from pixel x+1 (up to a byte of pixel
        // x+9) and rewrite 16 bytes from pixel x: keep both inside the row.
        for (; x + 10 <= plane.width; x += 8) {
            const uint8_t* c = row + x * 2;
            const __m128i left = _mm_add_epi16(LoadEight(c - 2 - r, lowBytes), LoadEight(c - 2 + r, lowBytes));
            const __m128i right = _mm_add_epi16(LoadEight(c + 2 - r, lowBytes), LoadEight(c + 2 + r, lowBytes));
            const __m128i cross = _mm_add_epi16(_mm_add_epi16(LoadEight(c - 2, lowBytes), LoadEight(c + 2, lowBytes)),
                                                _mm_add_epi16(LoadEight(c - r, lowBytes), LoadEight(c + r, lowBytes)));
            __m128i v = _mm_slli_epi16(LoadEight(c, lowBytes), 2);
            v = _mm_add_epi16(v, _mm_slli_epi16(cross, 1));
            v = _mm_add_epi16(v, _mm_add_epi16(left, right));
            v = _mm_srli_epi16(v, 4);
            // The other plane's bytes of the same 16 are written back as read.
            __m128i* target = reinterpret_cast<__m128i*>(out + x * 2);
            const __m128i kept = _mm_andnot_si128(lowBytes, _mm_loadu_si128(target));
            _mm_storeu_si128(target, _mm_or_si128(kept, v));
        }
        for (; x < plane.width - 1; ++x)
            out[x * 2] = BoxBlurPixel(row + x * 2, 2, r);
    }
}

SL_SSE2_ENTRY void GaussianBlurColumnsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    const int32_t width = kernel.Width();
    const int32_t h = width / 2;
    const int32_t sum = kernel.Sum();
    const std::vector<int32_t> pairWords = WeightPairs(kernel);
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const int32_t rows = src.height;
    const auto row = [&](int32_t q) {
        if (q < 0)
            q += rows;
        else if (q >= rows)
            q -= rows;
        return src.bytes + q * src.rowStride;
    };
    for (int32_t p = 0; p < rows; ++p) {
        uint8_t* d = dst.bytes + p * dst.rowStride;
        int32_t x = 0;
        // Columns x..x+3 read one byte of column x+4: keep it in the row.
        for (; x + 5 <= src.width; x += 4) {
            const __m128i acc =
                SumFour(pairWords, width, lowBytes, [&](int32_t j) { return row(p + j - h) + x * 2; });
            StoreFour(acc, sum, d + x * 2, 2);
        }
        for (; x < src.width; ++x)
            d[x * 2] = BlurSample32(src.bytes + x * 2, rows, src.rowStride, p, kernel);
    }
}

SL_SSE2_ENTRY void GaussianBlurRowsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    const int32_t width = kernel.Width();
    const int32_t h = width / 2;
    const int32_t sum = kernel.Sum();
    const std::vector<int32_t> pairWords = WeightPairs(kernel);
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const int32_t count = src.width;
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* s = src.bytes + y * src.rowStride;
        uint8_t* d = dst.bytes + y * dst.rowStride;
        int32_t p = 0;
        for (; p < h && p < count; ++p)
            d[p * 2] = BlurSample32(s, count, 2, p, kernel);
        // The window of p..p+3 reads pixels p - h to p + h + 3 and one byte
        // of the pixel after: keep that inside the row.
        for (; p + h + 5 <= count; p += 4) {
            const uint8_t* first = s + (p - h) * 2;
            const __m128i acc = SumFour(pairWords, width, lowBytes, [&](int32_t j) { return first + j * 2; });
            StoreFour(acc, sum, d + p * 2, 2);
        }
        for (; p < count; ++p)
            d[p * 2] = BlurSample32(s, count, 2, p, kernel);
    }
}

} // namespace sl
