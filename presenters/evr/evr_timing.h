// The arithmetic of the EVR presenter's frame timing, kept apart from the
// threads and the Media Foundation objects so that each rule can be checked
// with plain numbers: the frame-interval statistics and the snapping of the
// measured rate to a standard one, the rewriting of jittery time stamps,
// the tracking of the presentation clock against the system clock, the
// present/drop/wait decision with its offset mode, and the fastest rate the
// renderer can be asked for.
//
// All times are 100-ns units unless a name says otherwise. None of these
// classes locks: their owner serialises the calls.
#pragma once

#include <cstdint>

namespace sl {

// The frame duration assumed until the renderer's input type says
// otherwise: one frame of 23.976 frames per second.
constexpr int64_t kDefaultEvrFrameDuration = 417166;

// The public film and broadcast rates, in this order: where two qualify,
// the later one wins (see CFrameRateTracker).
constexpr int kStandardRateCount = 10;
extern const double kStandardFrameRates[kStandardRateCount];

// A measured rate within this relative distance of a standard rate is that
// rate. 23.976 and 24 are 0.1 % apart, so the snap must be well below
// half of that.
constexpr double kRateSnapTolerance = 0.0003;

// The standard rate within kRateSnapTolerance of fps (the first in table
// order), or fps itself.
double SnapToStandardRate(double fps);

// The intervals between consecutive sample times and the rate they give.
class CFrameRateTracker {
public:
    static constexpr int kIntervalRing = 60;
    static constexpr int kHistorySize = 500;
    // Intervals needed before a rate is derived.
    static constexpr int kIntervalsForRate = 10;
    // A standard rate is adopted once the history holds it more often than
    // this.
    static constexpr int kAdoptCount = 5;

    // Takes one interval (0 for a sample without a previous time).
    void AddInterval(int64_t interval);
    // Forgets the intervals and the adoption (a jump in the times); the
    // rate history stays, so a steady stream is adopted again quickly.
    void ResetIntervals();

    int IntervalCount() const { return m_count; }
    double MeanInterval() const { return m_mean; }
    double IntervalDeviation() const { return m_deviation; }
    bool RateIsStandard() const { return m_standard; }
    double SnappedRate() const { return m_snappedRate; }         // frames per second, 0 unknown
    double SnappedDuration() const { return m_snappedDuration; } // seconds per frame, 0 unknown

private:
    int64_t m_ring[kIntervalRing] = {};
    int m_count = 0;
    double m_history[kHistorySize] = {};
    double m_mean = 0;
    double m_deviation = 0;
    bool m_standard = false;
    double m_snappedRate = 0;
    double m_snappedDuration = 0;
};

// A sample's time as scheduled: the mixer's time, or the rewritten one.
struct ScheduledTime {
    int64_t time = 0;
    int64_t duration = 0;
    bool rewritten = false;
    bool jumped = false; // a jump of more than 8 frames: the pre-roll is over
};

// Time-stamp rewriting touches only jitter above this and below
// kRewriteLimitFrames of a frame; a larger deviation is a real gap, after
// which the expected time follows the stream again.
constexpr double kRewriteThresholdSeconds = 0.0002;
constexpr double kRewriteLimitFrames = 0.5;
// Differences beyond this many frame durations stay out of the statistics.
constexpr int kTimeJumpFrames = 8;

// The sample-time bookkeeping of scheduling: the interval statistics, the
// expected time of the next sample and the optional rewrite of times to the
// snapped rate.
class CSampleTimeline {
public:
    // A sample stamped time with duration; frameDuration is what is known
    // of the stream (0: unknown, and then nothing is measured); rewrite: the
    // time-stamp correction setting.
    ScheduledTime Schedule(int64_t time, int64_t duration, int64_t frameDuration, bool rewrite);
    // New pools: no previous sample.
    void Reset();
    const CFrameRateTracker& Rate() const { return m_rate; }
    void ResetIntervals() { m_rate.ResetIntervals(); }

private:
    CFrameRateTracker m_rate;
    int64_t m_lastTime = -1;
    double m_expectedSeconds = 0;
};

// The presentation clock against the system clock: the estimate of the
// clock at a system time between correlations, with the rate ratio of the
// two tracked by a second-order filter.
struct ClockReading {
    int64_t clockTime = 0;  // the clock's correlated time, already in 100 ns
    int64_t systemTime = 0; // the system time of that correlation (100 ns)
    int state = 0;          // the clock's state at the correlation
};

// A clock time in 100 ns from ticks at frequency (ticks per second), with a
// 128-bit product; a frequency of 0 leaves the ticks as they are.
int64_t ClockTicksTo100ns(int64_t ticks, uint64_t frequency);

class CClockEstimator {
public:
    static constexpr int kRing = 100;
    // Correlations needed before the ratio is measured.
    static constexpr int kCorrelationsForRatio = 50;
    // A measured ratio this far from the current one (as max/min) is
    // followed with the fast gain.
    static constexpr double kJumpRatio = 1.01;
    static constexpr double kFastGain = 0.2;
    static constexpr double kSlowGain = 0.02;
    static constexpr double kStiffness = 1.0;

