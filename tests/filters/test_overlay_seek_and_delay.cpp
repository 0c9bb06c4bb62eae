// The subtitle overlay filter across seeks and delay changes in Wine's
// filter graph, with both kinds of picture queue: after a seek (a flush and
// a new segment) the cue of the new time is shown from the first frame on,
// never one rendered for the old time; a delay shifts the cue, and a change
// during play moves it from the next frame on.
#include "tests/filters/overlay_graph_run.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

constexpr int kWidth = 320, kHeight = 240;
constexpr uint8_t kGrey = 100;
constexpr REFERENCE_TIME kFrameRt = 2500000; // 0.25 s

// Cue A at the top from 0 s to 1 s, cue B at the bottom from 2 s to 3 s.
const char kTwoCues[] = "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 240\r\n\r\n"
                        "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                        "Effect, Text\r\n"
                        "Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\an8}TOP\r\n"
                        "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,BOTTOM\r\n";
// One cue at the bottom from 1 s to 2 s.
const char kOneCue[] = "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 240\r\n\r\n"
                       "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                       "Effect, Text\r\n"
                       "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,BOTTOM\r\n";

struct RunOptions {
    const char* script = kTwoCues;
    bool renderAhead = false;
    int frameCount = 12;
    std::map<int, REFERENCE_TIME> seeks;
    // Called on the streaming thread before each frame goes to the filter.
    std::function<void(sl::CSubtitleOverlayFilter& overlay, int frame)> beforeFrame;
};

// Grey YV12 frames 0.25 s apart through the overlay filter into a sink.
sltest::OverlayChainRun RunOverlay(const RunOptions& options)
{
    sltest::TestOverlay made = sltest::CreateTestOverlay(options.renderAhead);
    EXPECT_EQ(made.created, S_OK);
    sl::CSubtitleOverlayFilter* overlay = made.overlay;
    CRITICAL_SECTION providerLock;
    InitializeCriticalSection(&providerLock);
    EXPECT_TRUE(sltest::SetScriptTrack(*overlay, &providerLock, options.script));

    sltest::SourceOptions source;
    source.types = {
        sltest::MakeVideoType(MEDIASUBTYPE_YV12, kWidth, kHeight, 12, MAKEFOURCC('Y', 'V', '1', '2'))};
    source.frameCount = options.frameCount;
    source.frameDurationRt = kFrameRt;
    source.seeks = options.seeks;
    auto beforeFrame = options.beforeFrame;
    source.fill = [overlay, beforeFrame](BYTE* data, size_t size, int frame) {
        if (beforeFrame)
            beforeFrame(*overlay, frame);
        const size_t luma = static_cast<size_t>(kWidth * kHeight);
        std::memset(data, kGrey, std::min(size, luma));
        if (size > luma)
            std::memset(data + luma, 128, size - luma);
    };
    sltest::SinkOptions sink;
    sink.accept = [](const AM_MEDIA_TYPE& t) { return IsEqualGUID(t.subtype, MEDIASUBTYPE_YV12) != 0; };
    sltest::OverlayChainRun run = sltest::RunOverlayChain(source, std::move(made.filter), sink);
    DeleteCriticalSection(&providerLock);
    return run;
}

enum class Shown { None, Top, Bottom, Both };

const char* Name(Shown shown)
{
    switch (shown) {
    case Shown::Top: return "top cue";
    case Shown::Bottom: return "bottom cue";
    case Shown::Both: return "text in both halves";
    default: return "no cue";
    }
}

// Which cue a frame shows, by the half of the picture its text changed.
Shown ShownCue(const sltest::ReceivedSample& s)
{
    int top = 0, bottom = 0;
    for (int row = 0; row < kHeight && static_cast<size_t>((row + 1) * kWidth) <= s.data.size(); ++row)
        for (int x = 0; x < kWidth; ++x)
            if (s.data[static_cast<size_t>(row * kWidth + x)] != kGrey)
                ++(row < kHeight / 2 ? top : bottom);
    if (top > 100 && bottom == 0)
        return Shown::Top;
    if (bottom > 100 && top == 0)
        return Shown::Bottom;
    return top == 0 && bottom == 0 ? Shown::None : Shown::Both;
}

// The cue of kTwoCues at a stream time.
Shown TwoCuesAt(REFERENCE_TIME t)
{
    if (t >= 0 && t < 10000000)
        return Shown::Top;
    if (t >= 20000000 && t < 30000000)
        return Shown::Bottom;
    return Shown::None;
}

