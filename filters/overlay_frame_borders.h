// Copying a video plane into the overlay filter's working frame: centred,
// with borders of the layout's black, doubled by the 2x upscaler when the
// output is doubled, and its middle rows kept when the frame is taller than
// the working frame.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sl {

// Border words: RGB black, YUY2 black (luma 16, chroma 128), planar luma 16
// and planar chroma 128.
constexpr uint32_t kBorderRgb = 0;
constexpr uint32_t kBorderYuy2 = 0x80108010;
constexpr uint32_t kBorderLuma = 0x10101010;
constexpr uint32_t kBorderChroma = 0x80808080;

struct PlaneCopy {
    uint8_t* dst; // the working plane, dstWidth * bytesPerPixel bytes per row
    int dstWidth; // pixels
    int dstRows;
    const uint8_t* src; // the source plane, top row first
    int srcPitch;       // bytes from one source row to the next (may be negative)
    int srcWidth;       // pixels
    int srcRows;
    int bytesPerPixel;   // 1, 2, 3 or 4
    uint32_t border;     // repeated over the border bytes
    bool doubled;        // the output size rules doubled the frame
    const GUID* subtype; // the plane's layout for the upscaler (when doubled)
    // Left border in pixels; -1 computes the centred one. A chroma plane
    // passes half the luma plane's border, so both stay aligned.
    int leftBorder = -1;
};

// The centred left border for a plane of dstWidth pixels holding
// copiedWidth: half the margin, rounded down to an even count.
int CentredLeftBorder(int dstWidth, int copiedWidth);

// Writes every byte of the working plane: borders and the (possibly doubled)
// source. False, writing nothing, when the source is wider than the plane,
// a size is not positive, or the upscaler refuses the layout.
bool CopyWithBorders(const PlaneCopy& copy);

} // namespace sl
