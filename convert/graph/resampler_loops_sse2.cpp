// SSE2 forms of the integer table resamplers. They apply a paired table:
// each pair of taps multiplies two samples widened to 16 bits by the two
// 16-bit weights at once (pmaddwd), adds the rounding term 8192, shifts
// right by 14 and saturates to 0..255, which is the plain loop's arithmetic
// exactly. They load only the samples under the taps and finish a row's
// remainder through the plain loop, so they never read past a row's end.
#include <emmintrin.h>

#include "convert/graph/resampler_filter_output.h"
#include "convert/graph/resampler_loops.h"
#include "convert/graph/resampler_tables.h"

#define SL_SSE2 __attribute__((target("sse2")))
// Virtual methods are entered from plain code with whatever stack alignment
// the host gave (32-bit hosts may give 4 bytes).
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

namespace {

SL_SSE2 inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Eight outputs (bytes) of one column block: sums kept as two sets of four
// 32-bit lanes.
SL_SSE2 inline __m128i FilterColumns8(const uint8_t* const* rows, int x, const int32_t* paired, int taps)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_set1_epi32(1 << (kCoefficientShift - 1));
    __m128i high = low;
    for (int i = 0; i < taps; i += 2) {
        __m128i a = _mm_unpacklo_epi8(Load8(rows[i] + x), zero);
        __m128i b = _mm_unpacklo_epi8(Load8(rows[i + 1] + x), zero);
        __m128i weights = _mm_set1_epi32(paired[i]);
        low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights));
        high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights));
    }
    __m128i words = _mm_packs_epi32(_mm_srai_epi32(low, kCoefficientShift), _mm_srai_epi32(high, kCoefficientShift));
    return _mm_packus_epi16(words, words);
}

template <ResampleSamples S>
class CVerticalPairedResamplerSse2 final : public CVerticalResampler {
public:
    explicit CVerticalPairedResamplerSse2(const CFilterKernel& kernel)
    {
        BuildCoefficientTable(m_table, kernel);
        BuildPairedCoefficientTable(m_paired, kernel);
    }
    int GetTaps() const override { return m_table.Taps(); }
    SL_SSE2_ENTRY void ResampleRow(uint8_t* out, const uint8_t* const* rows, int width,
                                   int64_t position) const override
    {
        constexpr int kBytes = FilterOutput<S>::kBytes;
        int phase = PhaseOf(position);
        const int32_t* paired = m_paired.Phase(phase);
        int taps = m_table.Taps();
        int bytes = width * kBytes;
        // A 32-bit pixel's fourth byte is written 0.
        const __m128i keep = kBytes == 4 ? _mm_set1_epi32(0x00ffffff) : _mm_set1_epi32(-1);
        int x = 0;
        for (; x + 8 <= bytes; x += 8)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                             _mm_and_si128(FilterColumns8(rows, x, paired, taps), keep));
        const int32_t* weights = m_table.Phase(phase);
        for (; x < bytes; x += kBytes)
            FilterOutput<S>::Filter(out + x, weights, taps, [rows, x](int i) { return rows[i] + x; });
    }

private:
    CIntegerCoefficientTable m_table;
    CIntegerCoefficientTable m_paired;
};

// Two neighbouring pixels as words B0 B1 G0 G1 R0 R1 X0 X1, for pmaddwd.
SL_SSE2 inline __m128i PixelPair(const uint8_t* p)
{
    int32_t first, second;
    std::memcpy(&first, p, 4);
    std::memcpy(&second, p + 4, 4);
    __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second));
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

