// The description of locked subtitle-picture pixels or of a target frame.
// Picture pixels are premultiplied colour with an inverted alpha byte
// (0xFF is transparent); pictures are cleared to 0xFF000000.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sl {

enum PictureBufferType : int32_t {
    PictureBufferArgb32 = 0,     // 32-bit ARGB in the picture convention
    PictureBufferRgb24 = 1,      // 24-bit RGB
    PictureBufferRgb565 = 2,     // 16-bit RGB 5-6-5
    PictureBufferRgb555 = 3,     // 16-bit RGB 5-5-5
    PictureBufferYuy2 = 4,       // packed 4:2:2, bytes Y0 U Y1 V (x even)
    PictureBufferYv12 = 5,       // planar 4:2:0, V plane before U (x, y even)
    PictureBufferI420 = 6,       // planar 4:2:0, U plane before V (x, y even)
    PictureBufferAyuv32 = 7,     // 32-bit Y, U, V with the transparency byte
    PictureBufferStraightArgb = 8 // 32-bit ARGB, straight colour, opacity on top (written, not blended)
};

// Thirteen signed 32-bit fields; the plane addresses are stored as 32-bit
// values on this 32-bit target, exactly as callers lay the record out.
struct PictureBuffer {
    int32_t type = PictureBufferArgb32;
    int32_t width = 0;        // content width in pixels
    int32_t height = 0;       // content height; negative in a blend target = bottom-up frame
    int32_t bitsPerPixel = 0; // 32 for pictures; 24, 16, 12 or 32 for targets
    int32_t pitch = 0;        // bytes between rows of the first plane
    int32_t chromaPitch = 0;  // bytes between rows of the second and third planes (planar only)
    uint8_t* bits = nullptr;  // first pixel of the first plane
    uint8_t* bitsU = nullptr; // the U plane (planar), wherever the layout puts it; else null
    uint8_t* bitsV = nullptr; // the V plane (planar), likewise
    RECT videoRect = {};      // the video rectangle inside the buffer
};

static_assert(sizeof(void*) == 4, "Sublayer is a 32-bit component");
static_assert(sizeof(PictureBuffer) == 13 * 4, "PictureBuffer is thirteen 32-bit fields");

// The transparent picture pixel: black, alpha byte 0xFF.
constexpr uint32_t kClearPicturePixel = 0xFF000000u;

} // namespace sl
