// The plain blend of one run of a painted row (overlay_blend.h): the
// reference kernels paint their rows with it and the SSE2 twins finish the
// pixels after their last whole vector with it, so both give the same bytes.
#pragma once

#include "render/raster/overlay_blend.h"

#include <cstdint>
#include <cstring>

namespace sl {

// Pixels [begin, end) of one row in one colour. coverage points at the
// selected plane byte of the row's first overlay pixel (the widened byte, 1,
// for a border) and fill at its fill byte; overlay pixels are 2 bytes. mask
// is read only when kMasked; target pixels are 4 bytes, unaligned.
template <bool kBorder, bool kMasked>
inline void BlendRun(const uint8_t* coverage, const uint8_t* fill, const uint8_t* mask, uint8_t* target,
                     int32_t begin, int32_t end, uint32_t color)
{
    const uint32_t opacity = color >> 24;
    for (int32_t i = begin; i < end; ++i) {
        uint32_t c = coverage[2 * i];
        if (kBorder) {
            uint32_t f = fill[2 * i];
            c = c > f ? c - f : 0;
        }
        uint32_t a = kMasked ? MaskedAlpha(c, mask[i], opacity) : CoverageAlpha(c, opacity);
        uint32_t pixel;
        std::memcpy(&pixel, target + 4 * i, 4);
        pixel = BlendPixel(pixel, color, a);
        std::memcpy(target + 4 * i, &pixel, 4);
    }
}

} // namespace sl
