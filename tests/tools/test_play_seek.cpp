// Seeking and the subtitle delay through the play tool's graph: the system's
// own splitter and decoder, Sublayer's overlay filter after them. The graph
// must seek with the filter in it as it does without, the frames after a
// seek must carry the times of the graph without the filter, and the cue
// shown must be the one of the new time from the first frame on.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_paths.h"
#include "tests/tools/play_test_overlay.h"
#include "tools/play/play_graph.h"

namespace {

// The script's one cue runs from 0.5 s to 1.5 s; the 3 s video has a frame
// every 0.1 s.
class PlaySeek : public ::testing::Test {
protected:
    sltest::CComScope m_com;

    slplay::CaptureRequest Request(std::vector<double> times, double seekSeconds, bool overlay) const
    {
        slplay::CaptureRequest request;
        request.video = sltest::FixturePath(L"play\\pattern.avi");
        request.subtitles = sltest::FixturePath(L"play\\pattern.ass");
        request.times = std::move(times);
        request.seekSeconds = seekSeconds;
        request.overlay = overlay;
        request.createOverlay = sltest::CreateBuiltOverlay;
        return request;
    }

    std::vector<slplay::Frame> Capture(const slplay::CaptureRequest& request)
    {
        std::vector<slplay::Frame> frames;
        std::wstring error;
        EXPECT_TRUE(slplay::CaptureFrames(request, frames, error)) << std::string(error.begin(), error.end());
        return frames;
    }
};

// A frame with the cue changes hundreds of pixels of the decoded frame; one
// without it changes none.
void ExpectCue(const slplay::Frame& shown, const slplay::Frame& decoded, bool cue)
{
    ASSERT_EQ(shown.bgrx.size(), decoded.bgrx.size());
    size_t changed = sltest::ChangedPixels(shown.bgrx, decoded.bgrx);
    if (cue)
        EXPECT_GT(changed, 500u) << "the cue is not drawn";
    else
        EXPECT_EQ(changed, 0u) << "a cue is drawn where none is due";
}

TEST_F(PlaySeek, SeekShowsTheCueOfTheNewTimeFromTheFirstFrame)
{
    struct Case {
        const char* name;
        double seek;
        std::vector<double> times; // the first one is the seek's own frame
        std::vector<bool> cue;
    } cases[] = {
        {"into the cue", 1.0, {1.0, 1.2, 2.4}, {true, true, false}},
        {"to where the cue starts", 0.5, {0.5, 1.4, 1.5}, {true, true, false}},
        {"past the cue", 1.6, {1.6, 2.0}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<slplay::Frame> decoded = Capture(Request(c.times, c.seek, false));
        std::vector<slplay::Frame> shown = Capture(Request(c.times, c.seek, true));
        ASSERT_EQ(decoded.size(), c.times.size());
        ASSERT_EQ(shown.size(), c.times.size());
        for (size_t i = 0; i < c.times.size(); ++i) {
            SCOPED_TRACE(c.times[i]);
            EXPECT_DOUBLE_EQ(shown[i].sampleTime, decoded[i].sampleTime) << "the time the frame carries";
            EXPECT_NEAR(shown[i].sampleTime, c.times[i], 0.001) << "a frame at every asked time";
            ExpectCue(shown[i], decoded[i], c.cue[i]);
        }
    }
}

// The frames after a seek are the frames of a run from the start: same
// times, same pixels, subtitles included.
TEST_F(PlaySeek, FramesAfterASeekEqualThoseOfAWholeRun)
{
    const std::vector<double> times = {1.0, 1.3, 2.0};
    std::vector<slplay::Frame> whole = Capture(Request(times, 0, true));
    std::vector<slplay::Frame> sought = Capture(Request(times, 1.0, true));
    ASSERT_EQ(whole.size(), times.size());
    ASSERT_EQ(sought.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(times[i]);
        EXPECT_DOUBLE_EQ(sought[i].sampleTime, whole[i].sampleTime);
        EXPECT_EQ(sltest::ChangedPixels(sought[i].bgrx, whole[i].bgrx), 0u);
    }
}

// A delay moves the cue later (positive) or earlier (negative): it is drawn
// at its shifted time and not at its own.
TEST_F(PlaySeek, DelayMovesTheCue)
{
    struct Case {
        const char* name;
        int delayMs;
        std::vector<double> times;
        std::vector<bool> cue;
    } cases[] = {
        {"none", 0, {0.2, 1.0, 2.0}, {false, true, false}},
        {"one second later", 1000, {1.0, 1.4, 2.0, 2.4, 2.6}, {false, false, true, true, false}},
        {"0.4 s earlier", -400, {0.0, 0.2, 1.0, 1.2}, {false, true, true, false}},
    };
    std::vector<double> all;
    for (const Case& c : cases)
        all.insert(all.end(), c.times.begin(), c.times.end());
    std::vector<slplay::Frame> decoded = Capture(Request(all, 0, false));
    ASSERT_EQ(decoded.size(), all.size());
    size_t first = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slplay::CaptureRequest request = Request(c.times, 0, true);
        request.delayMs = c.delayMs;
        std::vector<slplay::Frame> shown = Capture(request);
        ASSERT_EQ(shown.size(), c.times.size());
        for (size_t i = 0; i < c.times.size(); ++i) {
            SCOPED_TRACE(c.times[i]);
            EXPECT_DOUBLE_EQ(shown[i].sampleTime, decoded[first + i].sampleTime);
            ExpectCue(shown[i], decoded[first + i], c.cue[i]);
        }
        first += c.times.size();
    }
}

} // namespace
