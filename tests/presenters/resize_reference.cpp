/*
 * Computes on the CPU, in double precision, the picture a resize is expected to give. Each output
 * sample is mapped to a position in the source, TapsAt turns that into neighbouring texels and
 * weights, and the weighted sum is rounded to 8 bits per channel. Bilinear handles both axes in
 * one step; the other kernels go across first and then down, with rounded pixels in between.
 * Positions outside the picture repeat its edge, and the top byte of each result is zero.
 */
#include "tests/presenters/resize_reference.h"

#include <algorithm>
#include <cmath>

namespace presentertest {

namespace {

// weights[k] belongs to the texel at first + k.
struct Taps {
    int first;               // the leftmost tap (may lie outside the picture)
    std::vector<double> weights;
};

// The taps and weights for the output sample at x (source texel units,
// texel centres at integers).
Taps TapsAt(double x, sl::ResizerChoice choice)
{
    // floor is needed because x can be negative: -0.25 gives base -1, so bilinear takes texels -1
    // and 0 with weights 0.25 and 0.75. A cast would round towards zero.
    const double base = std::floor(x);
    int radius = 1;
    if (choice.kernel == sl::ResizeKernel::Lanczos)
        radius = sl::kLanczosLobes;
    else if (choice.kernel == sl::ResizeKernel::Cubic)
        radius = sl::kCubicRadius;
    Taps taps{int(base) - radius + 1, {}};
    double sum = 0;
    // Visits 2 * radius texels, from base - radius + 1 to base + radius.
    for (int k = -radius + 1; k <= radius; ++k) {
        const double d = x - (base + k);
        double w = 0;
        switch (choice.kernel) {
        case sl::ResizeKernel::Lanczos: w = sl::LanczosWeight(d); break;
        case sl::ResizeKernel::Cubic: w = sl::CubicWeight(d, choice.parameter); break;
        default: w = std::max(0.0, 1 - std::fabs(d)); break;
        }
        taps.weights.push_back(w);
        sum += w;
    }
    // Lanczos weights cut off at the radius do not add up to exactly 1; without this division a
    // flat area would change brightness.
    if (choice.kernel == sl::ResizeKernel::Lanczos) {
        for (double& w : taps.weights)
            w /= sum;
    }
    return taps;
}

// Channel 0 is the lowest byte; the top byte is not used by the callers.
double Channel(uint32_t pixel, int channel) { return double((pixel >> (8 * channel)) & 0xFF); }

uint32_t Rounded(const double channels[3])
{
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        // Halves round up, so 127.5 becomes 128. The clamp matters for kernels with negative
        // weights, whose sums can overshoot: 263.2 becomes 255 and -4 becomes 0.
        const double v = std::clamp(std::floor(channels[c] + 0.5), 0.0, 255.0);
        pixel |= uint32_t(v) << (8 * c);
    }
    return pixel;
}

// One pass along one axis: the sample of output i sits at
// (i + 0.5) * in / out - 0.5.
RgbPicture ResizeAxis(const RgbPicture& in, int outWidth, int outHeight, bool horizontal,
                      sl::ResizerChoice choice)
{
    RgbPicture out{outWidth, outHeight, std::vector<uint32_t>(size_t(outWidth) * outHeight)};
    const int inLength = horizontal ? in.width : in.height;
    const int outLength = horizontal ? outWidth : outHeight;
    for (int i = 0; i < outLength; ++i) {
        // Doubling 4 texels to 8 puts output 0 at 0.5 * 4 / 8 - 0.5 = -0.25. The kernel is not
        // widened when shrinking, so the number of taps stays the same at any scale.
        const Taps taps = TapsAt((i + 0.5) * inLength / outLength - 0.5, choice);
        // The other axis is copied index for index, so its output length must equal the input's.
        const int across = horizontal ? outHeight : outWidth;
        for (int j = 0; j < across; ++j) {
            double sum[3] = {};
            for (size_t k = 0; k < taps.weights.size(); ++k) {
                // Only the position is clamped and the weight is kept, so the edge texel can count
                // several times.
                const int at = std::clamp(taps.first + int(k), 0, inLength - 1);
                const uint32_t pixel = horizontal ? in.pixels[size_t(j) * in.width + at]
                                                  : in.pixels[size_t(at) * in.width + j];
                for (int c = 0; c < 3; ++c)
                    sum[c] += taps.weights[k] * Channel(pixel, c);
            }
            const size_t index = horizontal ? size_t(j) * outWidth + i : size_t(i) * outWidth + j;
            out.pixels[index] = Rounded(sum);
        }
    }
    return out;
}

// Bilinear filtering in one step (the texture unit's, no rounding between
// the axes).
RgbPicture ResizeBilinear(const RgbPicture& in, int width, int height)
{
    RgbPicture out{width, height, std::vector<uint32_t>(size_t(width) * height)};
    const sl::ResizerChoice linear{sl::ResizeKernel::Bilinear, 0};
    for (int y = 0; y < height; ++y) {
        // The vertical taps hold for the whole output row.
        const Taps rows = TapsAt((y + 0.5) * in.height / height - 0.5, linear);
        for (int x = 0; x < width; ++x) {
            const Taps columns = TapsAt((x + 0.5) * in.width / width - 0.5, linear);
            // Sums the four texels with the product of their row and column weights, and rounds
            // just once at the end.
            double sum[3] = {};
            for (size_t r = 0; r < rows.weights.size(); ++r) {
                const int row = std::clamp(rows.first + int(r), 0, in.height - 1);
                for (size_t k = 0; k < columns.weights.size(); ++k) {
                    const int column = std::clamp(columns.first + int(k), 0, in.width - 1);
                    const uint32_t pixel = in.pixels[size_t(row) * in.width + column];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rows.weights[r] * columns.weights[k] * Channel(pixel, c);
                }
            }
            out.pixels[size_t(y) * width + x] = Rounded(sum);
        }
    }
    return out;
}

} // namespace

RgbPicture ResizeReference(const RgbPicture& picture, int width, int height,
                           sl::ResizerChoice choice)
{
    if (choice.kernel == sl::ResizeKernel::Bilinear)
        return ResizeBilinear(picture, width, height);
    // This pass keeps the old height, as ResizeAxis needs. The order affects the result, because
    // the values are rounded and clamped between the passes.
    const RgbPicture across = ResizeAxis(picture, width, picture.height, true, choice);
    return ResizeAxis(across, width, height, false, choice);
}

} // namespace presentertest
