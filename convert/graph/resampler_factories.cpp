/*
 * Picks a line resampler by searching constant tables and building what the matching entry names.
 * A horizontal request tries the exact-step table, then the general one, and ends in an exception
 * when neither serves it. A vertical request has a single table and ends in a null pointer
 * instead. Each entry holds a create function, which makes a temporary filter kernel from the
 * request's scale and parameter where its method needs one, and hands it to the constructing
 * function for that direction. The searches stop at the first match, so reordering entries changes
 * which implementation runs.
 */
#include "convert/graph/resampler_factories.h"

#include "convert/conversion_error.h"
#include "convert/graph/pixel_code.h"

namespace sl {

namespace {

constexpr CpuFeatureFlags kNeedsSse2 = kCpuSse2;
// Both bits have to be active: the searches accept an entry only when its whole mask is contained
// in the caller's features.
constexpr CpuFeatureFlags kNeedsIntegerSse = kCpuMmx | kCpuIntegerSse;

// Maps a kernel key to its filter class at compile time. Only the cubics use parameter. The last
// branch takes every key not named above it, so a new table kernel needs its own branch or it
// silently becomes a cubic at scale 1.
template <uint32_t Key>
std::unique_ptr<CFilterKernel> MakeKernel(double scale, float parameter)
{
    if constexpr (Key == kKernelCubic)
        return std::make_unique<CCubicFilter>(scale, parameter);
    else if constexpr (Key == kKernelLinear)
        return std::make_unique<CLinearFilter>(scale);
    else if constexpr (Key == kKernelLanczos)
        return std::make_unique<CLanczosFilter>(scale);
    else
        return std::make_unique<CCubicFilter>(1.0, parameter); // kKernelFixedCubic
}

// Factories of the tables: the resampler that Create builds for samples S
// from the kernel of Key, or from nothing.
template <auto Create, ResampleSamples S, uint32_t Key>
auto WithKernel(double scale, float parameter)
{
    // The kernel is a temporary that dies at the end of this statement, so Create must take what
    // it needs from it before returning and must not keep the reference.
    return Create(S, *MakeKernel<Key>(scale, parameter));
}
// Takes a scale and a parameter it ignores, so that its address fits the same create pointer as
// the kernel-based factories.
template <auto Create, ResampleSamples S>
auto WithoutKernel(double, float)
{
    return Create(S);
}
// Sse is fixed by the table entry, whose feature mask has already been checked when this runs.
template <bool Sse>
std::unique_ptr<CHorizontalResampler> HorizontalExact2x(double, float)
{
    return CreateHorizontalExact2xResampler(Sse);
}

// Function pointers usable as template arguments. Their return type, horizontal or vertical,
// becomes that of WithKernel and WithoutKernel, so an entry placed in the table of the other
// direction does not compile.
constexpr auto HorizontalTable = CreateHorizontalTableResampler;
constexpr auto VerticalTable = CreateVerticalTableResampler;
constexpr auto HorizontalPairedSse2 = CreateHorizontalPairedResamplerSse2;
constexpr auto VerticalPairedSse2 = CreateVerticalPairedResamplerSse2;
constexpr auto HorizontalNearest = CreateHorizontalNearestResampler;
constexpr auto VerticalNearest = CreateVerticalNearestResampler;
constexpr auto HorizontalTwoTap = CreateHorizontalTwoTapResampler;
constexpr auto VerticalTwoTap = CreateVerticalTwoTapResampler;

constexpr auto kBytes = ResampleSamples::Bytes;
constexpr auto kPixels = ResampleSamples::Pixels32;
constexpr auto kFloats = ResampleSamples::Floats;
constexpr auto kFloats4 = ResampleSamples::Floats4;

// The entries of one kernel for every layout: the SSE2 forms first, then a
// plain entry without feature requirements for each of the four layouts, so
// that every request the graph can make finds one.
#define SL_VERTICAL_KERNEL_ENTRIES(key, shrink)                                           \
    {kLayoutBytes, shrink, key, kNeedsSse2, WithKernel<VerticalPairedSse2, kBytes, key>},           \
        {kLayoutPixel32, shrink, key, kNeedsSse2, WithKernel<VerticalPairedSse2, kPixels, key>},    \
        {kLayoutBytes, shrink, key, 0, WithKernel<VerticalTable, kBytes, key>},                     \
        {kLayoutPixel32, shrink, key, 0, WithKernel<VerticalTable, kPixels, key>},                  \
        {kLayoutFloat, shrink, key, 0, WithKernel<VerticalTable, kFloats, key>},                    \
        {kLayoutRgbaFloat, shrink, key, 0, WithKernel<VerticalTable, kFloats4, key>}
#define SL_HORIZONTAL_KERNEL_ENTRIES(key, shrink)                                         \
    {kLayoutBytes, shrink, key, kNeedsSse2, WithKernel<HorizontalPairedSse2, kBytes, key>},         \
        {kLayoutPixel32, shrink, key, kNeedsSse2, WithKernel<HorizontalPairedSse2, kPixels, key>},  \
        {kLayoutBytes, shrink, key, 0, WithKernel<HorizontalTable, kBytes, key>},                   \
        {kLayoutPixel32, shrink, key, 0, WithKernel<HorizontalTable, kPixels, key>},                \
        {kLayoutFloat, shrink, key, 0, WithKernel<HorizontalTable, kFloats, key>},                  \
        {kLayoutRgbaFloat, shrink, key, 0, WithKernel<HorizontalTable, kFloats4, key>}

// The fixed cubic is built at scale 1, so it serves only stages that do not
// shrink.
constexpr uint8_t kAnyScale = 0;
constexpr uint8_t kNotShrinking = 1;

// The nearest and two-tap kernels are listed for bytes and 32-bit pixels only. Their creating
// functions return null for float samples, so a float entry here would match and then produce no
// resampler.
const HorizontalResamplerFactoryEntry kHorizontalFactories[] = {
    SL_HORIZONTAL_KERNEL_ENTRIES(kKernelCubic, kAnyScale),
    SL_HORIZONTAL_KERNEL_ENTRIES(kKernelLinear, kAnyScale),
    SL_HORIZONTAL_KERNEL_ENTRIES(kKernelLanczos, kAnyScale),
    SL_HORIZONTAL_KERNEL_ENTRIES(kKernelFixedCubic, kNotShrinking),
    {kLayoutBytes, kAnyScale, kKernelNearest, 0, WithoutKernel<HorizontalNearest, kBytes>},
    {kLayoutPixel32, kAnyScale, kKernelNearest, 0, WithoutKernel<HorizontalNearest, kPixels>},
    {kLayoutBytes, kAnyScale, kKernelTwoTapLinear, 0, WithoutKernel<HorizontalTwoTap, kBytes>},
    {kLayoutPixel32, kAnyScale, kKernelTwoTapLinear, 0, WithoutKernel<HorizontalTwoTap, kPixels>},
};

// Chroma enlarged exactly twice (offset and step 0.5): the smooth cubic of
// parameter 0 weighs phases 0 and 1/2 as (1, 0) and (1/2, 1/2), which is
// what the 2x row filter computes without a table.
const ExactHorizontalResamplerFactoryEntry kExactHorizontalFactories[] = {
    {0x8000, 0x8000, kLayoutBytes, kKernelCubic, kNeedsIntegerSse, HorizontalExact2x<true>},
    {0x8000, 0x8000, kLayoutBytes, kKernelCubic, 0, HorizontalExact2x<false>},
};

} // namespace

// Same order and coverage as the horizontal table, with the vertical creating functions. It stands
// outside the unnamed namespace because the header declares it extern.
const ResamplerFactoryEntry g_resamplerFactories[] = {
    SL_VERTICAL_KERNEL_ENTRIES(kKernelCubic, kAnyScale),
    SL_VERTICAL_KERNEL_ENTRIES(kKernelLinear, kAnyScale),
    SL_VERTICAL_KERNEL_ENTRIES(kKernelLanczos, kAnyScale),
    SL_VERTICAL_KERNEL_ENTRIES(kKernelFixedCubic, kNotShrinking),
    {kLayoutBytes, kAnyScale, kKernelNearest, 0, WithoutKernel<VerticalNearest, kBytes>},
    {kLayoutPixel32, kAnyScale, kKernelNearest, 0, WithoutKernel<VerticalNearest, kPixels>},
    {kLayoutBytes, kAnyScale, kKernelTwoTapLinear, 0, WithoutKernel<VerticalTwoTap, kBytes>},
    {kLayoutPixel32, kAnyScale, kKernelTwoTapLinear, 0, WithoutKernel<VerticalTwoTap, kPixels>},
};
// The header declares the array without a bound, so code that sees only that declaration needs
// this count to know where it ends.
const size_t g_resamplerFactoryCount = std::size(g_resamplerFactories);

#undef SL_VERTICAL_KERNEL_ENTRIES
#undef SL_HORIZONTAL_KERNEL_ENTRIES

// The entries have static storage, so the span and the pointers found through it stay valid while
// the program runs.
std::span<const ResamplerFactoryEntry> VerticalResamplerFactories()
{
    return {g_resamplerFactories, g_resamplerFactoryCount};
}
std::span<const HorizontalResamplerFactoryEntry> HorizontalResamplerFactories() { return kHorizontalFactories; }
std::span<const ExactHorizontalResamplerFactoryEntry> ExactHorizontalResamplerFactories()
{
    return kExactHorizontalFactories;
}

// Covers the same four layouts as the kernel entries above. On false, *samples is left as it was,
// so a caller must test the result before using it.
bool ResampleSamplesOfLayout(uint32_t layout, ResampleSamples* samples)
{
    switch (layout) {
    case kLayoutBytes:
        *samples = ResampleSamples::Bytes;
        return true;
    case kLayoutPixel32:
        *samples = ResampleSamples::Pixels32;
        return true;
    case kLayoutFloat:
        *samples = ResampleSamples::Floats;
        return true;
    case kLayoutRgbaFloat:
        *samples = ResampleSamples::Floats4;
        return true;
    default:
        return false;
    }
}

namespace {

// Shared by both directions, whose entries differ only in what create returns. For cubic bytes, a
// request with SSE2 active stops at the SSE2 entry; with features 0 that entry fails the mask test
// and the search goes on to the plain one. The result points into the table and is not owned by
// the caller.
template <typename Entry>
const Entry* FindGeneralEntry(std::span<const Entry> table, uint32_t layout, double scale, uint32_t kernelKey,
                              CpuFeatureFlags features)
{
    for (const Entry& entry : table) {
        // The scale test comes from the entry, not the kernel: a fixed cubic at scale 0.5 fails it
        // on every one of its entries, whatever the layout, and the search returns null.
        if (entry.layout == layout && (entry.notWhenShrinking == 0 || scale >= 1.0) && entry.kernelKey == kernelKey &&
            (entry.requiredFeatures & features) == entry.requiredFeatures)
            return &entry;
    }
    return nullptr;
}

// Refuses a stage that no resampler serves, rather than leave it without
// one.
[[noreturn]] void ThrowNoResampler(uint32_t layout, uint32_t kernelKey)
{
    CConversionError error;
    // The casts make the arguments match %u exactly, which a variable argument list does not do by
    // itself.
    error.Format("no resampler for layout %u with kernel %u", static_cast<unsigned>(layout),
                 static_cast<unsigned>(kernelKey));
    throw error;
}

} // namespace

const ResamplerFactoryEntry* FindVerticalResamplerFactory(uint32_t layout, double scale, uint32_t kernelKey,
                                                          CpuFeatureFlags features)
{
    return FindGeneralEntry(VerticalResamplerFactories(), layout, scale, kernelKey, features);
}

const HorizontalResamplerFactoryEntry* FindHorizontalResamplerFactory(uint32_t layout, double scale,
                                                                      uint32_t kernelKey, CpuFeatureFlags features)
{
    return FindGeneralEntry(HorizontalResamplerFactories(), layout, scale, kernelKey, features);
}

// The offset and step must match to the last bit: a step of 0x8001 finds nothing here and goes to
// the general table.
const ExactHorizontalResamplerFactoryEntry* FindExactHorizontalResamplerFactory(int32_t offset16, int32_t step16,
                                                                                uint32_t layout, double scale,
                                                                                uint32_t kernelKey,
                                                                                CpuFeatureFlags features)
{
    // These entries have no notWhenShrinking field, so the condition is applied once for the whole
    // table.
    if (scale < 1.0)
        return nullptr;
    // With integer SSE active both entries match the same request, and only their order makes the
    // SSE form win.
    for (const ExactHorizontalResamplerFactoryEntry& entry : ExactHorizontalResamplerFactories()) {
        if (entry.offset == offset16 && entry.step == step16 && entry.layout == layout &&
            entry.kernelKey == kernelKey && (entry.requiredFeatures & features) == entry.requiredFeatures)
            return &entry;
    }
    return nullptr;
}

// The caller owns the result, which is never null. Offset and step serve only to choose an exact
// entry; the resampler gets its positions again with each run.
std::unique_ptr<CHorizontalResampler> CreateHorizontalResampler(int32_t offset16, int32_t step16, uint32_t layout,
                                                                double scale, uint32_t kernelKey, float parameter,
                                                                CpuFeatureFlags features)
{
    std::unique_ptr<CHorizontalResampler> resampler;
    // An exact match ends the choice: the general table is searched only when no exact entry was
    // found, not when its create function returns null.
    if (const auto* exact = FindExactHorizontalResamplerFactory(offset16, step16, layout, scale, kernelKey, features))
        resampler = exact->create(scale, parameter);
    else if (const auto* entry = FindHorizontalResamplerFactory(layout, scale, kernelKey, features))
        resampler = entry->create(scale, parameter);
    // Catches both a request without an entry and an entry whose create function returned null.
    if (!resampler)
        ThrowNoResampler(layout, kernelKey);
    return resampler;
}

std::unique_ptr<CVerticalResampler> CreateVerticalResampler(uint32_t layout, double scale, uint32_t kernelKey,
                                                            float parameter, CpuFeatureFlags features)
{
    const ResamplerFactoryEntry* entry = FindVerticalResamplerFactory(layout, scale, kernelKey, features);
    // Null is an expected answer here, unlike in the horizontal case, so the caller has to test
    // for it before use.
    return entry ? entry->create(scale, parameter) : nullptr;
}

} // namespace sl
