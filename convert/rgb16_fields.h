// The colour fields of the 16-bit RGB layouts, and averages taken field by
// field, for the upscaler's widening and row interpolation.
#pragma once

#include <cstdint>

namespace sl {

struct Rgb16Fields {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// Every field bit, and every field bit but each field's lowest: the masks of
// the word-wide form of the average the SIMD twins use.
constexpr uint16_t FieldBits(const Rgb16Fields& f) { return static_cast<uint16_t>(f.red | f.green | f.blue); }
constexpr uint16_t FieldBitsAboveLowest(const Rgb16Fields& f)
{
    auto lowest = [](uint16_t m) { return static_cast<uint16_t>(m & (~m + 1)); };
    return static_cast<uint16_t>(FieldBits(f) & ~(lowest(f.red) | lowest(f.green) | lowest(f.blue)));
}

constexpr Rgb16Fields kRgb555Fields = {0x7C00, 0x03E0, 0x001F};
constexpr Rgb16Fields kRgb565Fields = {0xF800, 0x07E0, 0x001F};

// (a + b) >> 1 in every field on its own; bits outside the fields become 0.
// The sum of one field shifted right stays inside the field once its low
// bit, which falls into the next field, is masked off.
inline uint16_t AverageRgb16Fields(uint16_t a, uint16_t b, const Rgb16Fields& f)
{
    uint32_t red = (((a & f.red) + (b & f.red)) >> 1) & f.red;
    uint32_t green = (((a & f.green) + (b & f.green)) >> 1) & f.green;
    uint32_t blue = (((a & f.blue) + (b & f.blue)) >> 1) & f.blue;
    return static_cast<uint16_t>(red | green | blue);
}

} // namespace sl
