#include "presenters/packed_dib.h"

#include <cstring>

namespace sl {

static_assert(sizeof(BITMAPINFOHEADER) == kDibHeaderBytes, "a packed DIB starts with a 40-byte header");

uint64_t PackedDibBytes(uint32_t width, uint32_t height)
{
    return uint64_t(width) * height * 4 + kDibHeaderBytes;
}

void WriteDibHeader(BYTE* buffer, int width, int height)
{
    BITMAPINFOHEADER header = {};
    header.biSize = kDibHeaderBytes;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = DWORD(width) * DWORD(height) * 4;
    std::memcpy(buffer, &header, kDibHeaderBytes);
}

} // namespace sl
