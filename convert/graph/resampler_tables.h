// The 256-phase coefficient tables a line resampler applies: built once from
// a kernel, so that no weight is computed while a row is resampled. Phase k
// holds the taps' weights for positions whose 16-bit fraction has k in its
// top eight bits, in tap order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/graph/resampler_kernels.h"

namespace sl {

// The sum of each phase of an integer table: 14-bit fixed point, so that a
// weight times an 8-bit sample and the sum over the taps stay in 32 bits
// and a paired weight fits 16 bits.
constexpr int kCoefficientOne = 16384;
constexpr int kCoefficientShift = 14;

// A 16-byte-aligned block of kResamplePhases x taps entries of T (int32_t or
// float). Owns its block.
template <typename T>
class CCoefficientTable {
public:
    CCoefficientTable() = default;
    ~CCoefficientTable();
    CCoefficientTable(const CCoefficientTable&) = delete;
    CCoefficientTable& operator=(const CCoefficientTable&) = delete;

    // Room for taps weights per phase; the old contents go. Throws
    // CConversionError when the block cannot be had.
    void Allocate(int taps);

    int Taps() const { return m_taps; }
    size_t Count() const { return m_count; }
    T* Data() { return m_entries; }
    const T* Data() const { return m_entries; }
    // The taps weights of phase (0 to 255).
    const T* Phase(int phase) const { return m_entries + static_cast<size_t>(phase) * m_taps; }

private:
    T* m_entries = nullptr;
    size_t m_count = 0;
    int m_taps = 0;
};

using CIntegerCoefficientTable = CCoefficientTable<int32_t>;
using CFloatCoefficientTable = CCoefficientTable<float>;

// Each phase of kernel scaled to sum to about kCoefficientOne and rounded to
// the nearest integer, ties to even. The rounded weights are not corrected
// to sum exactly: every loop that applies them saturates.
void BuildCoefficientTable(CIntegerCoefficientTable& table, const CFilterKernel& kernel);
// Each phase of kernel scaled to sum to 1.0.
void BuildFloatCoefficientTable(CFloatCoefficientTable& table, const CFilterKernel& kernel);
// BuildCoefficientTable, then every pair of weights (c0, c1) replaced by
// (c1 << 16) | (c0 & 0xffff) in both entries, for loops that multiply two
// 16-bit samples at once.
void BuildPairedCoefficientTable(CIntegerCoefficientTable& table, const CFilterKernel& kernel);

// The nearest integer to v (|v| < 2^22), ties to even, the way the SIMD
// loops' float conversion gives it: through the float bit pattern of
// v + 1.5 x 2^23.
int32_t RoundCoefficient(float v);

} // namespace sl
