// Which pixels of a plane a separable blur can make or read non-zero, so the
// passes leave out what is sure to stay 0.
#pragma once

#include <cstdint>
#include <vector>

#include "render/raster/overlay_blur.h"
#include "render/raster/overlay_row_extents.h"

namespace sl {

// Pixels [begin, end) of one row; empty when end <= begin.
struct PixelSpan {
    int32_t begin = 0;
    int32_t end = 0;
    bool Empty() const { return end <= begin; }
};

// The smallest span holding a and b.
PixelSpan HullOf(PixelSpan a, PixelSpan b);

// Per row of a plane blurred with a kernel of half width h (row pass into a
// scratch plane, then the column pass back):
// - rowPass[y]: the pixels of row y that the row pass can make non-zero
//   (the row's non-zero pixels widened by h; the whole row where that
//   reaches an end, since the window wraps there);
// - columnPass[y]: the pixels the column pass can make non-zero, the hull
//   of rowPass over rows y - h .. y + h (wrapped as the column window is).
//   Outside it the blurred row stays 0, and so was the source there;
// - scratchRead[y]: the pixels of scratch row y that the column pass reads,
//   the hull of columnPass over rows y - h .. y + h.
struct BlurReach {
    std::vector<PixelSpan> rowPass;
    std::vector<PixelSpan> columnPass;
    std::vector<PixelSpan> scratchRead;
};

// Needs 1 <= 2h + 1 <= plane.width and plane.height. Throws std::bad_alloc.
BlurReach FindBlurReach(const OverlayPlane& plane, int32_t h);
// The same into reach, whose vectors' memory is reused (what they held is
// replaced), with the non-zero pixels of each row taken from nonZeroRows
// when it is not null (see NonZeroPixelsOfRows).
void FindBlurReach(const OverlayPlane& plane, int32_t h, BlurReach& reach,
                   const OverlayRowExtent* nonZeroRows = nullptr);

// NonZeroPixels of every row of a plane, through NonZeroPixelsSse2 when
// g_simdFlags has kSimdSse2 and the plane has 2-byte pixels. Throws
// std::bad_alloc.
std::vector<PixelSpan> NonZeroPixelsOfRows(const OverlayPlane& plane);
// The same into spans (resized to the plane's height, memory reused). With
// nonZeroRows (height extents holding every non-zero pixel of their rows,
// overlay_row_extents.h) the spans are those extents cut to the row, and the
// plane is not read.
void NonZeroPixelsOfRows(const OverlayPlane& plane, std::vector<PixelSpan>& spans,
                         const OverlayRowExtent* nonZeroRows = nullptr);

// The first and one past the last non-zero pixel of a row of count pixels
// step bytes apart; empty when all are 0.
PixelSpan NonZeroPixels(const uint8_t* row, int32_t count, int32_t step);
// The SSE2 twin for 2-byte pixels: eight at a time where the 16 bytes read
// stay inside the row.
PixelSpan NonZeroPixelsSse2(const uint8_t* row, int32_t count);

} // namespace sl
