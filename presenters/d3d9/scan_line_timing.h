// The arithmetic of timing presents against the display's scan-out: where
// to aim in the frame, how far apart two scan lines are around the frame,
// and the statistics of the intervals between presents. Kept apart from the
// device so that it can be checked on its own.
#pragma once

#include <cstdint>

namespace sl {

// Raster lines before vertical-blank bookkeeping knows the blank's size.
constexpr int kUnknownVblankLines = 300000;

// How long before the scan-out reaches the target a present is issued, and
// how close to it a wait stops sleeping and polls (seconds).
constexpr double kPresentLeadSeconds = 0.003;
constexpr double kSpinSeconds = 0.002;

// The signed distance a - b between two scan lines of a frame of height
// lines, taken the short way round: in [-height/2, height/2].
int ScanLineDistance(int a, int b, int height);

struct ScanLineTargetInputs {
    int displayHeight = 0;
    bool compositionEnabled = false;
    bool presentImmediately = false;
    int configuredTarget = 0;  // the settings' target, used with presentImmediately
    double refreshRate = 0;    // Hz
};

// The scan line a present should land before: mid-frame under composition
// (which presents on its own schedule), the configured line when presenting
// immediately, else a present lead plus a margin before the frame's end.
int ScanLineTarget(const ScanLineTargetInputs& in);

// max(5, min(round(lines x refreshRate x seconds), lines / 3)): a number of
// lines that a span of seconds takes, kept within sensible bounds.
int LinesForSeconds(int lines, double refreshRate, double seconds);

// Three moments at which the scan-out passed a measurement line, the line
// half a frame away, and the first line again: times in 100 ns and the
// lines actually read.
struct ScanLineMeasurement {
    int64_t t1 = 0, t2 = 0, t3 = 0;
    int l1 = 0, l2 = 0, l3 = 0;
};

// How long a measurement reaches ahead of the present target (seconds); a
// full frame measured shorter than this is not a frame.
constexpr double kMeasurementSeconds = 0.003;

// The display's refresh period and scan-line duration, tracked from
// measurements by a two-state filter over ring medians. Not thread-safe:
// its owner serialises Add and the reads.
class CRefreshTracker {
public:
    static constexpr int kRingSize = 100;

    // Takes one measurement; false when it is discarded (a half frame not
    // positive, the halves too unequal, a frame too short, or no line
    // progress), and then nothing changes.
    bool Add(const ScanLineMeasurement& m);
    // No device or no scan-line waits: the rate and line count are unknown.
    void ForgetRate();

    double RefreshRate() const { return m_refreshRate; } // Hz, 0 while unknown
    double LinesPerFrame() const { return m_linesPerFrame; }
    int Count() const { return m_count; }

private:
    double m_periodRing[kRingSize] = {};
    double m_lineRing[kRingSize] = {};
    int m_count = 0;
    double m_period = 0, m_periodVelocity = 0;
    double m_lineDuration = 0, m_lineVelocity = 0;
    double m_refreshRate = 0;
    double m_linesPerFrame = 0;
};

// The intervals between the last presents and their statistics.
class CPresentIntervals {
public:
    static constexpr int kRingSize = 126;

    // Counts now - last present when it is within three frame durations
    // (frameDuration 0: unknown, nothing is counted); the last present time
    // becomes now in every case. Times in 100 ns.
    void Record(int64_t now, int64_t frameDuration);

    double MeanInterval() const { return m_mean; }        // 100 ns
    double IntervalDeviation() const { return m_deviation; } // 100 ns
    double PresentsPerSecond() const { return m_presentsPerSecond; } // 0 while unknown
    int64_t LastPresent() const { return m_lastPresent; }

private:
    int64_t m_ring[kRingSize] = {};
    int m_index = 0;
    int64_t m_lastPresent = 0;
    double m_mean = 0;
    double m_deviation = 0;
    double m_presentsPerSecond = 0;
};

} // namespace sl
