// RGB and packed 4:2:2 frames to the planar YUV layouts.
#pragma once

#include "convert/kernels/planar_yuv_layout.h"

namespace sl {

enum class YuvFrameSource { Rgb555, Rgb565, Rgb24, Rgb32, Uyvy, Yuy2 };

// width x height pixels of src into the planar image dst of dstLayout (not
// grey). Each source row is converted once: its luma goes straight into
// the destination, its chroma (full width from RGB, half width from 4:2:2)
// through the horizontal filter between the two sitings; with vertical
// subsampling, destination chroma row k is the 4- or 8-tap filter of the
// source rows ending at start + k * step (start 2, step 2 for halved rows;
// 5 and 4 for quartered), indices limited to the frame. An allocation
// failure throws std::bad_alloc.
void ConvertToPlanarYuvFrame(const PlanarImage& dst, PlanarYuvLayout dstLayout, const uint8_t* src,
                             ptrdiff_t srcPitch, YuvFrameSource source, int width, int height);

} // namespace sl
