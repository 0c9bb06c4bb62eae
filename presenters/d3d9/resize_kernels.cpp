/*
 * Maps a resize setting to a kernel and its parameter, and computes the cubic and Lanczos weights
 * of a sample at distance x, in source texels.
 */
#include "presenters/d3d9/resize_kernels.h"

#include <cmath>

namespace sl {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x)
{
    if (x == 0)
        return 1;
    return std::sin(kPi * x) / (kPi * x);
}

} // namespace

ResizerChoice ResizerForSetting(int setting)
{
    switch (setting) {
    case 1: return {ResizeKernel::Bilinear, 0};
    case 2: return {ResizeKernel::Lanczos, 0};
    // The sharpest interpolating cubic, the compromise Mitchell and
    // Netravali recommend, and the smoothest (non-interpolating) one.
    case 3: return {ResizeKernel::Cubic, 0};
    case 4: return {ResizeKernel::Cubic, 1.0 / 3};
    case 5: return {ResizeKernel::Cubic, 1};
    // Settings above 5 act like 3; 0 and negative ones give Point.
    default: return setting > 5 ? ResizerChoice{ResizeKernel::Cubic, 0}
                                : ResizerChoice{ResizeKernel::Point, 0};
    }
}

double CubicWeight(double x, double b)
{
    // Ties c to b so that b + 2c = 1: b = 0 gives c = 0.5, and b = 1/3 gives c = 1/3.
    const double c = (1 - b) / 2;
    x = std::fabs(x);
    if (x < 1)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6;
    return 0;
}

double LanczosWeight(double x, int lobes)
{
    if (lobes <= 0 || std::fabs(x) >= lobes)
        return 0;
    // With 3 lobes, x = 1.5 gives -0.212 * 0.637, about -0.135.
    return Sinc(x) * Sinc(x / lobes);
}

} // namespace sl
