// Helpers of the overlay block tests: taking a block as a build with nothing
// of its own to recycle does, drawing a use into it as a build would, and
// checking that it came back all zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "render/raster/overlay_block.h"

namespace sltest {

// A zeroed block of bytes, taken as TakeZeroedOverlayBlock gives it to a
// build without a block of its own (fresh, or one that another item left).
inline sl::OverlayBlock TakeBlock(size_t bytes)
{
    return sl::TakeZeroedOverlayBlock(sl::OverlayBlock(), sl::OverlayBlockUse(), bytes);
}

// Draws a use into block as an overlay build would: per row and plane an
// extent (some empty), nonzero bytes of that plane only inside it.
inline void DrawUse(const sl::OverlayBlock& block, const sl::OverlayBlockUse& use, std::mt19937& rng)
{
    for (int32_t plane = 0; plane < 2; ++plane) {
        sl::OverlayRowExtent* extents = sl::OverlayBlockExtents(block.bytes, use, plane);
        for (int32_t y = 0; y < use.height; ++y) {
            if (rng() % 4 == 0) {
                extents[y] = {0, 0};
                continue;
            }
            const int32_t first = static_cast<int32_t>(rng() % use.width);
            const int32_t last = first + 1 + static_cast<int32_t>(rng() % (use.width - first));
            extents[y] = {first, last};
            for (int32_t x = first; x < last; ++x)
                block.bytes[(static_cast<size_t>(y) * use.width + x) * 2 + plane] = static_cast<uint8_t>(1 + rng() % 255);
        }
    }
}

inline bool AllZero(const sl::OverlayBlock& block)
{
    for (size_t i = 0; i < block.capacity; ++i)
        if (block.bytes[i] != 0)
            return false;
    return true;
}

} // namespace sltest
