/*
 * Sizes and fills the packed 32-bit DIB: PrepareDibBuffer answers the size query or checks the
 * caller's buffer, and WriteDibHeader, which checks nothing itself, then writes the header in
 * front of the pixels.
 */
#include "presenters/packed_dib.h"

#include <cstring>

namespace sl {

static_assert(sizeof(BITMAPINFOHEADER) == kDibHeaderBytes, "a packed DIB starts with a 40-byte header");

namespace {

// In 64 bits, so that sizes beyond a 32-bit count can be refused.
uint64_t PackedDibBytes(uint32_t width, uint32_t height)
{
    // Rows of 4-byte pixels need no padding: 1920 x 1080 gives 8294400 + 40 = 8294440 bytes.
    return uint64_t(width) * height * 4 + kDibHeaderBytes;
}

} // namespace

HRESULT PrepareDibBuffer(const BYTE* buffer, uint32_t* size, uint32_t width, uint32_t height)
{
    const uint64_t needed = PackedDibBytes(width, height);
    if (needed > UINT32_MAX)
        return E_OUTOFMEMORY;
    // *size is read only when there is a buffer, and keeps its value on failure.
    if (buffer && *size < needed)
        return E_OUTOFMEMORY;
    *size = uint32_t(needed);
    return buffer ? S_OK : S_FALSE;
}

void WriteDibHeader(BYTE* buffer, int width, int height)
{
    BITMAPINFOHEADER header = {};
    header.biSize = kDibHeaderBytes;
    header.biWidth = width;
    // A positive height marks the rows as bottom-up.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = DWORD(width) * DWORD(height) * 4;
    std::memcpy(buffer, &header, kDibHeaderBytes);
}

} // namespace sl
