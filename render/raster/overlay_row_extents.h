// Where each row of a glyph overlay plane has coverage: the blend kernels
// paint only between a row's first and last pixel whose byte of the plane
// they read is nonzero, so the empty corners of a rotated or sparse overlay
// cost nothing per paint pass. Skipping a pixel whose byte is 0 changes
// nothing: the kernel's alpha is 0 there (the border ring widened - fill is 0
// where widened is), and a blend with alpha 0 keeps the pixel.
#pragma once

#include <cstdint>

namespace sl {

// Pixels [first, last) of one overlay row hold every nonzero byte of a plane;
// first == last == 0 for a row without any.
struct OverlayRowExtent {
    int32_t first;
    int32_t last;
};

// Finds the extent of plane (0 fill byte, 1 widened byte) in each of height
// rows of an overlay (2 bytes per pixel, rows of width pixels, width > 0 and
// height > 0; no alignment) into extents[0, height).
using OverlayRowExtentFinder = void (*)(const uint8_t* overlay, int32_t width, int32_t height, int32_t plane,
                                        OverlayRowExtent* extents);

void FindOverlayRowExtents(const uint8_t* overlay, int32_t width, int32_t height, int32_t plane,
                           OverlayRowExtent* extents);
void FindOverlayRowExtentsSse2(const uint8_t* overlay, int32_t width, int32_t height, int32_t plane,
                               OverlayRowExtent* extents);

// The finder for the current g_simdFlags.
OverlayRowExtentFinder CurrentOverlayRowExtentFinder();

} // namespace sl
