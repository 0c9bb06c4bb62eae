// The play tool's timed readings of the window: a reading whose time the
// graph's position has passed waits for the renderer to draw a frame of
// that time, so that it does not catch an older frame or a window not
// painted yet; it waits a bounded time on the clock, and not at all for a
// renderer that says nothing of its frames.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/play/timed_readings.h"

namespace {

using slplay::Frame;

// One call of ReadDue: what the sources say then, and the position at which
// each reading stands read afterwards (-1: not read).
struct Step {
    double position;  // < 0: the graph's position is not known
    double frameTime; // < 0: the renderer does not give its position
    int frames;       // -1: the renderer does not count
    ULONGLONG clockMs;
    bool captureWorks;
    std::vector<double> readAt;
};

struct Scenario {
    const char* name;
    std::vector<double> times;
    std::vector<Step> steps;
};

constexpr ULONGLONG kLimit = slplay::kFrameWaitMs;
// A frame at 0.8 s as a renderer gives it, in 100 ns units.
const double kFrameAt08 = double(8000000) / 1e7;

const Scenario kScenarios[] = {
    {"read once the renderer drew a frame of the time",
     {1.0},
     {{0.5, 0.4, -1, 0, true, {-1}},
      {1.05, 0.9, -1, 100, true, {-1}},
      {1.12, 0.9, 40, 150, true, {-1}}, // its count is not asked when it gives its position
      {1.15, 1.0, -1, 200, true, {1.15}},
      {1.3, 1.2, -1, 300, true, {1.15}}}},
    {"a frame past the times reads all that are due",
     {1.0, 2.0},
     {{1.2, 0.9, -1, 0, true, {-1, -1}}, {2.3, 2.1, -1, 100, true, {2.3, 2.3}}}},
    {"a frame time in 100 ns units",
     {0.8},
     {{0.85, 0.7, -1, 0, true, {-1}}, {0.9, kFrameAt08, -1, 100, true, {0.9}}}},
    {"a renderer that only counts is read after its next frame",
     {1.0},
     {{0.5, -1, 10, 0, true, {-1}},
      {1.0, -1, 20, 100, true, {-1}},
      {1.1, -1, 20, 200, true, {-1}},
      {1.2, -1, 21, 300, true, {1.2}}}},
    {"a renderer that says nothing is read at once",
     {1.0, 2.0},
     {{0.9, -1, -1, 0, true, {-1, -1}},
      {1.0, -1, -1, 100, true, {1.0, -1}},
      {2.5, -1, -1, 200, true, {1.0, 2.5}}}},
    {"a renderer that draws nothing more is read after the bound",
     {1.0},
     {{1.0, 0.5, 5, 1000, true, {-1}},
      {2.0, 0.5, 5, 1000 + kLimit - 1, true, {-1}},
      {2.1, 0.5, 5, 1000 + kLimit, true, {2.1}}}},
    {"an unknown position reads nothing",
     {1.0},
     {{-1, 2.0, 5, 0, true, {-1}}, {-1, 2.0, 9, 5000, true, {-1}}, {1.0, 0.9, 9, 5100, true, {-1}}}},
    {"a capture that fails is tried again",
     {1.0},
     {{1.1, 1.0, -1, 0, false, {-1}}, {1.2, 1.1, -1, 100, true, {1.2}}}},
};

TEST(PlayTimedReadings, ReadOnceAFrameOfTheirTimeIsDrawn)
{
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        const Step* now = nullptr;
        int captures = 0;
        slplay::ReadingSources sources;
        sources.position = [&](double& seconds) {
            seconds = now->position;
            return now->position >= 0;
        };
        sources.frameTime = [&](double& seconds) {
            seconds = now->frameTime;
            return now->frameTime >= 0;
        };
        sources.framesDrawn = [&] { return now->frames; };
        sources.clockMs = [&] { return now->clockMs; };
        sources.capture = [&](Frame& frame) {
            if (!now->captureWorks)
                return false;
            ++captures;
            frame.width = frame.height = 1;
            frame.bgrx.assign(4, 0);
            return true;
        };
        std::vector<Frame> shown;
        slplay::CTimedReadings readings(scenario.times, sources, shown);
        ASSERT_EQ(shown.size(), scenario.times.size());
        for (size_t s = 0; s < scenario.steps.size(); ++s) {
            now = &scenario.steps[s];
            readings.ReadDue();
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(shown[i].time, scenario.times[i]);
                EXPECT_EQ(shown[i].sampleTime, now->readAt[i]) << "step " << s << ", reading " << i;
            }
        }
        int readCount = 0;
        for (const Frame& frame : shown)
            readCount += frame.sampleTime >= 0 ? 1 : 0;
        EXPECT_EQ(captures, readCount) << "a reading taken twice";
    }
}

} // namespace
