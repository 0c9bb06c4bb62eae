/*
 * Does the arithmetic that decides when a frame is shown, mostly in 100 ns units. Schedule feeds
 * the steps between sample times to the frame rate tracker and may smooth the times, while the
 * clock estimator carries a clock reading forward to a given moment and learns the clock's rate.
 * The resulting lateness goes into DecidePresent with a tolerance and an offset, and Record picks
 * the offset's mode from the lateness of earlier frames. The classes keep history between calls
 * and take no locks, so callers must serialise access.
 */
#include "presenters/evr/evr_timing.h"

#include "presenters/presenter_clock.h"

#include <windows.h>
#include <mferror.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace sl {

namespace {

constexpr double kUnitsPerSecond = 10000000.0;
// The tolerance's parts: the deviation counts up to 2 ms, plus a 1 ms
// margin; the result stays between a twentieth and a quarter of a frame.
constexpr double kToleranceDeviationCap = 20000.0;
constexpr double kToleranceMargin = 10000.0;
constexpr double kToleranceMinimumFrames = 1.0 / 20.0;
constexpr double kToleranceMaximumFrames = 1.0 / 4.0;
// Start values of the lateness minimum and maximum: beyond any lateness.
constexpr int64_t kLatenessBound = 30000000000000LL;

} // namespace

// AddInterval compares with these by ==, which works because SnapToStandardRate returns the
// table's own values.
const double kStandardFrameRates[kStandardRateCount] = {
    24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0, 48.0, 50.0, 60000.0 / 1001.0, 60.0, 120.0,
};

double SnapToStandardRate(double fps)
{
    for (double standard : kStandardFrameRates) {
        if (std::fabs(1.0 - fps / standard) < kRateSnapTolerance)
            return standard;
    }
    return fps;
}

void CFrameRateTracker::AddInterval(int64_t interval)
{
    m_ring[m_count % kIntervalRing] = interval;
    ++m_count;
    if (m_count < kIntervalsForRate)
        return;
    const int n = std::min(m_count, kIntervalRing);
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(m_ring[i]);
    m_mean = sum / n;
    double squares = 0;
    for (int i = 0; i < n; ++i) {
        const double diff = double(m_ring[i]) - m_mean;
        squares += diff * diff;
    }
    m_deviation = std::sqrt(squares / n);
    // Duplicate time stamps give a mean of 0, which has no rate.
    if (m_mean <= 0)
        return;
    const double rate = SnapToStandardRate(kUnitsPerSecond / m_mean);
    // A rate that snapped to nothing takes a slot too, so a stream that leaves its standard rate
    // loses it once too few matching entries remain.
    m_history[m_count % kHistorySize] = rate;
    double adopted = 0;
    for (double standard : kStandardFrameRates) {
        int seen = 0;
        for (double entry : m_history)
            seen += entry == standard ? 1 : 0;
        if (seen > kAdoptCount)
            adopted = standard;
    }
    // When the rate is lost, the snapped values keep their old contents, so they count only while
    // RateIsStandard holds.
    m_standard = adopted != 0;
    if (m_standard) {
        m_snappedRate = adopted;
        m_snappedDuration = 1.0 / adopted;
    }
}

void CFrameRateTracker::ResetIntervals()
{
    // The history is kept, so the old rate can be adopted again once enough new intervals have
    // come in. Old ring entries are not read, since only the first m_count slots are summed.
    m_count = 0;
    m_standard = false;
}

void CSampleTimeline::Reset()
{
    m_lastTime = -1;
    m_expectedSeconds = 0;
}

