// The packed DIB in which presenters hand out the current video image: a
// 40-byte BITMAPINFOHEADER, then 32-bit rows, bottom row first.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sl {

constexpr uint32_t kDibHeaderBytes = 40;

// The bytes of a packed 32-bit DIB of width x height (computed in 64 bits,
// so a caller can refuse sizes that do not fit its 32-bit count).
uint64_t PackedDibBytes(uint32_t width, uint32_t height);

// Writes the header of a 32-bit, one-plane, bottom-up DIB at buffer.
void WriteDibHeader(BYTE* buffer, int width, int height);

} // namespace sl
