// The kernels of the two two-pass shader resizers, as plain functions: the
// shaders evaluate the same curves per pixel, and these are what their
// results are checked against.
#pragma once

namespace sl {

// What a resizer setting draws with.
enum class ResizeKernel { Point, Bilinear, Lanczos, Cubic };

struct ResizerChoice {
    ResizeKernel kernel;
    // The cubic's B (its C is (1 - B) / 2); 0 for the other kernels.
    double parameter;
};

// The resizer for a resizer setting: 0 point, 1 bilinear, 2 Lanczos,
// 3 Catmull-Rom, 4 Mitchell-Netravali, 5 the cubic B-spline, other values
// above 5 the cubic with parameter 0 (Catmull-Rom); negative values point.
ResizerChoice ResizerForSetting(int setting);

// Taps on each side of the sample point.
constexpr int kLanczosLobes = 3;
constexpr int kCubicRadius = 2;

// The Mitchell-Netravali cubic with B and C = (1 - B) / 2 at distance x
// (in source pixels); zero from |x| = 2 on. B = 0 is Catmull-Rom, 1/3
// Mitchell-Netravali, 1 the cubic B-spline.
double CubicWeight(double x, double b);

// The Lanczos window sinc(x) sinc(x / lobes) at distance x; zero from
// |x| = lobes on.
double LanczosWeight(double x, int lobes = kLanczosLobes);

} // namespace sl
