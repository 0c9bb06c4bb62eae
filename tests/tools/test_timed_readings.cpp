// The play tool's timed readings of the window: a reading whose time the
// position has passed waits for the renderer to draw a frame after that, so
// that it does not catch an older frame or a window not painted yet; it
// waits a bounded time on the clock, and not at all for a renderer that
// does not count its frames.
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
    double position; // < 0: the position is not known
    int frames;      // -1: the renderer does not say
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

const Scenario kScenarios[] = {
    {"a counting renderer is read after its next frame",
     {1.0},
     {{0.5, 10, 0, true, {-1}},
      {1.0, 20, 100, true, {-1}},
      {1.1, 20, 200, true, {-1}},
      {1.2, 21, 300, true, {1.2}},
      {1.3, 22, 400, true, {1.2}}}},
    {"a renderer that does not count is read at once",
     {1.0, 2.0},
     {{0.9, -1, 0, true, {-1, -1}}, {1.0, -1, 100, true, {1.0, -1}}, {2.5, -1, 200, true, {1.0, 2.5}}}},
    {"a renderer that draws nothing is read after the bound",
     {1.0},
     {{1.0, 5, 1000, true, {-1}},
      {2.0, 5, 1000 + kLimit - 1, true, {-1}},
      {2.1, 5, 1000 + kLimit, true, {2.1}}}},
    {"an unknown position reads nothing",
     {1.0},
     {{-1, 5, 0, true, {-1}}, {-1, 9, 5000, true, {-1}}, {1.0, 9, 5100, true, {-1}}}},
    {"a capture that fails is tried again",
     {1.0},
     {{1.0, 3, 0, true, {-1}}, {1.1, 4, 100, false, {-1}}, {1.2, 4, 200, true, {1.2}}}},
    {"readings due together wait for one frame",
     {1.0, 1.5},
     {{1.6, 7, 0, true, {-1, -1}}, {1.7, 8, 100, true, {1.7, 1.7}}}},
};

TEST(PlayTimedReadings, ReadOnceAFrameIsDrawnAfterTheirTime)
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
        int readCount = 0;
        for (size_t s = 0; s < scenario.steps.size(); ++s) {
            now = &scenario.steps[s];
            readings.ReadDue();
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(shown[i].time, scenario.times[i]);
                EXPECT_EQ(shown[i].sampleTime, now->readAt[i]) << "step " << s << ", reading " << i;
            }
        }
        for (const Frame& frame : shown)
            readCount += frame.sampleTime >= 0 ? 1 : 0;
        EXPECT_EQ(captures, readCount) << "a reading taken twice";
    }
}

} // namespace
