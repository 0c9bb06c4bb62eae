// One output sample of a table resampler, written once for both directions
// and for the SIMD forms' remainders: tapAt(i) is the address of the sample
// under tap i.
#pragma once

#include <cstdint>
#include <cstring>

#include "convert/graph/resampler_loops.h"
#include "convert/graph/resampler_tables.h"

namespace sl {

// (acc >> 14) saturated to 0..255, acc = 8192 + sum of weight x sample: the
// rounding and saturation of every integer loop, plain or SIMD.
inline uint8_t SaturateFilterSum(int32_t acc)
{
    int32_t v = acc >> kCoefficientShift;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

template <ResampleSamples S>
struct FilterOutput;

// Channels filtered per byte sample; a 32-bit pixel's fourth byte is 0.
template <int Channels, int Bytes>
struct IntegerFilterOutput {
    static constexpr int kBytes = Bytes;
    template <typename TapAt>
    static void Filter(uint8_t* out, const int32_t* weights, int taps, TapAt tapAt)
    {
        for (int c = 0; c < Channels; ++c) {
            int32_t acc = 1 << (kCoefficientShift - 1);
            for (int i = 0; i < taps; ++i)
                acc += weights[i] * tapAt(i)[c];
            out[c] = SaturateFilterSum(acc);
        }
        if constexpr (Bytes == 4)
            out[3] = 0;
    }
};

template <int Channels>
struct FloatFilterOutput {
    static constexpr int kBytes = 4 * Channels;
    template <typename TapAt>
    static void Filter(uint8_t* out, const float* weights, int taps, TapAt tapAt)
    {
        for (int c = 0; c < Channels; ++c) {
            float sum = 0.0f;
            for (int i = 0; i < taps; ++i) {
                float sample;
                std::memcpy(&sample, tapAt(i) + 4 * c, sizeof sample);
                sum += weights[i] * sample;
            }
            std::memcpy(out + 4 * c, &sum, sizeof sum);
        }
    }
};

template <>
struct FilterOutput<ResampleSamples::Bytes> : IntegerFilterOutput<1, 1> {};
template <>
struct FilterOutput<ResampleSamples::Pixels32> : IntegerFilterOutput<3, 4> {};
template <>
struct FilterOutput<ResampleSamples::Floats> : FloatFilterOutput<1> {};
template <>
struct FilterOutput<ResampleSamples::Floats4> : FloatFilterOutput<4> {};

// The weight of tap i in a paired table: entries 2k and 2k + 1 both hold
// (c1 << 16) | (c0 & 0xffff).
inline int32_t UnpairWeight(const int32_t* paired, int i)
{
    uint32_t entry = static_cast<uint32_t>(paired[i & ~1]);
    return (i & 1) ? static_cast<int32_t>(entry) >> 16 : static_cast<int16_t>(entry & 0xffffu);
}

} // namespace sl
