// The pixel-shader texts of the two two-pass resizers. Each pass resamples
// along one axis of the texture it reads, with c0 = (width, height, ...) and
// c1 = (1 / width, 1 / height, ...) of that texture, point sampled at texel
// centres. The HLSL text holds all four entry points; the assembly texts are
// the same passes for compilers that cannot build the HLSL (a missing
// intrinsic), written for ps_2_0 so that every device that runs the HLSL
// runs them too.
#pragma once

#include "presenters/d3d9/resize_kernels.h"

#include <string>

namespace sl {

enum class ResizeAxis { Horizontal, Vertical };

// The HLSL source: the resizer parameter's definition, then the text with
// the entry points ResizerEntryPoint names.
std::string ResizerHlslSource(double parameter);

// "LanczosH", "LanczosV", "CubicH" or "CubicV".
const char* ResizerEntryPoint(ResizeKernel kernel, ResizeAxis axis);

// The assembly of the same pass (kernel Lanczos or Cubic).
std::string ResizerAssembly(ResizeKernel kernel, ResizeAxis axis, double parameter);

} // namespace sl
