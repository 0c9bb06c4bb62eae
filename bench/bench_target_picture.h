// A cleared 32-bit picture of the picture convention for blend benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/picture_buffer.h"

namespace slbench {

struct TargetPicture {
    TargetPicture(int32_t width, int32_t height) : pixels(size_t(width) * size_t(height), sl::kClearPicturePixel)
    {
        buffer.width = width;
        buffer.height = height;
        buffer.bitsPerPixel = 32;
        buffer.pitch = width * 4;
        buffer.bits = reinterpret_cast<uint8_t*>(pixels.data());
    }
    std::vector<uint32_t> pixels;
    sl::PictureBuffer buffer;
};

} // namespace slbench
