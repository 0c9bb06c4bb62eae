// The general scaling stages of the conversion graph: one dimension of a
// plane scaled by any ratio through a line resampler, with the samples
// beyond the input's edges repeating the edge sample (horizontally) or the
// edge row (vertically).
#pragma once

#include <cstdint>
#include <memory>

#include "convert/graph/pixel_node.h"
#include "convert/graph/resample_positions.h"
#include "convert/graph/resampler_loops.h"

namespace sl {

// The most samples a scaling stage reads or writes along its direction:
// rows of four floats per sample stay far below 2^31 bytes.
constexpr int32_t kMaxResampleSamples = 1 << 24;

// Flags of the scaling stages.
constexpr uint32_t kScaleNoPrefilter = 1; // shrink without widening the kernel

// What a scaling stage is asked for. offset: the input position (input
// sample k centred at k + 0.5) of the centre of output 0; step: input
// samples per output sample (> 0).
struct ResampleRequest {
    int32_t outputSize;
    float offset;
    float step;
    uint32_t kernelKey;
    float kernelParameter;
    uint32_t flags;
};

// The kernel scale of a request: 1.0, or 1 / step when it shrinks and may
// prefilter.
double KernelScaleOf(const ResampleRequest& request);

class CHorizontalResampleStage final : public CPixelNode {
public:
    // Connects to input and picks the resampler; throws CConversionError
    // when no resampler serves the input's layout and the kernel, or the
    // request is unusable (step not above 0, sizes below 1).
    CHorizontalResampleStage(const NodeOutput& input, const ResampleRequest& request);

    void ComputeRow(uint8_t* slot, int32_t row) override;

    const ResamplePositions& Positions() const { return m_positions; }
    int Taps() const { return m_taps; }

private:
    // A padded copy of an edge of the input row: padCopies[0] copies of
    // pads[0], middleCount samples from middle, padCopies[1] of pads[1].
    struct ScratchRun {
        const uint8_t* pads[2];
        int padCopies[2];
        const uint8_t* middle;
        int middleCount;
    };
    // Resamples count outputs from the scratch row filled as run says.
    void ResampleFromScratch(uint8_t* out, int count, int64_t position, const ScratchRun& run);

    std::unique_ptr<CHorizontalResampler> m_resampler;
    int m_taps = 0;
    int m_bytesPerSample = 1;
    ResamplePositions m_positions;
    CAlignedBlock m_scratch; // padded edge runs: at most 3 x taps samples
};

class CVerticalResampleStage final : public CPixelNode {
public:
    // Connects to input and picks the resampler; without one the stage
    // copies the nearest row. Throws CConversionError for an unusable request.
    CVerticalResampleStage(const NodeOutput& input, const ResampleRequest& request);

    void ComputeRow(uint8_t* slot, int32_t row) override;

    const ResamplePositions& Positions() const { return m_positions; }
    int Taps() const { return m_taps; }
    bool Filters() const { return m_resampler != nullptr; }

private:
    std::unique_ptr<CVerticalResampler> m_resampler;
    int m_taps = 1;
    int m_bytesPerSample = 1;
    ResamplePositions m_positions;
    CGrowableArray<const uint8_t*> m_rows;
};

} // namespace sl
