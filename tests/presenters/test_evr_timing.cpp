/*
 * Checks the presenter's timing arithmetic and its media type rules against values worked out by
 * hand, with no device, window or thread. Times are in units of 100 ns. The plain functions are
 * run from tables of inputs and results. The objects that keep a history (frame rate, sample
 * timeline, clock estimate, refresh offset, sync offsets) are first fed a series of values,
 * because their answers depend on what came before and in which order.
 */
#include "presenters/evr/evr_media_types.h"
#include "presenters/evr/evr_timing.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <mferror.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using sl::PresentAction;

constexpr double kSecond = 10000000.0;
constexpr int64_t kFrame25 = 400000;

// The comparison is finer than the snapping: 23.976 and 24000/1001 differ by about 0.000024, so
// the 1e-9 limit fails if the measured value comes back unsnapped.
TEST(EvrTiming, SnapsOnlyCloseRatesToStandardOnes)
{
    const struct {
        double measured;
        double expected;
    } cases[] = {
        {23.976, 24000.0 / 1001.0}, // within 0.03 %
        {24.0, 24.0},               // not swallowed by 23.976 0.1 % below it
        {25.004, 25.0},
        {29.97, 30000.0 / 1001.0},
        {59.94, 60000.0 / 1001.0},
        {119.99, 120.0},
        {25.1, 25.1},               // 0.4 % off: stays measured
        {15.0, 15.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sl::SnapToStandardRate(c.measured), c.expected, 1e-9) << c.measured;
}

TEST(EvrTiming, RateIsAdoptedAfterSixHistoryEntries)
{
    sl::CFrameRateTracker tracker;
    // Intervals 1..9 make no rate; the 10th and following each add one
    // history entry. 5 entries: not yet; the 6th adopts.
    for (int i = 0; i < 14; ++i)
        tracker.AddInterval(kFrame25);
    EXPECT_EQ(tracker.IntervalCount(), 14);
    // 14 intervals make 14 - 9 = 5 history entries, one short. The 15th interval brings the sixth
    // and the rate is adopted.
    EXPECT_FALSE(tracker.RateIsStandard());
    tracker.AddInterval(kFrame25);
    EXPECT_TRUE(tracker.RateIsStandard());
    EXPECT_DOUBLE_EQ(tracker.SnappedRate(), 25.0);
    // The snapped duration is in seconds, 0.04 here, unlike the intervals put in.
    EXPECT_DOUBLE_EQ(tracker.SnappedDuration(), 1.0 / 25.0);
}

TEST(EvrTiming, DuplicateTimesGiveNoRate)
{
    sl::CFrameRateTracker tracker;
    // 40 intervals would be plenty to adopt a rate, but an interval of zero has no rate, and
    // dividing by it must not produce one.
    for (int i = 0; i < 40; ++i)
        tracker.AddInterval(0);
    EXPECT_FALSE(tracker.RateIsStandard());
    EXPECT_EQ(tracker.SnappedRate(), 0.0);
}

TEST(EvrTiming, TimeJumpsResetOrSkipTheStatistics)
{
    // Twenty samples make 19 intervals. A skipped interval leaves 19, an ordinary one makes 20,
    // and a jump clears the count and the adopted rate with it.
    const struct {
        int64_t jump;
        int countAfter;
        bool jumped;
    } cases[] = {
        {8 * kFrame25, 19, false},      // exactly 8 frames: only this sample is skipped
        {10 * kFrame25, 0, true},       // beyond: the intervals start over
        {kFrame25, 20, false},          // an ordinary frame counts
    };
    for (const auto& c : cases) {
        sl::CSampleTimeline timeline;
        int64_t t = 0;
        for (int i = 0; i < 20; ++i, t += kFrame25)
            timeline.Schedule(t, kFrame25, kFrame25, false);
        ASSERT_TRUE(timeline.Rate().RateIsStandard());
        // The loop leaves t one frame past the last sample. Taking that frame off again makes the
        // distance to the last sample exactly the jump of the case.
        t += c.jump - kFrame25;
        const sl::ScheduledTime s = timeline.Schedule(t, kFrame25, kFrame25, false);
        EXPECT_EQ(timeline.Rate().IntervalCount(), c.countAfter) << c.jump;
        EXPECT_EQ(s.jumped, c.jumped) << c.jump;
        EXPECT_EQ(timeline.Rate().RateIsStandard(), !c.jumped) << c.jump;
    }
}

TEST(EvrTiming, RewriteSmoothsJitterButFollowsRealGaps)
{
    sl::CSampleTimeline timeline;
    int64_t t = 0;
    for (int i = 0; i < 30; ++i, t += kFrame25)
        timeline.Schedule(t, kFrame25, kFrame25, true);
    // 1 ms early: rewritten onto the frame grid.
    sl::ScheduledTime s = timeline.Schedule(t - 10000, kFrame25, kFrame25, true);
    EXPECT_TRUE(s.rewritten);
    // The expected time is t and not t - 10000: the even spacing of the 30 frames before outweighs
    // the early stamp.
    EXPECT_EQ(s.time, t);
    EXPECT_EQ(s.duration, kFrame25);
    t += kFrame25;
    // A real gap of 3 frames is kept, and the frames after it are not moved
    // back onto the old grid (which would shift the picture for good).
    t += 3 * kFrame25;
    s = timeline.Schedule(t, kFrame25, kFrame25, true);
    EXPECT_FALSE(s.rewritten);
    EXPECT_EQ(s.time, t);
    // From here on the grid starts at the frame after the gap, so frames that are evenly spaced
    // from it already lie on the grid and need no rewriting.
    for (int i = 0; i < 5; ++i) {
        t += kFrame25;
        s = timeline.Schedule(t, kFrame25, kFrame25, true);
        EXPECT_FALSE(s.rewritten) << i;
        EXPECT_EQ(s.time, t) << i;
    }
}

TEST(EvrTiming, ClockTicksScaleWithoutOverflow)
{
    // In the first case a plain product would be 8.64e13 x 10,000,000 = 8.64e20, far beyond the
    // 64-bit limit of about 9.2e18. Negative ticks scale the same way: -2000 at 1000 per second is
    // -2 s.
    const struct {
        int64_t ticks;
        uint64_t frequency;
        int64_t expected;
    } cases[] = {
        {1000000000LL * 3600 * 24, 1000000000ULL, 10000000LL * 3600 * 24}, // a day at 1 GHz
        {3579545LL * 3600 * 72, 3579545ULL, 10000000LL * 3600 * 72},       // 3 days at 3.58 MHz
        {-2000, 1000, -20000000},
        {12345, 0, 12345}, // no frequency: as it is
        {INT64_MAX, 1, INT64_MAX}, // saturates
    };
    for (const auto& c : cases)
        EXPECT_EQ(sl::ClockTicksTo100ns(c.ticks, c.frequency), c.expected) << c.ticks;
}

TEST(EvrTiming, ClockEstimatorFollowsAFastClock)
{
    sl::CClockEstimator estimator;
    // A clock running 0.5 % fast, read every 10 ms.
    const double rate = 1.005;
    int64_t system = 1000000;
    // 600 readings, 10 ms apart, give the estimator 6 s to settle on the rate.
    for (int i = 0; i < 600; ++i, system += 100000) {
        sl::ClockReading r;
        r.systemTime = system;
        r.clockTime = int64_t(double(system - 1000000) * rate);
        r.state = 1;
        estimator.Estimate(system, r);
    }
    // The allowed error is a tenth of the 0.005 by which the clock is fast, so an estimator that
    // stayed at 1.0 would fail.
    EXPECT_NEAR(estimator.RateRatio(), rate, 0.0005);
    // A new state starts the tracking over.
    sl::ClockReading r;
    r.systemTime = system;
    r.clockTime = 0;
    r.state = 2;
    const double estimate = estimator.Estimate(system + 5000, r);
    EXPECT_DOUBLE_EQ(estimator.RateRatio(), 1.0);
    // 5000 units after a reading of 0, at ratio 1, the clock stands at 5000. With the old ratio it
    // would be 5025.
    EXPECT_NEAR(estimate, 5000, 1e-6);
}

TEST(EvrTiming, PresentDecisions)
{
    const double f = kFrame25;
    const double t = sl::PresentTolerance(0, f);
    // Lateness is negative when the frame is late and positive when it is early. Between one and
    // two frames late lies the change from showing to dropping, and dropping also needs another
    // frame waiting.
    const struct {
        double lateness;
        bool more;
        PresentAction expected;
    } cases[] = {
        {f, true, PresentAction::Wait},           // a frame early
        {0, true, PresentAction::Wait},           // exactly due: on the next pass
        {-1, true, PresentAction::Present},       // just due
        {-f, true, PresentAction::Present},       // a frame late: still shown
        {-2 * f, true, PresentAction::Drop},      // hopelessly late, more waiting
        {-2 * f, false, PresentAction::Present},  // a late lone sample is shown
    };
    for (const auto& c : cases)
        EXPECT_EQ(sl::DecidePresent(c.lateness, 0, t, f, c.more), c.expected) << c.lateness;
}

TEST(EvrTiming, ToleranceStaysWithinFractionsOfAFrame)
{
    // The results follow from 1 ms plus the deviation, the deviation capped at 2 ms, the sum
    // raised to at least a twentieth of the frame and held to a quarter of it. For a deviation of
    // 15000: 10000 + 15000 = 25000, between 20000 and 100000.
    const struct {
        double deviation;
        double frame;
        double expected;
    } cases[] = {
        {0, kFrame25, 20000},            // 1 ms margin, below f/20: f/20
        {5000, kFrame25, 20000},         // 1.5 ms: still f/20
        {15000, kFrame25, 25000},        // 2.5 ms
        {1e9, kFrame25, 30000},          // deviation capped at 2 ms
        {0, 40000, 10000},               // a quarter of a short frame
        {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(sl::PresentTolerance(c.deviation, c.frame), c.expected) << c.deviation;
}

TEST(EvrTiming, OffsetModeMovesWhenFramesStraddleARefresh)
{
    const double tolerance = 20000;
    // One refresh at about 59.94 Hz.
    const double period = 166833;
    sl::COffsetMode mode;
    EXPECT_EQ(mode.Offset(tolerance), 0.0);
    // A lateness near a whole period after one near zero: earlier.
    mode.Record(int64_t(period - 1000), tolerance, period);
    EXPECT_EQ(mode.Mode(), 1);
    EXPECT_EQ(mode.Offset(tolerance), -tolerance);
    // Once the ring holds no lateness near the period: back to 0.
    for (int i = 0; i < 6; ++i)
        mode.Record(50000, tolerance, period);
    EXPECT_EQ(mode.Mode(), 0);
    // A small lateness after a large one: later.
    mode.Record(int64_t(period - 1000), tolerance, period);
    // The order of the two values decides the direction: large then small gives mode 2 and a later
    // time, while the large one alone gave mode 1 above.
    mode.Record(1000, tolerance, period);
    EXPECT_EQ(mode.Mode(), 2);
    EXPECT_EQ(mode.Offset(tolerance), tolerance);
}

TEST(EvrTiming, ScanLineArithmeticGuardsUnknownTiming)
{
    EXPECT_DOUBLE_EQ(sl::TimeToScanLine(100, 200, 1125, 10), 1000);
    EXPECT_DOUBLE_EQ(sl::TimeToScanLine(1000, 100, 1125, 10), 2250); // wraps over the frame
    EXPECT_DOUBLE_EQ(sl::TimeToScanLine(100, 200, 0, 10), 0);
    EXPECT_DOUBLE_EQ(sl::TimeToScanLine(100, 200, 1125, 0), 0);
    // 2000 units are 200 lines: 1000 + 200 = 1200, less one frame of 1125 lines, is 75.
    EXPECT_EQ(sl::EstimateScanLine(1000, 2000, 1125, 10), 75);
    EXPECT_EQ(sl::EstimateScanLine(1000, 2000, 0, 10), 0); // no modulo by zero
    EXPECT_EQ(sl::EstimateScanLine(1000, 2000, 1125, 0), 0);
}

TEST(EvrTiming, FastestRate)
{
    // The limit is the refresh rate divided by the frame rate: 50 / 25 = 2, and 60 x 1001 / 24000
    // = 2.5025. For 120 frames at 50 Hz the quotient is about 0.42 and is raised to 1.
    const struct {
        bool thin;
        uint32_t numerator, denominator;
        double refresh;
        float expected;
    } cases[] = {
        {false, 25, 1, 50, 2.0f},
        {false, 24000, 1001, 60, 2.5025f},    // not rounded to 3
        {false, 120, 1, 50, 1.0f},            // never below rate 1
        {false, 0, 1, 50, sl::kBuiltInFastestRate},
        {false, 25, 1, 0, sl::kBuiltInFastestRate}, // refresh unknown
        {true, 25, 1, 50, sl::kBuiltInFastestRate},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sl::FastestRate(c.thin, c.numerator, c.denominator, c.refresh), c.expected,
                    1e-4)
            << c.numerator << "/" << c.denominator << " at " << c.refresh;
}

TEST(EvrTiming, RateChecks)
{
    // The limit of 2 holds in both directions, and the nearest rate keeps the sign of the request:
    // -8 gives -2, so playback does not turn round.
    const struct {
        float rate;
        long result;
        float nearest;
    } cases[] = {
        {8.0f, MF_E_UNSUPPORTED_RATE, 2.0f},
        {-8.0f, MF_E_UNSUPPORTED_RATE, -2.0f},
        {1.5f, S_OK, 1.5f},
        {1.0f, S_OK, 1.0f},
        {-2.0f, S_OK, -2.0f},
    };
    for (const auto& c : cases) {
        float nearest = 0;
        EXPECT_EQ(sl::CheckRate(c.rate, 2.0f, &nearest), c.result) << c.rate;
        EXPECT_EQ(nearest, c.nearest) << c.rate;
    }
}

TEST(EvrTiming, SyncOffsetStatistics)
{
    sl::CSyncOffsets offsets;
    // An empty ring has the mean 0 instead of a division by zero.
    EXPECT_EQ(offsets.Mean(), 0.0);
    // Fills the ring exactly once, half with 0 and half with 20000. Each value lies 10000 from the
    // mean, so the deviation is 10000 when divided by the full count.
    for (int i = 0; i < sl::CSyncOffsets::kRing; ++i)
        offsets.Add(i % 2 ? 20000 : 0);
    EXPECT_DOUBLE_EQ(offsets.Mean(), 10000);
    EXPECT_DOUBLE_EQ(offsets.Deviation(), 10000);
}

TEST(EvrTiming, ClampToIntHandlesEveryDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round up here, 2.5 to 3. Infinity and NaN give 0, while finite values beyond the
    // range stop at its ends.
    const struct {
        double value;
        int expected;
    } cases[] = {
        {2.5, 3}, {-2.4, -2}, {inf, 0}, {std::nan(""), 0}, {1e300, INT_MAX}, {-1e300, INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sl::ClampToInt(c.value), c.expected) << c.value;
}

// The first character goes into the lowest byte: "YUY2" gives 0x32595559.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

TEST(EvrMediaTypes, SubtypeRanks)
{
    // The ten-bit flag lifts format 22 from rank 1 to 63, above every other rank in this table.
    // Rank 0 marks a type the presenter does not take, as the negotiation test shows with YUY2.
    const struct {
        uint32_t code;
        bool tenBit;
        int rank;
    } cases[] = {
        {Code("AI44"), false, 31}, {Code("NV12"), false, 19}, {Code("YV12"), false, 20},
        {Code("AYUV"), false, 3},  {Code("YUY2"), false, 0},  {22, false, 1},
        {22, true, 63},            {21, false, 0},            {41, false, 0},
        {Code("RGBP"), false, 2},  {31, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sl::GetSubtypeRank(c.code, c.tenBit), c.rank) << std::hex << c.code;
}

TEST(EvrMediaTypes, PictureAspect)
{
    // The picture size is multiplied by the pixel aspect and then reduced: 720 x 16 to 576 x 15 is
    // 11520 to 8640, which is 4 to 3.
    const struct {
        uint32_t width, height, pixelX, pixelY;
        LONG x, y;
    } cases[] = {
        {1920, 1080, 1, 1, 16, 9},
        {720, 576, 16, 15, 4, 3},
        {720, 480, 0, 0, 3, 2},   // no pixel aspect: square pixels, no division by 0
        {720, 576, 64, 45, 16, 9},
        {0xFFFFFFFF, 1, 0xFFFFFFFF, 1, 0x7FFFFFFF, 0},
    };
    for (const auto& c : cases) {
        const SIZE a = sl::PictureAspect(c.width, c.height, c.pixelX, c.pixelY);
        // A y of 0 marks the extreme case. Its product needs nearly 64 bits, so the exact ratio is
        // not checked, just that the width stays a non-negative 32-bit value.
        if (c.y == 0) {
            EXPECT_LE(a.cx, 0x7FFFFFFF);
            EXPECT_GE(a.cx, 0);
            continue;
        }
        EXPECT_EQ(a.cx, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(a.cy, c.y) << c.width << "x" << c.height;
    }
}

} // namespace

namespace {

TEST(EvrTiming, FirstSampleOfAPoolAddsNoInterval)
{
    sl::CSampleTimeline timeline;
    timeline.Schedule(5 * kFrame25, kFrame25, kFrame25, false);
    EXPECT_EQ(timeline.Rate().IntervalCount(), 0);
    timeline.Schedule(6 * kFrame25, kFrame25, kFrame25, false);
    EXPECT_EQ(timeline.Rate().IntervalCount(), 1);
    timeline.Reset();
    timeline.Schedule(100 * kFrame25, kFrame25, kFrame25, false);
    // The distance from frame 6 to frame 100 is no interval, as Reset forgot the last time.
    // Counted as a jump it would have set the count to 0. The interval gathered before the reset
    // is kept.
    EXPECT_EQ(timeline.Rate().IntervalCount(), 1);
}

} // namespace
