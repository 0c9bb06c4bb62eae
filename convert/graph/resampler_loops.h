// Line resamplers: the objects the general resampling stages apply to each
// row (horizontal) or to each set of rows (vertical). They turn input
// samples into output samples at 16.16 fixed-point positions: position >> 16
// is the first input sample (or row) under the output's taps and
// (position >> 8) & 0xff selects the phase of the coefficient table.
//
// Positions are 64-bit so that a width of 32768 samples or more cannot
// overflow them.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/graph/resampler_kernels.h"

namespace sl {

// What a resampler's samples are: one byte (grey, luma or a chroma plane),
// a 32-bit pixel of which bytes 0-2 are filtered and byte 3 is written 0,
// one float, or four floats.
enum class ResampleSamples { Bytes, Pixels32, Floats, Floats4 };

// Bytes one sample of the kind takes.
int BytesPerResampleSample(ResampleSamples samples);

class CHorizontalResampler {
public:
    virtual ~CHorizontalResampler() = default;
    // Writes count outputs to out; output j is taken at position + j x step.
    // Reads in from sample position >> 16 to the last sample under the last
    // output's taps: the caller makes every one of them exist.
    virtual void ResampleRun(uint8_t* out, const uint8_t* in, int count, int64_t position, int32_t step) const = 0;
    virtual int GetTaps() const = 0;
};

class CVerticalResampler {
public:
    virtual ~CVerticalResampler() = default;
    virtual int GetTaps() const = 0;
    // Writes one output row of width samples from rows[0 .. GetTaps() - 1],
    // the input rows from (position >> 16) on; only the fraction of position
    // is used.
    virtual void ResampleRow(uint8_t* out, const uint8_t* const* rows, int width, int64_t position) const = 0;
};

// The phase of a position: the top eight bits of its fraction.
inline int PhaseOf(int64_t position) { return static_cast<int>((position >> 8) & 0xff); }

// Resamplers that apply a coefficient table built from kernel: an integer
// table for bytes and 32-bit pixels (14-bit weights, rounded and
// saturated), a float table for floats (no clamping).
std::unique_ptr<CHorizontalResampler> CreateHorizontalTableResampler(ResampleSamples samples,
                                                                     const CFilterKernel& kernel);
std::unique_ptr<CVerticalResampler> CreateVerticalTableResampler(ResampleSamples samples,
                                                                 const CFilterKernel& kernel);

// SSE2 resamplers of a paired integer table (bytes and 32-bit pixels, both
// directions): the same bytes as the table
// resamplers of the same kernel. Null for another sample kind. They need
// SSE2 to be active.
std::unique_ptr<CHorizontalResampler> CreateHorizontalPairedResamplerSse2(ResampleSamples samples,
                                                                          const CFilterKernel& kernel);
std::unique_ptr<CVerticalResampler> CreateVerticalPairedResamplerSse2(ResampleSamples samples,
                                                                      const CFilterKernel& kernel);

// Resamplers without a table, for bytes and 32-bit pixels (byte 3 written
// 0): the nearest sample (1 tap: s[position >> 16]) and two-tap linear
// interpolation a + (((b - a) x f + 128) >> 8), f the phase.
std::unique_ptr<CHorizontalResampler> CreateHorizontalNearestResampler(ResampleSamples samples);
std::unique_ptr<CVerticalResampler> CreateVerticalNearestResampler(ResampleSamples samples);
std::unique_ptr<CHorizontalResampler> CreateHorizontalTwoTapResampler(ResampleSamples samples);
std::unique_ptr<CVerticalResampler> CreateVerticalTwoTapResampler(ResampleSamples samples);
// Exact 2x enlargement of bytes (step 0.5, phases 0 and 128 only) through
// UpsampleRow2x, or its integer-SSE twin when sse is set: the bytes of the
// two-tap linear resampler at those phases.
std::unique_ptr<CHorizontalResampler> CreateHorizontalExact2xResampler(bool sse);

} // namespace sl
