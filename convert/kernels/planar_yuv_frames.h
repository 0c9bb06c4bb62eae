// Planar YUV frames to RGB and packed 4:2:2, and between planar layouts.
// Conversions run row by row through a few chroma rows (no full-frame
// intermediates); the integer-SSE filters and the MMX row kernels are chosen
// per call from the active feature word. An allocation failure throws
// std::bad_alloc.
#pragma once

#include "convert/kernels/planar_yuv_layout.h"

namespace sl {

enum class YuvFrameTarget { Rgb555, Rgb565, Rgb24, Rgb32, Uyvy, Yuy2 };

// width x height pixels of a planar source (not grey) into dst. Chroma rows
// are blended vertically to each output row's position (in eighths of a
// chroma row), then filtered horizontally to one sample per pixel (RGB) or
// per pixel pair (4:2:2), then the row kernel writes the row.
void ConvertPlanarYuvFrame(uint8_t* dst, ptrdiff_t dstPitch, YuvFrameTarget target, const PlanarImage& src,
                           PlanarYuvLayout srcLayout, int width, int height);

// Between Grey8 and the planar layouts: luma copied, chroma filled with 128
// from grey, dropped to grey, else resampled plane by plane.
void ConvertPlanarToPlanar(const PlanarImage& dst, PlanarYuvLayout dstLayout, const PlanarImage& src,
                           PlanarYuvLayout srcLayout, int width, int height);

// One chroma plane of an image of width x height pixels from one planar
// layout to another: horizontally by the chroma row filter of the two
// sitings, vertically by a blend or multi-tap filter of the source rows
// around each destination row (positions in 1/256 of a source row).
void ResampleChromaPlane(uint8_t* dst, ptrdiff_t dstPitch, PlanarYuvLayout dstLayout, const uint8_t* src,
                         ptrdiff_t srcPitch, PlanarYuvLayout srcLayout, int width, int height);

} // namespace sl
