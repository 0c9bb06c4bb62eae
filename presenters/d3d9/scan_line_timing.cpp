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
// An estimate this far from the ring median starts over at the median.
constexpr double kLowerRatio = 0.9;
constexpr double kUpperRatio = 1.1;
// The tracking filter: velocity damping and pull towards the median.
constexpr double kDamping = -0.3;
constexpr double kPull = 0.05;

// The ring's median (the lower one of an even count), not its mean. A
// measuring thread that a busy machine starves can oversleep a whole frame
// in each half alike: the halves then pass the check against each other,
// and the measurement is a multiple of the period. A few of those pull a
// mean far off (to a third of the rate and less), and the waits paced by
// that rate then miss more scan-outs; the median stays with the measurements
// of one frame while they are the majority.
double RingMedian(const double* ring, int filled)
{
    if (filled <= 0)
        return 0;
    double sorted[CRefreshTracker::kRingSize] = {};
    std::copy(ring, ring + filled, sorted);
    double* middle = sorted + (filled - 1) / 2;
    std::nth_element(sorted, middle, sorted + filled);
    return *middle;
}

// One step of the filter towards median; a state that is not finite
// starts over at the median.
void Track(double& estimate, double& velocity, double median)
{
    if (estimate == 0 || estimate / median < kLowerRatio || estimate / median > kUpperRatio) {
        estimate = median;
        velocity = 0;
    }
    if (!std::isfinite(estimate) || !std::isfinite(velocity)) {
        estimate = median;
        velocity = 0;
    }
    velocity = velocity + kDamping * velocity - kPull * (estimate - median);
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
    const double periodMedian = RingMedian(m_periodRing, filled);
    const double lineMedian = RingMedian(m_lineRing, filled);
    // The entries stay; the next measurement overwrites them.
    if (!(periodMedian > 0) || !(lineMedian > 0))
        return false;
    ++m_count;
    Track(m_period, m_periodVelocity, periodMedian);
    m_refreshRate = m_period > 0 ? 1.0 / m_period : 0;
    Track(m_lineDuration, m_lineVelocity, lineMedian);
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
