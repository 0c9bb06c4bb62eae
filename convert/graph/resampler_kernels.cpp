/*
 * Evaluates the filter functions and samples them into weight tables. FillTable calls
 * EvaluatePhase once per phase, and that relies on the derived class's GetTaps and Evaluate. These
 * two must agree, because the taps have to span every distance at which the weight is not zero.
 */
#include "convert/graph/resampler_kernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sl {

double Sinc(double x)
{
    // Below this the quotient is 1 to double precision.
    if (std::fabs(x) < 1e-9)
        return 1.0;
    return std::sin(x) / x;
}

void CFilterKernel::EvaluatePhase(float* out, double phase) const
{
    int taps = GetTaps();
    // Taps up to the output position, less one. With 4 taps and phase 0.25 the distances are
    // -1.25, -0.25, 0.75 and 1.75.
    int before = taps / 2 - 1;
    for (int i = 0; i < taps; ++i)
        out[i] = static_cast<float>(Evaluate(i - before - phase));
}

void CFilterKernel::FillTable(float* out) const
{
    int taps = GetTaps();
    for (int k = 0; k < kResamplePhases; ++k)
        EvaluatePhase(out + static_cast<size_t>(k) * taps, k / static_cast<double>(kResamplePhases));
}

namespace {

// 2 x ceil(radius / s): the samples a kernel of that radius covers.
int TapsForRadius(double radius, double scale)
{
    // Rounding up before doubling keeps the count even: radius 2 at scale 0.75 gives 2 x
    // ceil(2.67) = 6.
    return 2 * static_cast<int>(std::ceil(radius / scale));
}

} // namespace

int CLinearFilter::GetTaps() const { return TapsForRadius(1.0, m_scale); }

double CLinearFilter::Evaluate(double x) const
{
    double t = std::fabs(x) * m_scale;
    return 2.0 * std::max(0.0, 1.0 - t);
}

CCubicFilter::CCubicFilter(double scale, double a)
    : CFilterKernel(scale), m_near3(a + 2.0), m_near2(-(a + 3.0)), m_far3(a), m_far2(-5.0 * a), m_far1(8.0 * a),
      m_far0(-4.0 * a)
{
}

int CCubicFilter::GetTaps() const { return TapsForRadius(2.0, m_scale); }

double CCubicFilter::Evaluate(double x) const
{
    double t = std::fabs(x) * m_scale;
    if (t < 1.0)
        return (m_near3 * t + m_near2) * t * t + 1.0;
    if (t < 2.0)
        return ((m_far3 * t + m_far2) * t + m_far1) * t + m_far0;
    return 0.0;
}

int CLanczosFilter::GetTaps() const { return TapsForRadius(kLanczosRadius, m_scale); }

double CLanczosFilter::Evaluate(double x) const
{
    double t = std::fabs(x) * m_scale;
    if (t >= kLanczosRadius)
        return 0.0;
    return Sinc(t * std::numbers::pi) * Sinc(t * std::numbers::pi / kLanczosRadius);
}

} // namespace sl
