// One pixel of each RGB-to-RGB conversion: the values every RGB kernel, plain
// or MMX, produces. 16-bit words are x1r5g5b5 (the top bit is ignored) and
// r5g6b5; 32-bit pixels are 0x00RRGGBB.
#pragma once

#include <cstdint>

namespace sl {

// A 5-bit field widened to 8 bits by repeating its top bits, so 31 -> 255.
constexpr uint32_t Widen5(uint32_t v) { return v << 3 | v >> 2; }
constexpr uint32_t Widen6(uint32_t v) { return v << 2 | v >> 4; }

constexpr uint32_t Rgb565To555Pixel(uint32_t w) { return (w & 0x001F) | ((w >> 1) & 0x7FE0); }
// Red and green move up one bit; the new lowest green bit repeats the old
// green's top bit, so full green stays full. Bit 15 (x) is dropped.
constexpr uint32_t Rgb555To565Pixel(uint32_t w)
{
    return (w & 0x001F) + ((w & 0x7FE0) << 1) + ((w >> 4) & 0x0020);
}
constexpr uint32_t Rgb555To32Pixel(uint32_t w)
{
    return Widen5((w >> 10) & 31) << 16 | Widen5((w >> 5) & 31) << 8 | Widen5(w & 31);
}
constexpr uint32_t Rgb565To32Pixel(uint32_t w)
{
    return Widen5((w >> 11) & 31) << 16 | Widen6((w >> 5) & 63) << 8 | Widen5(w & 31);
}
constexpr uint32_t Rgb32To555Pixel(uint32_t p)
{
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
}
constexpr uint32_t Rgb32To565Pixel(uint32_t p)
{
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}

} // namespace sl
