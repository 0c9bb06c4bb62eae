#include "presenters/d3d9/scan_line_timing.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanLineTiming, DistanceGoesTheShortWayRoundTheFrame)
{
    const struct {
        int a, b, height, distance;
    } cases[] = {{1070, 10, 1080, -20}, {10, 1070, 1080, 20}, {600, 500, 1080, 100},
                 {500, 600, 1080, -100}, {540, 0, 1080, 540},  {0, 541, 1080, 539},
                 {5, 5, 1080, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(sl::ScanLineDistance(c.a, c.b, c.height), c.distance) << c.a << " - " << c.b;
}

TEST(ScanLineTiming, TargetDependsOnHowTheDisplayPresents)
{
    sl::ScanLineTargetInputs in;
    in.displayHeight = 1080;
    in.refreshRate = 60;
    in.compositionEnabled = true;
    EXPECT_EQ(sl::ScanLineTarget(in), 540);
    in.compositionEnabled = false;
    in.presentImmediately = true;
    in.configuredTarget = 123;
    EXPECT_EQ(sl::ScanLineTarget(in), 123);
    in.presentImmediately = false;
    // Lead: round(1080 x 60 x 0.003) = 194 lines; margin max(27, 5).
    EXPECT_EQ(sl::ScanLineTarget(in), 1080 - 194 - 27);
    // No refresh rate known yet: the lead's floor of 5 lines.
    in.refreshRate = 0;
    EXPECT_EQ(sl::ScanLineTarget(in), 1080 - 5 - 27);
}

TEST(ScanLineTiming, LinesForSecondsStaysWithinAThirdOfTheFrame)
{
    EXPECT_EQ(sl::LinesForSeconds(1080, 60, 1.0), 360);
    EXPECT_EQ(sl::LinesForSeconds(1080, 0, 1.0), 5);
    EXPECT_EQ(sl::LinesForSeconds(6, 60, 1.0), 5);
    EXPECT_EQ(sl::LinesForSeconds(1080, 1e300, 1e300), 360);
}

TEST(PresentIntervals, OnlyIntervalsNearTheFrameDurationCount)
{
    constexpr int64_t kFrame = 400000; // 25 fps
    sl::CPresentIntervals intervals;
    intervals.Record(5000000, kFrame);
    EXPECT_EQ(intervals.PresentsPerSecond(), 0.0); // first one: from 0, too far
    intervals.Record(5000000 + kFrame, kFrame);
    EXPECT_DOUBLE_EQ(intervals.MeanInterval(), double(kFrame) / 126);
    const double mean = intervals.MeanInterval();
    // Ten frame durations later: the ring stays, the last time moves.
    intervals.Record(5000000 + 11 * kFrame, kFrame);
    EXPECT_DOUBLE_EQ(intervals.MeanInterval(), mean);
    EXPECT_EQ(intervals.LastPresent(), 5000000 + 11 * kFrame);
    for (int i = 0; i < 200; ++i)
        intervals.Record(5000000 + (12 + i) * kFrame, kFrame);
    EXPECT_DOUBLE_EQ(intervals.MeanInterval(), double(kFrame));
    EXPECT_DOUBLE_EQ(intervals.IntervalDeviation(), 0.0);
    EXPECT_DOUBLE_EQ(intervals.PresentsPerSecond(), 25.0);
}

TEST(PresentIntervals, UnknownFrameDurationOrZeroIntervalsGiveNoRate)
{
    sl::CPresentIntervals intervals;
    intervals.Record(100, 0);
    intervals.Record(200, 0);
    EXPECT_EQ(intervals.PresentsPerSecond(), 0.0);
    sl::CPresentIntervals same;
    for (int i = 0; i < 130; ++i)
        same.Record(5000, 400000); // every interval 0
    EXPECT_EQ(same.PresentsPerSecond(), 0.0);
}

} // namespace

namespace {

// A 60 Hz display of 1125 lines, measured from line 100 to the line half a
// frame on and back to line 100.
constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kTotalLines = 1125;

sl::ScanLineMeasurement Measurement(int64_t start, double firstHalfShare = 0.5)
{
    const int64_t frame = int64_t(kFrameSeconds * 10000000.0);
    sl::ScanLineMeasurement m;
    m.t1 = start;
    m.t2 = start + int64_t(double(frame) * firstHalfShare);
    m.t3 = start + frame;
    m.l1 = 100;
    m.l2 = 100 + int(kTotalLines * firstHalfShare);
    m.l3 = 100;
    return m;
}

TEST(RefreshTracker, ConvergesOnTheDisplaysPeriodAndLines)
{
    sl::CRefreshTracker tracker;
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(tracker.Add(Measurement(int64_t(i) * 1000000)));
    EXPECT_NEAR(tracker.RefreshRate(), 60.0, 0.05);
    EXPECT_NEAR(tracker.LinesPerFrame(), kTotalLines, 2.0);
    tracker.ForgetRate();
    EXPECT_EQ(tracker.RefreshRate(), 0.0);
    EXPECT_EQ(tracker.LinesPerFrame(), 0.0);
}

// A measurement whose waits each overslept by whole frames alike: frames
// periods long, its halves equal.
sl::ScanLineMeasurement Overslept(int64_t start, int frames)
{
    const int64_t frame = int64_t(kFrameSeconds * 10000000.0);
    sl::ScanLineMeasurement m = Measurement(start);
    m.t2 = start + frame * frames / 2;
    m.t3 = start + frame * frames;
    return m;
}

// A starved measuring thread: two in five measurements span two or three
// frames. The rate and the lines must stay the display's (a mean over the
// ring would give 37.5 Hz).
TEST(RefreshTracker, MeasurementsOfWholeFramesOversleptDoNotMoveTheRate)
{
    sl::CRefreshTracker tracker;
    for (int i = 0; i < 200; ++i) {
        const int64_t start = int64_t(i) * 1000000;
        const int overslept[5] = {0, 2, 0, 3, 0}; // frames; 0: measured right
        const int frames = overslept[i % 5];
        ASSERT_TRUE(tracker.Add(frames ? Overslept(start, frames) : Measurement(start)));
    }
    EXPECT_NEAR(tracker.RefreshRate(), 60.0, 0.05);
    EXPECT_NEAR(tracker.LinesPerFrame(), kTotalLines, 2.0);
}

TEST(RefreshTracker, BadMeasurementsChangeNothing)
{
    sl::CRefreshTracker tracker;
    for (int i = 0; i < 20; ++i)
        tracker.Add(Measurement(int64_t(i) * 1000000));
    const int count = tracker.Count();
    const double rate = tracker.RefreshRate();
    sl::ScanLineMeasurement stuck = Measurement(0);
    stuck.l2 = stuck.l1; // the raster line never moved
    sl::ScanLineMeasurement backwards = Measurement(0);
    backwards.t2 = backwards.t1; // a half frame of no time
    sl::ScanLineMeasurement tooShort = Measurement(0);
    tooShort.t2 = tooShort.t1 + 10;
    tooShort.t3 = tooShort.t1 + 20;
    const sl::ScanLineMeasurement bad[] = {Measurement(0, 0.6), stuck, backwards, tooShort};
    for (const auto& m : bad) {
        EXPECT_FALSE(tracker.Add(m));
        EXPECT_EQ(tracker.Count(), count);
        EXPECT_EQ(tracker.RefreshRate(), rate);
    }
}

} // namespace
