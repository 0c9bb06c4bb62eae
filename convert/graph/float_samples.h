// The float normalisation of graph samples: bytes and 10-bit codes map to
// floats from 0 to 1.0 for the full code range, and back.
#pragma once

#include <bit>
#include <cstdint>

namespace sl {

// Byte code b is the float b / 255.
constexpr float kByteScale = 255.0f;
// 10-bit code v is the float v / 1020 (255 x 4), so that the 8- and 10-bit
// studio levels match exactly (16 -> 64, 235 -> 940, 128 -> 512); codes
// above 1020, reserved in 10-bit video, pack as 1020.
constexpr float kTenBitScale = 1020.0f;

// x x scale rounded to the nearest integer, ties to even (the value is
// rounded in double precision against 1.5 x 2^23, then to single), clamped
// to 0..255; NaN gives 0.
inline uint8_t ToByte(float x, float scale = kByteScale)
{
    double scaled = static_cast<double>(x) * scale;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    float biased = static_cast<float>(scaled + 12582912.0);
    return static_cast<uint8_t>(std::bit_cast<uint32_t>(biased) - 0x4B400000u);
}

// The same rounding into 0..limit for the 10-bit packer, after clamping x
// to [0, 1].
inline uint32_t ToTenBits(float x)
{
    float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; // NaN -> 0
    float biased = clamped * kTenBitScale + 12582912.0f;
    return std::bit_cast<uint32_t>(biased) - 0x4B400000u;
}

} // namespace sl