// The stream time of every frame of a run with the given seeks.
std::vector<REFERENCE_TIME> StreamTimes(int frameCount, const std::map<int, REFERENCE_TIME>& seeks)
{
    std::vector<REFERENCE_TIME> times;
    REFERENCE_TIME segmentStart = 0;
    int first = 0;
    for (int frame = 0; frame < frameCount; ++frame) {
        auto seek = seeks.find(frame);
        if (seek != seeks.end()) {
            segmentStart = seek->second;
            first = frame;
        }
        times.push_back(segmentStart + (frame - first) * kFrameRt);
    }
    return times;
}

struct QueueKind {
    const char* name;
    bool renderAhead;
};
constexpr QueueKind kQueueKinds[] = {{"on-demand queue", false}, {"render-ahead queue", true}};

TEST(OverlaySeekAndDelay, AfterASeekTheCueOfTheNewTimeIsShown)
{
    sltest::CComScope com;
    struct Case {
        const char* name;
        std::map<int, REFERENCE_TIME> seeks;
    } cases[] = {
        {"backward from the bottom cue into the top one", {{9, 5000000}}},
        {"forward from the top cue into the bottom one", {{2, 22500000}}},
        {"forward into the gap, then back into the top cue", {{2, 12500000}, {5, 2500000}}},
        {"to the very start of a cue", {{3, 20000000}}},
    };
    for (const QueueKind& kind : kQueueKinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            RunOptions options;
            options.renderAhead = kind.renderAhead;
            options.seeks = c.seeks;
            options.frameCount = 12;
            sltest::OverlayChainRun run = RunOverlay(options);
            ASSERT_EQ(run.ran, S_OK);
            ASSERT_EQ(run.samples.size(), 12u);
            EXPECT_EQ(run.flushes, static_cast<int>(c.seeks.size())) << "each flush is passed downstream";
            std::vector<REFERENCE_TIME> times = StreamTimes(12, c.seeks);
            int first = 0;
            for (int frame = 0; frame < 12; ++frame) {
                SCOPED_TRACE(frame);
                if (c.seeks.count(frame))
                    first = frame;
                const sltest::ReceivedSample& s = run.samples[static_cast<size_t>(frame)];
                EXPECT_EQ(s.start, (frame - first) * kFrameRt) << "sample times count from the new segment";
                EXPECT_STREQ(Name(ShownCue(s)), Name(TwoCuesAt(times[static_cast<size_t>(frame)])));
            }
        }
}

TEST(OverlaySeekAndDelay, DelayMovesTheCueFromTheNextFrameOn)
{
    sltest::CComScope com;
    struct Case {
        const char* name;
        int changeAtFrame; // the delay is set before this frame
        int delayMs;
    } cases[] = {
        {"set before play", 0, 1000},
        {"later, while the cue is shown", 5, 1000},
        {"earlier, before the cue", 2, -500},
        {"earlier, while the cue is shown", 5, -750},
    };
    constexpr int kFrames = 16;
    for (const QueueKind& kind : kQueueKinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            RunOptions options;
            options.script = kOneCue;
            options.renderAhead = kind.renderAhead;
            options.frameCount = kFrames;
            options.beforeFrame = [c](sl::CSubtitleOverlayFilter& overlay, int frame) {
                if (frame == c.changeAtFrame) {
                    EXPECT_EQ(overlay.SetTimingAdjustment(c.delayMs, 1000, 1000), S_OK);
                }
            };
            sltest::OverlayChainRun run = RunOverlay(options);
            ASSERT_EQ(run.ran, S_OK);
            ASSERT_EQ(run.samples.size(), static_cast<size_t>(kFrames));
            for (int frame = 0; frame < kFrames; ++frame) {
                SCOPED_TRACE(frame);
                REFERENCE_TIME delayRt = frame >= c.changeAtFrame ? c.delayMs * 10000LL : 0;
                REFERENCE_TIME subtitleTime = frame * kFrameRt - delayRt;
                bool due = subtitleTime >= 10000000 && subtitleTime < 20000000;
                EXPECT_STREQ(Name(ShownCue(run.samples[static_cast<size_t>(frame)])),
                             Name(due ? Shown::Bottom : Shown::None));
            }
        }
}

} // namespace
