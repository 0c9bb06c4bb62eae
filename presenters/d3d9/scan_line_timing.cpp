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