class CHorizontalPixelResamplerSse2 final : public CHorizontalResampler {
public:
    explicit CHorizontalPixelResamplerSse2(const CFilterKernel& kernel) { BuildPairedCoefficientTable(m_paired, kernel); }
    int GetTaps() const override { return m_paired.Taps(); }
    SL_SSE2_ENTRY void ResampleRun(uint8_t* out, const uint8_t* in, int count, int64_t position,
                                   int32_t step) const override
    {
        int taps = m_paired.Taps();
        for (int j = 0; j < count; ++j, position += step) {
            const uint8_t* first = in + static_cast<ptrdiff_t>(position >> 16) * 4;
            const int32_t* paired = m_paired.Phase(PhaseOf(position));
            __m128i acc = _mm_set1_epi32(1 << (kCoefficientShift - 1));
            for (int i = 0; i < taps; i += 2)
                acc = _mm_add_epi32(acc, _mm_madd_epi16(PixelPair(first + 4 * i), _mm_set1_epi32(paired[i])));
            __m128i words = _mm_packs_epi32(_mm_srai_epi32(acc, kCoefficientShift), acc);
            uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
            pixel &= 0x00ffffffu;
            std::memcpy(out + 4 * j, &pixel, 4);
        }
    }

private:
    CIntegerCoefficientTable m_paired;
};

// The two bytes under a pair of taps as words (b0, b1).
inline int32_t BytePair(const uint8_t* p) { return p[0] | p[1] << 16; }

// Four outputs per step: each 32-bit lane holds one output's pair of
// samples and its pair of weights, so the samples are gathered one pair at
// a time and nothing beyond the taps is loaded.
class CHorizontalByteResamplerSse2 final : public CHorizontalResampler {
public:
    explicit CHorizontalByteResamplerSse2(const CFilterKernel& kernel)
    {
        BuildCoefficientTable(m_table, kernel);
        BuildPairedCoefficientTable(m_paired, kernel);
    }
    int GetTaps() const override { return m_table.Taps(); }
    SL_SSE2_ENTRY void ResampleRun(uint8_t* out, const uint8_t* in, int count, int64_t position,
                                   int32_t step) const override
    {
        const int taps = m_table.Taps();
        int j = 0;
        for (; j + 4 <= count; j += 4, position += 4 * static_cast<int64_t>(step)) {
            const uint8_t* first[4];
            const int32_t* paired[4];
            for (int k = 0; k < 4; ++k) {
                int64_t p = position + k * static_cast<int64_t>(step);
                first[k] = in + (p >> 16);
                paired[k] = m_paired.Phase(PhaseOf(p));
            }
            __m128i acc = _mm_set1_epi32(1 << (kCoefficientShift - 1));
            for (int i = 0; i < taps; i += 2) {
                __m128i samples = _mm_setr_epi32(BytePair(first[0] + i), BytePair(first[1] + i),
                                                 BytePair(first[2] + i), BytePair(first[3] + i));
                __m128i weights = _mm_setr_epi32(paired[0][i], paired[1][i], paired[2][i], paired[3][i]);
                acc = _mm_add_epi32(acc, _mm_madd_epi16(samples, weights));
            }
            __m128i words = _mm_packs_epi32(_mm_srai_epi32(acc, kCoefficientShift), acc);
            int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(out + j, &four, 4);
        }
        for (; j < count; ++j, position += step) {
            const uint8_t* first = in + (position >> 16);
            FilterOutput<ResampleSamples::Bytes>::Filter(out + j, m_table.Phase(PhaseOf(position)), taps,
                                                         [first](int i) { return first + i; });
        }
    }

private:
    CIntegerCoefficientTable m_table;
    CIntegerCoefficientTable m_paired;
};

} // namespace

std::unique_ptr<CHorizontalResampler> CreateHorizontalPairedResamplerSse2(ResampleSamples samples,
                                                                          const CFilterKernel& kernel)
{
    if (samples == ResampleSamples::Bytes)
        return std::make_unique<CHorizontalByteResamplerSse2>(kernel);
    if (samples == ResampleSamples::Pixels32)
        return std::make_unique<CHorizontalPixelResamplerSse2>(kernel);
    return nullptr;
}

std::unique_ptr<CVerticalResampler> CreateVerticalPairedResamplerSse2(ResampleSamples samples,
                                                                      const CFilterKernel& kernel)
{
    if (samples == ResampleSamples::Bytes)
        return std::make_unique<CVerticalPairedResamplerSse2<ResampleSamples::Bytes>>(kernel);
    if (samples == ResampleSamples::Pixels32)
        return std::make_unique<CVerticalPairedResamplerSse2<ResampleSamples::Pixels32>>(kernel);
    return nullptr;
}

} // namespace sl
