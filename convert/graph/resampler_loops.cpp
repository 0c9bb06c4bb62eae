// The plain line resamplers: the reference every SIMD form matches.
#include "convert/graph/resampler_loops.h"

#include <algorithm>
#include <cstring>

#include "convert/graph/resampler_filter_output.h"
#include "convert/graph/resampler_tables.h"
#include "convert/kernels/chroma_line_filters.h"
#include "platform/copy_primitives.h"

namespace sl {

// Must agree with kBytes of the matching FilterOutput, since the resamplers step through their
// buffers by that size.
int BytesPerResampleSample(ResampleSamples samples)
{
    switch (samples) {
    case ResampleSamples::Bytes:
        return 1;
    case ResampleSamples::Pixels32:
    case ResampleSamples::Floats:
        return 4;
    case ResampleSamples::Floats4:
        return 16;
    }
    return 1;
}

namespace {

// Integer tables on bytes or 32-bit pixels, float tables on floats.
template <ResampleSamples S>
struct TableKind;
// Gives the two differently named building functions one name, so that the resampler templates
// need not know which table type they hold.
template <>
struct TableKind<ResampleSamples::Bytes> {
    using Table = CIntegerCoefficientTable;
    static void Build(Table& table, const CFilterKernel& kernel) { BuildCoefficientTable(table, kernel); }
};
template <>
struct TableKind<ResampleSamples::Pixels32> : TableKind<ResampleSamples::Bytes> {};
template <>
struct TableKind<ResampleSamples::Floats> {
    using Table = CFloatCoefficientTable;
    static void Build(Table& table, const CFilterKernel& kernel) { BuildFloatCoefficientTable(table, kernel); }
};
template <>
struct TableKind<ResampleSamples::Floats4> : TableKind<ResampleSamples::Floats> {};

// Computes a run of outputs along one line. The weights are tabulated once in the constructor and
// the kernel is not kept, so it may be destroyed afterwards.
template <ResampleSamples S>
class CHorizontalTableResampler final : public CHorizontalResampler {
public:
    explicit CHorizontalTableResampler(const CFilterKernel& kernel) { TableKind<S>::Build(m_table, kernel); }
    int GetTaps() const override { return m_table.Taps(); }
    void ResampleRun(uint8_t* out, const uint8_t* in, int count, int64_t position, int32_t step) const override
    {
        constexpr int kBytes = FilterOutput<S>::kBytes;
        int taps = m_table.Taps();
        // The position is 64 bits wide, so adding the step over a long run does not overflow as a
        // 32-bit 16.16 value would past sample 32767.
        for (int j = 0; j < count; ++j, position += step) {
            // This is the sample under tap 0, not the one nearest the output, so position has to
            // count from the first tap. The input must hold taps samples from here on.
            const uint8_t* first = in + static_cast<ptrdiff_t>(position >> 16) * kBytes;
            FilterOutput<S>::Filter(out + static_cast<ptrdiff_t>(j) * kBytes, m_table.Phase(PhaseOf(position)), taps,
                                    [first](int i) { return first + i * kBytes; });
        }
    }

private:
    typename TableKind<S>::Table m_table;
};

// Computes one output row from GetTaps() input rows, with rows[i] lying under tap i.
template <ResampleSamples S>
class CVerticalTableResampler final : public CVerticalResampler {
public:
    explicit CVerticalTableResampler(const CFilterKernel& kernel) { TableKind<S>::Build(m_table, kernel); }
    int GetTaps() const override { return m_table.Taps(); }
    void ResampleRow(uint8_t* out, const uint8_t* const* rows, int width, int64_t position) const override
    {
        constexpr int kBytes = FilterOutput<S>::kBytes;
        // The whole row has one vertical position, so the phase is looked up once, outside the
        // loop. The whole part of position is not used: the caller has already chosen the rows.
        const auto* weights = m_table.Phase(PhaseOf(position));
        int taps = m_table.Taps();
        for (int x = 0; x < width; ++x) {
            ptrdiff_t offset = static_cast<ptrdiff_t>(x) * kBytes;
            FilterOutput<S>::Filter(out + offset, weights, taps, [rows, offset](int i) { return rows[i] + offset; });
        }
    }

private:
    typename TableKind<S>::Table m_table;
};

// Turns the run-time sample kind into a template argument, so that the inner loops are compiled
// separately for each kind.
template <template <ResampleSamples> class R, typename Base>
std::unique_ptr<Base> CreateTableResampler(ResampleSamples samples, const CFilterKernel& kernel)
{
    switch (samples) {
    case ResampleSamples::Bytes:
        return std::make_unique<R<ResampleSamples::Bytes>>(kernel);
    case ResampleSamples::Pixels32:
        return std::make_unique<R<ResampleSamples::Pixels32>>(kernel);
    case ResampleSamples::Floats:
        return std::make_unique<R<ResampleSamples::Floats>>(kernel);
    case ResampleSamples::Floats4:
        return std::make_unique<R<ResampleSamples::Floats4>>(kernel);
    }
    // Reached only by a value outside the enumeration.
    return nullptr;
}

// Bytes of a data-free resampler: channels filtered per sample, then
// whether a fourth byte follows that is written 0.
struct DataFreeShape {
    int bytes;
    int channels;
};
// Float samples would get the byte shape here, so callers check HasDataFreeForm first.
DataFreeShape ShapeOf(ResampleSamples samples)
{
    return samples == ResampleSamples::Pixels32 ? DataFreeShape{4, 3} : DataFreeShape{1, 1};
}
bool HasDataFreeForm(ResampleSamples samples)
{
    return samples == ResampleSamples::Bytes || samples == ResampleSamples::Pixels32;
}

// Adding 128 before the shift rounds to nearest, with halves going up: 10 and 11 at f = 128 give
// 10 + (256 >> 8) = 11. At f = 0 the result is exactly a. For f in 0..255 it stays between a and
// b, so no clamp is needed.
uint8_t LerpByte(int a, int b, int f) { return static_cast<uint8_t>(a + (((b - a) * f + 128) >> 8)); }

// One output of the two-tap form from samples a and b.
void LerpSample(uint8_t* out, const uint8_t* a, const uint8_t* b, int f, DataFreeShape shape)
{
    for (int c = 0; c < shape.channels; ++c)
        out[c] = LerpByte(a[c], b[c], f);
    if (shape.bytes == 4)
        out[3] = 0;
}

void CopySample(uint8_t* out, const uint8_t* in, DataFreeShape shape)
{
    // Copies only the filtered channels, so a fourth byte in the input is dropped and the output
    // matches that of the table forms.
    std::memcpy(out, in, shape.channels);
    if (shape.bytes == 4)
        out[3] = 0;
}

// The nearest sample (one tap) or two-tap interpolation between a and b
// (b is not read for the nearest sample).
template <bool TwoTap>
void DataFreeSample(uint8_t* out, const uint8_t* a, const uint8_t* b, int f, DataFreeShape shape)
{
    if constexpr (TwoTap)
        LerpSample(out, a, b, f, shape);
    else
        CopySample(out, a, shape);
}

// Needs no coefficient table, because the phase itself is the weight of the second sample.
template <bool TwoTap>
class CHorizontalDataFreeResampler final : public CHorizontalResampler {
public:
    explicit CHorizontalDataFreeResampler(DataFreeShape shape) : m_shape(shape) {}
    int GetTaps() const override { return TwoTap ? 2 : 1; }
    void ResampleRun(uint8_t* out, const uint8_t* in, int count, int64_t position, int32_t step) const override
    {
        for (int j = 0; j < count; ++j, position += step) {
            // The shift rounds down, also for a negative position, so the fraction left over is
            // never negative.
            const uint8_t* a = in + (position >> 16) * m_shape.bytes;
            // The two-tap form reads the following sample even at phase 0, so the input must reach
            // one sample beyond the last whole position.
            DataFreeSample<TwoTap>(out + j * m_shape.bytes, a, a + m_shape.bytes, PhaseOf(position), m_shape);
        }
    }

private:
    DataFreeShape m_shape;
};

template <bool TwoTap>
class CVerticalDataFreeResampler final : public CVerticalResampler {
public:
    explicit CVerticalDataFreeResampler(DataFreeShape shape) : m_shape(shape) {}
    int GetTaps() const override { return TwoTap ? 2 : 1; }
    void ResampleRow(uint8_t* out, const uint8_t* const* rows, int width, int64_t position) const override
    {
        int f = PhaseOf(position);
        for (int x = 0; x < width; ++x) {
            int offset = x * m_shape.bytes;
            // The nearest form has one tap, so rows[1] may not exist and must not be read even to
            // form an address.
            DataFreeSample<TwoTap>(out + offset, rows[0] + offset, TwoTap ? rows[1] + offset : nullptr,
                                   f, m_shape);
        }
    }

private:
    DataFreeShape m_shape;
};

// Doubles a line by alternating copied samples and midpoints. The step is not read: the outputs
// are taken to lie half a sample apart, as the exact table entries require. A run of 7 from
// position 0x8000 gives one midpoint here, five outputs from the row filter and a last midpoint
// between in[3] and in[4].
class CHorizontalExact2xResampler final : public CHorizontalResampler {
public:
    explicit CHorizontalExact2xResampler(bool sse) : m_upsample(sse ? UpsampleRow2xSse : UpsampleRow2x), m_sse(sse)
    {
    }
    int GetTaps() const override { return 2; }
    void ResampleRun(uint8_t* out, const uint8_t* in, int count, int64_t position, int32_t step) const override
    {
        // The row filter starts on a whole sample and repeats the last input
        // for a final half-way output, where the run holds the next sample:
        // those outputs are interpolated here instead.
        const uint8_t* a = in + (position >> 16);
        if (count > 0 && PhaseOf(position) != 0) {
            *out++ = LerpByte(a[0], a[1], PhaseOf(position));
            // The remaining outputs start on the next whole sample, as the row filter expects.
            ++a;
            --count;
        }
        // Nothing is left after an empty run or a single half-way output. The filter has not run
        // yet, so there is no MMX state to end.
        if (count <= 0)
            return;
        // An odd count ends on a whole sample, which the filter copies.
        int filtered = (count & 1) ? count : count - 1;
        // The count passed on is odd and at least 1: 6 remaining outputs become 5, and 1 stays 1.
        m_upsample(out, a, filtered);
        // The twin leaves the MMX state in use, and stages after this one
        // may compute with the x87 unit, which shares its registers.
        if (m_sse)
            EndSimd();
        // With 6 outputs remaining, filtered is 5, and the last output lies half-way between a[2]
        // and a[3]. The weight 128 is that half in 1/256 steps.
        if (filtered < count)
            out[filtered] = LerpByte(a[filtered / 2], a[filtered / 2 + 1], 128);
    }

private:
    void (*m_upsample)(uint8_t*, const uint8_t*, int);
    // Remembered so that EndSimd runs only after the SSE filter.
    bool m_sse;
};

} // namespace

std::unique_ptr<CHorizontalResampler> CreateHorizontalTableResampler(ResampleSamples samples,
                                                                     const CFilterKernel& kernel)
{
    return CreateTableResampler<CHorizontalTableResampler, CHorizontalResampler>(samples, kernel);
}

std::unique_ptr<CVerticalResampler> CreateVerticalTableResampler(ResampleSamples samples,
                                                                 const CFilterKernel& kernel)
{
    return CreateTableResampler<CVerticalTableResampler, CVerticalResampler>(samples, kernel);
}

// Returns null for float samples, which have no form without a table; the other three nearest and
// two-tap functions do the same.
std::unique_ptr<CHorizontalResampler> CreateHorizontalNearestResampler(ResampleSamples samples)
{
    return HasDataFreeForm(samples) ? std::make_unique<CHorizontalDataFreeResampler<false>>(ShapeOf(samples)) : nullptr;
}

std::unique_ptr<CVerticalResampler> CreateVerticalNearestResampler(ResampleSamples samples)
{
    return HasDataFreeForm(samples) ? std::make_unique<CVerticalDataFreeResampler<false>>(ShapeOf(samples)) : nullptr;
}

std::unique_ptr<CHorizontalResampler> CreateHorizontalTwoTapResampler(ResampleSamples samples)
{
    return HasDataFreeForm(samples) ? std::make_unique<CHorizontalDataFreeResampler<true>>(ShapeOf(samples)) : nullptr;
}

std::unique_ptr<CVerticalResampler> CreateVerticalTwoTapResampler(ResampleSamples samples)
{
    return HasDataFreeForm(samples) ? std::make_unique<CVerticalDataFreeResampler<true>>(ShapeOf(samples)) : nullptr;
}

// The caller must have checked the processor features before passing true, as nothing is tested
// here.
std::unique_ptr<CHorizontalResampler> CreateHorizontalExact2xResampler(bool sse)
{
    return std::make_unique<CHorizontalExact2xResampler>(sse);
}

} // namespace sl
