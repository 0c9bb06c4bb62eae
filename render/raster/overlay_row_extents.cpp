// The plain row-extent finder (the reference) and the dispatch.
#include "render/raster/overlay_row_extents.h"

#include "platform/simd_flags.h"

namespace sl {

// Scans each row inward from both ends, so zero bytes between covered pixels stay inside the
// extent.
void FindOverlayRowExtents(const uint8_t* overlay, int32_t width, int32_t height, int32_t plane,
                           OverlayRowExtent* extents)
{
    for (int32_t y = 0; y < height; ++y) {
        // Adding plane here lets both scans step by 2 and see that plane's bytes alone.
        const uint8_t* row = overlay + static_cast<size_t>(y) * width * 2 + plane;
        int32_t first = 0;
        while (first < width && row[2 * first] == 0)
            ++first;
        int32_t last = width;
        while (last > first && row[2 * last - 2] == 0)
            --last;
        // A blank row ends with both at width, which becomes {0, 0}; plane bytes 0, 5, 0, 7, 0
        // give {1, 4}.
        extents[y] = first < last ? OverlayRowExtent{first, last} : OverlayRowExtent{0, 0};
    }
}

OverlayRowExtentFinder CurrentOverlayRowExtentFinder()
{
    // Flags are read per call, so a kept pointer misses later changes.
    return (g_simdFlags & kSimdSse2) ? FindOverlayRowExtentsSse2 : FindOverlayRowExtents;
}

} // namespace sl
