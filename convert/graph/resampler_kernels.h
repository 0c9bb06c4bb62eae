// The continuous filter functions the general resamplers are built from. A
// kernel widens by 1/s when the resampler shrinks (scale s < 1), so that it
// still covers every input sample an output stands for.
#pragma once

namespace sl {

// The number of coefficient phases per input sample: positions are looked
// up by the top eight bits of their 16-bit fraction.
constexpr int kResamplePhases = 256;

// sin(x) / x, and 1 near x = 0 where the quotient loses its precision.
double Sinc(double x);

class CFilterKernel {
public:
    // scale: 1.0 when the resampler enlarges or keeps the size, 1 / step
    // when it shrinks.
    explicit CFilterKernel(double scale) : m_scale(scale) {}
    virtual ~CFilterKernel() = default;

    // The number of taps, always even.
    virtual int GetTaps() const = 0;
    // The weight at distance x input samples from the output position.
    virtual double Evaluate(double x) const = 0;
    // The GetTaps() weights of one phase (0 <= phase < 1): tap i lies at
    // distance (i - (taps / 2 - 1) - phase) input samples.
    virtual void EvaluatePhase(float* out, double phase) const;
    // kResamplePhases x GetTaps() weights, phase k / 256 after phase.
    virtual void FillTable(float* out) const;

    double Scale() const { return m_scale; }

protected:
    double m_scale;
};

// A triangle of half-width 1/s.
class CLinearFilter final : public CFilterKernel {
public:
    explicit CLinearFilter(double scale) : CFilterKernel(scale) {}
    int GetTaps() const override;
    double Evaluate(double x) const override;
};

// Keys' cubic convolution with parameter a (-0.5 is Catmull-Rom; 0 gives a
// smooth two-lobe-free interpolation).
class CCubicFilter final : public CFilterKernel {
public:
    CCubicFilter(double scale, double a);
    int GetTaps() const override;
    double Evaluate(double x) const override;

private:
    // (a + 2) t^3 - (a + 3) t^2 + 1 for t < 1; a t^3 - 5a t^2 + 8a t - 4a for t < 2.
    double m_near3, m_near2, m_far3, m_far2, m_far1, m_far0;
};

// The Lanczos windowed sinc of radius kLanczosRadius.
class CLanczosFilter final : public CFilterKernel {
public:
    // Three lobes: the usual compromise between sharpness and ringing.
    static constexpr int kLanczosRadius = 3;
    explicit CLanczosFilter(double scale) : CFilterKernel(scale) {}
    int GetTaps() const override;
    double Evaluate(double x) const override;
};

} // namespace sl
