// The factory tables that pick a line resampler for a resampling stage: by
// the samples' layout, the kernel, whether the stage shrinks and the active
// processor features. The first matching entry in table order wins, so the
// SIMD forms come before the plain ones that every request can fall back on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "convert/graph/resampler_loops.h"
#include "platform/cpu_features.h"

namespace sl {

// Kernel keys. The conversion graph asks for kKernelCubic with parameter 0
// (a smooth cubic without overshoot) on every scaling it makes.
enum ResampleKernelKey : uint32_t {
    kKernelCubic = 1,        // Keys' cubic, parameter a
    kKernelLinear = 2,       // triangle
    kKernelLanczos = 3,      // Lanczos, radius 3
    kKernelFixedCubic = 4,   // cubic at scale 1 whatever the step (4 taps), parameter a
    kKernelNearest = 5,      // nearest sample, no table
    kKernelTwoTapLinear = 6, // two-tap interpolation, no table
};

template <typename Resampler>
struct ResamplerFactoryEntryOf {
    uint32_t layout;          // PixelLayout of the samples
    uint8_t notWhenShrinking; // applies only when the kernel scale is at least 1.0
    uint32_t kernelKey;
    CpuFeatureFlags requiredFeatures;
    std::unique_ptr<Resampler> (*create)(double scale, float parameter);
};
// The vertical table's entries.
using ResamplerFactoryEntry = ResamplerFactoryEntryOf<CVerticalResampler>;
using HorizontalResamplerFactoryEntry = ResamplerFactoryEntryOf<CHorizontalResampler>;

// Horizontal entries for one exact 16.16 offset and step, searched first.
struct ExactHorizontalResamplerFactoryEntry {
    int32_t offset;
    int32_t step;
    uint32_t layout;
    uint32_t kernelKey;
    CpuFeatureFlags requiredFeatures;
    std::unique_ptr<CHorizontalResampler> (*create)(double scale, float parameter);
};

extern const ResamplerFactoryEntry g_resamplerFactories[];
extern const size_t g_resamplerFactoryCount;

std::span<const ResamplerFactoryEntry> VerticalResamplerFactories();
std::span<const HorizontalResamplerFactoryEntry> HorizontalResamplerFactories();
std::span<const ExactHorizontalResamplerFactoryEntry> ExactHorizontalResamplerFactories();

// The samples of a layout that a resampler can filter: bytes (4), 32-bit
// pixels (9), floats (13), four floats (14); other layouts have none.
bool ResampleSamplesOfLayout(uint32_t layout, ResampleSamples* samples);

// The first vertical entry for the request, or null: the vertical stage then
// copies the nearest row.
const ResamplerFactoryEntry* FindVerticalResamplerFactory(uint32_t layout, double scale, uint32_t kernelKey,
                                                          CpuFeatureFlags features);
// The first general horizontal entry for the request, or null.
const HorizontalResamplerFactoryEntry* FindHorizontalResamplerFactory(uint32_t layout, double scale,
                                                                      uint32_t kernelKey, CpuFeatureFlags features);
// The first exact entry for the 16.16 offset and step (truncated toward
// zero), which apply only when scale is at least 1.0; or null.
const ExactHorizontalResamplerFactoryEntry* FindExactHorizontalResamplerFactory(int32_t offset16, int32_t step16,
                                                                                uint32_t layout, double scale,
                                                                                uint32_t kernelKey,
                                                                                CpuFeatureFlags features);

// The horizontal resampler for the request: the exact table, then the
// general one. Throws CConversionError when neither has an entry, so that a
// stage is never left without one.
std::unique_ptr<CHorizontalResampler> CreateHorizontalResampler(int32_t offset16, int32_t step16, uint32_t layout,
                                                                double scale, uint32_t kernelKey, float parameter,
                                                                CpuFeatureFlags features);
// The vertical resampler for the request, or null when no entry matches.
std::unique_ptr<CVerticalResampler> CreateVerticalResampler(uint32_t layout, double scale, uint32_t kernelKey,
                                                            float parameter, CpuFeatureFlags features);

} // namespace sl
