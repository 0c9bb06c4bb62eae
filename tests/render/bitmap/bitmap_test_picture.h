// A 32-bit picture in the picture convention for drawing tests.
#pragma once

#include "pictures/picture_buffer.h"

#include <cstdint>
#include <vector>

namespace sl::test {

struct CTestPicture {
    CTestPicture(int32_t width, int32_t height) : pixels(static_cast<size_t>(width) * height, kClearPicturePixel)
    {
        buffer.width = width;
        buffer.height = height;
        buffer.bitsPerPixel = 32;
        buffer.pitch = width * 4;
        buffer.bits = reinterpret_cast<uint8_t*>(pixels.data());
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * buffer.width + x]; }
    void Clear() { pixels.assign(pixels.size(), kClearPicturePixel); }
    int32_t PaintedCount() const
    {
        int32_t n = 0;
        for (uint32_t p : pixels)
            n += p != kClearPicturePixel;
        return n;
    }
    std::vector<uint32_t> pixels;
    PictureBuffer buffer;
};

// The picture pixel an opaque colour 0x00RRGGBB paints over a clear pixel.
constexpr uint32_t OpaquePicturePixel(uint32_t rgb) { return rgb & 0x00FFFFFFu; }

} // namespace sl::test
