// g_simdFlags: which SIMD paths code outside the conversion library may take
// (the upscaler, the glyph blends, the dword fill). It starts at 0, so every
// reader takes its plain path until start-up detection sets a bit, and a bit
// is set only when the processor (and for SSE2 the operating system) has the
// feature. Tests force it to 0 to cover the plain paths.
#pragma once

#include <cstdint>

namespace sl {

constexpr uint8_t kSimdMmx = 0x01;
constexpr uint8_t kSimdSse2 = 0x08;

extern uint8_t g_simdFlags;

} // namespace sl
