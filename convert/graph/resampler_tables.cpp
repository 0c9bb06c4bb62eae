/*
 * Turns a kernel's raw float weights into per-phase coefficient tables. The weights of a phase are
 * summed and scaled by that sum, then stored as rounded 14-bit integers or as floats. The paired
 * form is made in place from a finished integer table. Building into a table again replaces its
 * old block.
 */
#include "convert/graph/resampler_tables.h"

#include <bit>
#include <cstdlib>
#include <memory>

#include "convert/conversion_error.h"
#include "platform/aligned_memory.h"

namespace sl {

template <typename T>
CCoefficientTable<T>::~CCoefficientTable()
{
    AlignedFree(m_entries);
}

template <typename T>
void CCoefficientTable<T>::Allocate(int taps)
{
    // The members are cleared before anything can throw, so a failed Allocate leaves an empty
    // table and the destructor does not free the old block twice.
    AlignedFree(m_entries);
    m_entries = nullptr;
    m_count = 0;
    m_taps = 0;
    size_t count = static_cast<size_t>(kResamplePhases) * static_cast<size_t>(taps);
    if (taps <= 0 || count > SIZE_MAX / sizeof(T))
        ThrowConversionError();
    m_entries = static_cast<T*>(AlignedMalloc(count * sizeof(T), 16));
    if (m_entries == nullptr)
        ThrowConversionError();
    m_count = count;
    m_taps = taps;
}

template class CCoefficientTable<int32_t>;
template class CCoefficientTable<float>;

int32_t RoundCoefficient(float v)
{
    // Around 1.5 x 2^23 neighbouring floats are 1 apart, so the addition itself rounds: 2.5 gives
    // 12582914, whose bits lie 2 above 0x4B400000. A negative v lands below, and the unsigned
    // difference wraps to the right int32_t.
    float shifted = v + 12582912.0f;
    return static_cast<int32_t>(std::bit_cast<uint32_t>(shifted) - 0x4B400000u);
}

namespace {

struct FreeDeleter {
    void operator()(float* block) const { std::free(block); }
};

// The kernel's raw weights of every phase, from the runtime heap.
std::unique_ptr<float[], FreeDeleter> RawWeights(const CFilterKernel& kernel, int taps)
{
    size_t count = static_cast<size_t>(kResamplePhases) * static_cast<size_t>(taps);
    std::unique_ptr<float[], FreeDeleter> scratch(static_cast<float*>(std::malloc(count * sizeof(float))));
    if (!scratch)
        ThrowConversionError();
    kernel.FillTable(scratch.get());
    return scratch;
}

float PhaseSum(const float* weights, int taps)
{
    float sum = 0.0f;
    for (int i = 0; i < taps; ++i)
        sum += weights[i];
    return sum;
}

} // namespace

namespace {

// Each phase's weights scaled so that the phase sums to one, each stored
// through store (weight, gain).
template <typename T, typename Store>
void BuildScaledTable(CCoefficientTable<T>& table, const CFilterKernel& kernel, Store store)
{
    int taps = kernel.GetTaps();
    // Allocate rejects a tap count that is not positive or is too large before RawWeights sizes
    // its scratch block from it.
    table.Allocate(taps);
    auto scratch = RawWeights(kernel, taps);
    for (int k = 0; k < kResamplePhases; ++k) {
        const float* weights = scratch.get() + static_cast<size_t>(k) * taps;
        T* out = table.Data() + static_cast<size_t>(k) * taps;
        float sum = PhaseSum(weights, taps);
        for (int i = 0; i < taps; ++i)
            out[i] = store(weights[i], sum);
    }
}

} // namespace

void BuildCoefficientTable(CIntegerCoefficientTable& table, const CFilterKernel& kernel)
{
    // Raw weights 1 and 3 sum to 4, so the gain is 4096 and they become 4096 and 12288.
    BuildScaledTable(table, kernel, [](float w, float sum) {
        return RoundCoefficient(w * static_cast<float>(kCoefficientOne / sum));
    });
}

void BuildFloatCoefficientTable(CFloatCoefficientTable& table, const CFilterKernel& kernel)
{
    BuildScaledTable(table, kernel, [](float w, float sum) { return w * static_cast<float>(1.0 / sum); });
}

void BuildPairedCoefficientTable(CIntegerCoefficientTable& table, const CFilterKernel& kernel)
{
    BuildCoefficientTable(table, kernel);
    int32_t* entries = table.Data();
    // Pairs are counted from the table's start, so taps must be even for each pair to stay within
    // one phase. The mask keeps a negative c0 out of c1's half: (-1, 16384) becomes 0x4000ffff.
    for (size_t i = 0; i + 1 < table.Count(); i += 2) {
        uint32_t paired = (static_cast<uint32_t>(entries[i + 1]) << 16) | (static_cast<uint32_t>(entries[i]) & 0xffffu);
        entries[i] = entries[i + 1] = static_cast<int32_t>(paired);
    }
}

} // namespace sl