// Compares each stamp with the one expected from the rate. At 25 fps, after an expected 1.000 s, a
// stamp of 1.043 s is 3 ms off 1.040 s; if that lies between the two limits and rewriting is on,
// the sample gets time 10400000 and duration 400000. Otherwise the stream's stamp stands.
ScheduledTime CSampleTimeline::Schedule(int64_t time, int64_t duration, int64_t frameDuration,
                                        bool rewrite)
{
    ScheduledTime out;
    out.time = time;
    out.duration = duration;
    const int64_t previous = m_lastTime;
    m_lastTime = time;
    const double seconds = double(time) / kUnitsPerSecond;
    // The first sample has no interval: an interval of 0 in the ring would
    // pull the mean (and so the rate) off until it left the ring again.
    if (previous == -1) {
        m_expectedSeconds = seconds;
        return out;
    }
    const double d = double(time) - double(previous);
    const double e = double(previous) - m_expectedSeconds * kUnitsPerSecond;
    const double jump = double(kTimeJumpFrames) * double(frameDuration);
    if (frameDuration > 0 && std::fabs(d) < jump && std::fabs(e) < jump) {
        m_rate.AddInterval(int64_t(d));
        const double snapped = m_rate.SnappedDuration();
        if (rewrite && snapped > 0 && m_rate.RateIsStandard()) {
            const double expected = m_expectedSeconds + snapped;
            const double deviation = std::fabs(expected - seconds);
            // Only jitter is rewritten: a deviation of half a frame or more
            // is a real gap, and following the stream again keeps the
            // pictures in step with the sound.
            if (deviation > kRewriteThresholdSeconds && deviation < kRewriteLimitFrames * snapped) {
                out.time = int64_t(std::llround(expected * kUnitsPerSecond));
                out.duration = int64_t(std::llround(snapped * kUnitsPerSecond));
                out.rewritten = true;
                m_expectedSeconds = expected;
            } else {
                m_expectedSeconds = seconds;
            }
        } else {
            m_expectedSeconds = seconds;
        }
        return out;
    }
    m_expectedSeconds = seconds;
    // A far-off expectation with a normal interval only starts over from the new stamp. A long
    // interval in either direction is a jump, after which the rate must be measured anew.
    if (frameDuration > 0 && std::fabs(d) > jump) {
        m_rate.ResetIntervals();
        out.jumped = true;
    }
    return out;
}

int64_t ClockTicksTo100ns(int64_t ticks, uint64_t frequency)
{
    if (frequency == 0)
        return ticks;
    const bool negative = ticks < 0;
    // Negating as unsigned gives INT64_MIN its magnitude without overflow. At 90000 Hz, 45000
    // ticks become 5000000, half a second.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(ticks) : uint64_t(ticks);
    const uint64_t scaled = MulDivU64(magnitude, 10000000ULL, frequency);
    const int64_t bounded = scaled > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(scaled);
    return negative ? -bounded : bounded;
}

void CClockEstimator::Invalidate()
{
    m_systemMark = -1;
    m_clockMark = -1;
}

void CClockEstimator::Restart()
{
    m_ratio = 1.0;
    m_velocity = 0;
    std::fill(std::begin(m_systemRing), std::end(m_systemRing), 0.0);
    std::fill(std::begin(m_clockRing), std::end(m_clockRing), 0.0);
    m_count = 0;
}

double CClockEstimator::Estimate(int64_t now, const ClockReading& reading)
{
    // A new state starts over before the estimate: the ratio learnt in the
    // old state says nothing about the new one.
    if (m_systemMark < 0 || m_clockMark < 0 || reading.state != m_stateMark)
        Restart();
    // Uses the ratio learnt up to the previous call. A reading of 5000000 taken at 1000000 gives
    // 5010000 at 1010000 with a ratio of 1.
    const double estimate =
        double(now - reading.systemTime) * m_ratio + double(reading.clockTime);
    const int64_t sinceMark = now - m_systemMark;
    m_systemMark = now;
    m_clockMark = reading.clockTime;
    m_stateMark = reading.state;
    if (sinceMark == 0)
        return estimate;
    const int n = std::min(m_count, kRing);
    const int index = m_count % kRing;
    ++m_count;
    if (n > kCorrelationsForRatio) {
        // The oldest entry: in a full ring this is the slot about to be overwritten.
        const int back = (index - n + kRing) % kRing;
        const double systemSpan = double(now) - m_systemRing[back];
        const double measured =
            systemSpan != 0 ? (double(reading.clockTime) - m_clockRing[back]) / systemSpan : 0.0;
        // A clock that stood still or ran back over the span says nothing
        // about its rate.
        if (measured > 0) {
            const double u = std::max(m_ratio, measured) / std::min(m_ratio, measured);
            const double gain = u > kJumpRatio ? kFastGain : kSlowGain;
            // A damped spring: the velocity loses a share of itself and is pulled toward the
            // measured ratio, so the ratio follows smoothly instead of jumping.
            m_velocity = m_velocity - gain * m_velocity -
                         gain * gain * kStiffness * (m_ratio - measured);
            m_ratio += m_velocity;
        }
    }
    m_systemRing[index] = double(now);
    m_clockRing[index] = double(reading.clockTime);
    return estimate;
}

