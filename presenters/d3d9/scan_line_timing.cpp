#include "presenters/d3d9/scan_line_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sl {

int ScanLineDistance(int a, int b, int height)
{
    int d = a - b;
    const int half = height / 2;
    if (d > half)
        d -= height;
    else if (d < -half)
        d += height;
    return d;
}

int LinesForSeconds(int lines, double refreshRate, double seconds)
{
    const double span = std::round(double(lines) * refreshRate * seconds);
    const int bounded = std::isfinite(span) ? int(std::min<double>(span, lines / 3)) : lines / 3;
    return std::max(5, bounded);
}

int ScanLineTarget(const ScanLineTargetInputs& in)
{
    const int h = in.displayHeight;
    const int margin = std::max(h / 40, 5);
    if (in.compositionEnabled)
        return h / 2;
    if (in.presentImmediately)
        return in.configuredTarget;
    return h - LinesForSeconds(h, in.refreshRate, kPresentLeadSeconds) - margin;
}

namespace {

// The longer half of a measured frame may last at most this much longer
// than the shorter one: more means a wait overslept.
constexpr double kHalfFrameBound = 1.25;
// An estimate this far from the ring average starts over at the average.
constexpr double kLowerRatio = 0.9;
constexpr double kUpperRatio = 1.1;
// The tracking filter: velocity damping and pull towards the average.
constexpr double kDamping = -0.3;
constexpr double kPull = 0.05;

double RingAverage(const double* ring, int filled)
{
    double sum = 0;
    for (int i = 0; i < filled; ++i)
        sum += ring[i];
    return filled > 0 ? sum / filled : 0;
}

// One step of the filter towards average; a state that is not finite
// starts over at the average.
void Track(double& estimate, double& velocity, double average)
{
    if (estimate == 0 || estimate / average < kLowerRatio || estimate / average > kUpperRatio) {
        estimate = average;
        velocity = 0;
    }
    if (!std::isfinite(estimate) || !std::isfinite(velocity)) {
        estimate = average;
        velocity = 0;
    }
    velocity = velocity + kDamping * velocity - kPull * (estimate - average);
    estimate = estimate + velocity;
}

} // namespace

bool CRefreshTracker::Add(const ScanLineMeasurement& m)
{
    const double frame = double(m.t3 - m.t1) / 10000000.0;
    const int64_t a = m.t2 - m.t1;
    const int64_t b = m.t3 - m.t2;
    if (a <= 0 || b <= 0 || frame <= kMeasurementSeconds)
        return false;
    if (double(std::max(a, b)) / double(std::min(a, b)) >= kHalfFrameBound)
        return false;
    // The half frame that did not pass through the vertical blank, per line.
    const bool firstHalfClean = m.l2 > m.l3;
    const int lines = firstHalfClean ? m.l2 - m.l1 : m.l3 - m.l2;
    if (lines <= 0)
        return false;
    const double lineSample = double(firstHalfClean ? a : b) / 10000000.0 / lines;
    double periodSample = frame;
    if (m_lineDuration != 0 && m.l3 != m.l1)
        periodSample -= double(m.l3 - m.l1) * m_lineDuration;
    if (!std::isfinite(lineSample) || !std::isfinite(periodSample))
        return false;
    const int slot = m_count % kRingSize;
    m_lineRing[slot] = lineSample;
    m_periodRing[slot] = periodSample;
    const int filled = std::min(m_count + 1, kRingSize);
    const double periodAverage = RingAverage(m_periodRing, filled);
    const double lineAverage = RingAverage(m_lineRing, filled);
    // The entries stay; the next measurement overwrites them.
    if (!(periodAverage > 0) || !(lineAverage > 0))
        return false;
    ++m_count;
    Track(m_period, m_periodVelocity, periodAverage);
    m_refreshRate = m_period > 0 ? 1.0 / m_period : 0;
    Track(m_lineDuration, m_lineVelocity, lineAverage);
    m_linesPerFrame = m_lineDuration > 0 ? m_period / m_lineDuration : 0;
    return true;
}

void CRefreshTracker::ForgetRate()
{
    m_refreshRate = 0;
    m_linesPerFrame = 0;
}

void CPresentIntervals::Record(int64_t now, int64_t frameDuration)
{
    const int64_t interval = now - m_lastPresent;
    m_lastPresent = now;
    if (frameDuration <= 0 || std::llabs(interval) >= 3 * frameDuration)
        return;
    m_index = (m_index + 1) % kRingSize;
    m_ring[m_index] = interval;
    double sum = 0;
    for (int64_t entry : m_ring)
        sum += double(entry);
    m_mean = sum / kRingSize;
    double squares = 0;
    for (int64_t entry : m_ring) {
        const double difference = std::trunc(double(entry) - m_mean);
        squares += difference * difference;
    }
    m_deviation = std::sqrt(squares / kRingSize);
    // A ring of zero-length intervals has no rate.
    m_presentsPerSecond = m_mean > 0 ? 10000000.0 / m_mean : 0;
}

} // namespace sl
