// A CPU reference of the texture path's resizers: the same kernels, the same
// sample positions (texel centres, clamped at the edges) and, for the
// two-pass resizers, the same 8-bit rounding between the passes.
#pragma once

#include "presenters/d3d9/resize_kernels.h"

#include <cstdint>
#include <vector>

namespace presentertest {

// An X8R8G8B8 picture, row by row.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// picture resized to width x height with choice (Lanczos, Cubic or
// Bilinear; Lanczos normalised by its weights' sum).
RgbPicture ResizeReference(const RgbPicture& picture, int width, int height,
                           sl::ResizerChoice choice);

} // namespace presentertest
