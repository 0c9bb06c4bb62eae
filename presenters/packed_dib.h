// The packed DIB in which presenters hand out the current video image: a
// 40-byte BITMAPINFOHEADER, then 32-bit rows, bottom row first.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sl {

constexpr uint32_t kDibHeaderBytes = 40;

// The size handshake of GetCurrentImage for an image of width x height:
// with a null buffer *size receives the bytes needed and the answer is
// S_FALSE (nothing more to do; the caller returns S_OK); with a buffer
// smaller than that, or an image too large for a 32-bit count,
// E_OUTOFMEMORY; otherwise *size receives the bytes needed and the answer
// is S_OK (write the image).
HRESULT PrepareDibBuffer(const BYTE* buffer, uint32_t* size, uint32_t width, uint32_t height);

// Writes the header of a 32-bit, one-plane, bottom-up DIB at buffer.
void WriteDibHeader(BYTE* buffer, int width, int height);

} // namespace sl