// A deviation of 5000 with a frame of 400000 gives 15000, raised to the minimum of 20000. The
// frame duration must not be negative, or clamp's bounds would be reversed.
double PresentTolerance(double intervalDeviation, double frameDuration)
{
    const double t = std::min(intervalDeviation, kToleranceDeviationCap) + kToleranceMargin;
    return std::clamp(t, frameDuration * kToleranceMinimumFrames,
                      frameDuration * kToleranceMaximumFrames);
}

// Lateness is negative when late. With offset 0, tolerance 20000 and a frame of 400000, a sample
// below -410000 is dropped if more wait and otherwise still shown; one at 5000 waits.
PresentAction DecidePresent(double lateness, double offset, double tolerance,
                            double frameDuration, bool more)
{
    if (lateness < offset - tolerance / 2 - frameDuration && more)
        return PresentAction::Drop;
    if (lateness < offset)
        return PresentAction::Present;
    return PresentAction::Wait;
}

// Here late is positive, and low and high cover only the values before this one. With a period of
// 166667 and a tolerance of 20000, a value of 5000 after one above 146667 means the lateness wraps
// round the refresh, so mode 2 starts; it holds until low exceeds the tolerance.
void COffsetMode::Record(int64_t lateness, double tolerance, double period)
{
    int64_t low = kLatenessBound;
    int64_t high = -kLatenessBound;
    for (int64_t value : m_ring) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    m_ring[m_index] = lateness;
    m_index = (m_index + 1) % kRing;
    const double r = double(lateness);
    switch (m_mode) {
    case 0:
        if (r < tolerance && double(high) > period - tolerance)
            m_mode = 2;
        else if (r > period - tolerance && double(low) < tolerance)
            m_mode = 1;
        break;
    case 2:
        if (double(low) > tolerance)
            m_mode = 0;
        break;
    default:
        if (double(high) < period - tolerance)
            m_mode = 0;
        break;
    }
}

double TimeToScanLine(int current, int target, double linesPerFrame, double lineDuration100ns)
{
    if (linesPerFrame < 1 || lineDuration100ns <= 0)
        return 0;
    double lines = double(target - current);
    if (lines < 0)
        lines += linesPerFrame;
    return lines * lineDuration100ns;
}

int EstimateScanLine(int lineAtPresent, int64_t elapsed, double linesPerFrame,
                     double lineDuration100ns)
{
    const int64_t frame = int64_t(linesPerFrame);
    if (frame < 1 || lineDuration100ns <= 0 || elapsed < 0)
        return 0;
    const int64_t passed = int64_t(double(elapsed) / lineDuration100ns) % frame;
    return int((int64_t(lineAtPresent) % frame + frame + passed) % frame);
}

float FastestRate(bool thin, uint32_t numerator, uint32_t denominator, double refreshRate)
{
    if (thin || numerator == 0 || denominator == 0 || !(refreshRate > 0))
        return kBuiltInFastestRate;
    // In floating point: the integer quotient of the refresh by the frame
    // rate reaches 0 on a fast stream, and then even rate 1 is refused.
    const double rate = refreshRate * double(denominator) / double(numerator);
    return float(std::max(rate, 1.0));
}

long CheckRate(float rate, float fastest, float* nearest)
{
    // The limit applies in both directions and keeps the sign: -8 against 4 offers -4.
    if (std::fabs(rate) > fastest) {
        *nearest = rate < 0 ? -fastest : fastest;
        return MF_E_UNSUPPORTED_RATE;
    }
    *nearest = rate;
    return S_OK;
}

void CSyncOffsets::Add(int64_t offset)
{
    m_ring[m_index] = offset;
    m_index = (m_index + 1) % kRing;
    double sum = 0;
    for (int64_t value : m_ring)
        sum += double(value);
    m_mean = sum / kRing;
    double squares = 0;
    for (int64_t value : m_ring) {
        const double diff = double(value) - m_mean;
        squares += diff * diff;
    }
    m_deviation = std::sqrt(squares / kRing);
}

int ClampToInt(double value)
{
    // An infinite value gives 0 here, not a limit. The tests below come before the cast, since
    // converting a double outside int's range is undefined.
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

} // namespace sl
