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