    // The clock at system time now from reading (taken at about now).
    double Estimate(int64_t now, const ClockReading& reading);
    // The clock changed state: start the tracking over.
    void Invalidate();
    double RateRatio() const { return m_ratio; }

private:
    void Restart();

    int64_t m_systemMark = -1;
    int64_t m_clockMark = -1;
    int m_stateMark = -1;
    double m_ratio = 1.0;
    double m_velocity = 0;
    double m_systemRing[kRing] = {};
    double m_clockRing[kRing] = {};
    int m_count = 0;
};

// What the present thread does with the sample at the head of the schedule.
enum class PresentAction { Present, Drop, Wait };

// The tolerance of the present decision: the interval deviation capped at
// 2 ms, plus 1 ms, kept between 1/20 and 1/4 of a frame.
double PresentTolerance(double intervalDeviation, double frameDuration);

// lateness: sample time minus the clock at presentation (negative: late);
// offset: the offset mode's shift; tolerance from PresentTolerance; more:
// another sample is scheduled behind this one (a lone late sample is shown,
// not dropped).
PresentAction DecidePresent(double lateness, double offset, double tolerance,
                            double frameDuration, bool more);

// The decision point's shift by a fraction of a frame when the recorded
// lateness shows frames straddling a refresh.
class COffsetMode {
public:
    static constexpr int kRing = 5;
    // 0: none; 1: earlier (-tolerance); 2: later (+tolerance).
    int Mode() const { return m_mode; }
    double Offset(double tolerance) const
    {
        return m_mode == 1 ? -tolerance : m_mode == 2 ? tolerance : 0.0;
    }
    // Takes one recorded lateness (-L) with the tolerance and the refresh
    // period (both 100 ns) and moves between the modes.
    void Record(int64_t lateness, double tolerance, double period);

private:
    int64_t m_ring[kRing] = {};
    int m_index = 0;
    int m_mode = 0;
};

// Time until the scan-out reaches target from current (lines of a frame of
// linesPerFrame), wrapping over the frame, in 100 ns; 0 when the line
// timing is unknown.
double TimeToScanLine(int current, int target, double linesPerFrame, double lineDuration100ns);

// The scan line now from the line read at the last present and the time
// since (100 ns); 0 when the line timing is unknown.
int EstimateScanLine(int lineAtPresent, int64_t elapsed, double linesPerFrame,
                     double lineDuration100ns);

// The fastest rate: the built-in rate when thinning or when the stream's
// frame rate (numerator, denominator) or the display refresh is unknown,
// else refresh x denominator / numerator, never below 1.
constexpr float kBuiltInFastestRate = 8.0f;
float FastestRate(bool thin, uint32_t numerator, uint32_t denominator, double refreshRate);

// S_OK and *nearest = rate within the fastest rate; otherwise
// MF_E_UNSUPPORTED_RATE and *nearest = the fastest rate with rate's sign.
long CheckRate(float rate, float fastest, float* nearest);

// The synchronisation offsets between sample time and clock at present.
class CSyncOffsets {
public:
    static constexpr int kRing = 126;
    void Add(int64_t offset);
    double Mean() const { return m_mean; }
    double Deviation() const { return m_deviation; }

private:
    int64_t m_ring[kRing] = {};
    int m_index = 0;
    double m_mean = 0;
    double m_deviation = 0;
};

// A double converted to int after rounding, clamped to the int range (a
// quality figure from an empty statistic must not be undefined).
int ClampToInt(double value);

} // namespace sl
