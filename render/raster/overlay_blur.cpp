// Gaussian and box blur of one overlay plane.
#include "render/raster/overlay_blur.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/simd_flags.h"

namespace sl {

double GaussianWeight(double sigma, double x)
{
    if (sigma <= 0)
        return x == 0 ? 1.0 : 0.0;
    constexpr double kSqrtTwoPi = 2.50662827463100050242;
    return std::exp(-x * x / (2 * sigma * sigma)) / (sigma * kSqrtTwoPi);
}

CBlurKernel::CBlurKernel(double sigma)
{
    int32_t width = std::max(static_cast<int32_t>(3 * sigma + 0.5) | 1, 3);
    int32_t h = width / 2;
    m_weights.assign(static_cast<size_t>(width), 0);
    // Tiny sigmas give a centre beyond 32 bits; their side weights are 0 and
    // the kernel is the identity whatever the centre, so it is cut there.
    double centre = std::min(kScale * GaussianWeight(sigma, 0), 1e9);
    m_weights[h] = static_cast<int32_t>(centre);
    int64_t sum = m_weights[h];
    for (int32_t i = 1; i <= h; ++i) {
        int32_t w = static_cast<int32_t>(kScale * GaussianWeight(sigma, i) + 0.5);
        m_weights[h - i] = w;
        m_weights[h + i] = w;
        sum += 2 * static_cast<int64_t>(w);
    }
    m_sum = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

bool CBlurKernel::IsIdentity() const
{
    int32_t h = Width() / 2;
    for (int32_t i = 0; i < Width(); ++i)
        if (i != h && m_weights[i] != 0)
            return false;
    return true;
}

namespace {

// Output sample p of a line (count samples step bytes apart, the window
// wrapped once around it), summed in Acc: 32 bits when 255 * sum fits,
// which holds for every kernel that is not the identity.
template <class Acc>
uint8_t BlurSample(const uint8_t* src, int32_t count, int32_t step, int32_t p, const CBlurKernel& kernel)
{
    const int32_t* weights = kernel.Weights().data();
    const int32_t width = kernel.Width();
    const int32_t h = width / 2;
    Acc acc = 0;
    for (int32_t j = 0; j < width; ++j) {
        int32_t q = p + j - h;
        if (q < 0)
            q += count;
        else if (q >= count)
            q -= count;
        acc += static_cast<Acc>(src[q * step]) * weights[j];
    }
    const Acc value = acc / static_cast<Acc>(kernel.Sum());
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

void BlurLine(const uint8_t* src, uint8_t* dst, int32_t count, int32_t srcStep, int32_t dstStep,
              const CBlurKernel& kernel)
{
    const bool narrow = kernel.Sum() <= INT32_MAX / 255;
    for (int32_t p = 0; p < count; ++p)
        dst[p * dstStep] = narrow ? BlurSample<int32_t>(src, count, srcStep, p, kernel)
                                  : BlurSample<int64_t>(src, count, srcStep, p, kernel);
}

} // namespace

uint8_t BlurSample32(const uint8_t* src, int32_t count, int32_t step, int32_t p, const CBlurKernel& kernel)
{
    return BlurSample<int32_t>(src, count, step, p, kernel);
}

bool CanBlurRowsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    if (src.pixelStep != 2 || dst.pixelStep != 2 || kernel.Sum() <= 0 || kernel.Sum() > INT32_MAX / 255)
        return false;
    for (int32_t w : kernel.Weights())
        if (w < 0 || w > INT16_MAX)
            return false;
    return true;
}

void GaussianBlurRows(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    if ((g_simdFlags & kSimdSse2) && CanBlurRowsSse2(src, dst, kernel))
        return GaussianBlurRowsSse2(src, dst, kernel);
    for (int32_t y = 0; y < src.height; ++y)
        BlurLine(src.bytes + y * src.rowStride, dst.bytes + y * dst.rowStride, src.width, src.pixelStep,
                 dst.pixelStep, kernel);
}

void GaussianBlurColumns(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    if ((g_simdFlags & kSimdSse2) && CanBlurRowsSse2(src, dst, kernel))
        return GaussianBlurColumnsSse2(src, dst, kernel);
    for (int32_t x = 0; x < src.width; ++x)
        BlurLine(src.bytes + x * src.pixelStep, dst.bytes + x * dst.pixelStep, src.height, src.rowStride,
                 dst.rowStride, kernel);
}

uint8_t BoxBlurPixel(const uint8_t* c, int32_t s, int32_t r)
{
    int32_t v = 4 * c[0] + 2 * (c[-s] + c[s] + c[-r] + c[r]) + c[-r - s] + c[-r + s] + c[r - s] + c[r + s];
    return static_cast<uint8_t>(v >> 4);
}

void BoxBlurPass(const OverlayPlane& copy, const OverlayPlane& plane)
{
    if ((g_simdFlags & kSimdSse2) && copy.pixelStep == 2 && plane.pixelStep == 2)
        return BoxBlurPassSse2(copy, plane);
    const int32_t s = copy.pixelStep;
    const int32_t r = copy.rowStride;
    for (int32_t y = 1; y < plane.height - 1; ++y) {
        const uint8_t* c = copy.bytes + y * r + s;
        uint8_t* out = plane.bytes + y * plane.rowStride + plane.pixelStep;
        for (int32_t x = 1; x < plane.width - 1; ++x, c += s, out += plane.pixelStep)
            *out = BoxBlurPixel(c, s, r);
    }
}

} // namespace sl
