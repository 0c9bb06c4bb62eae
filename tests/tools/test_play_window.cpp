// The play tool's window mode: a plain-coloured 3 s video plays to its end
// in a window on the display through each renderer, with Sublayer drawing
// a cue that lasts from the first frame to 1.5 s. What the screen shows
// under the window at 0.8 s must carry the cue in its lower part and
// nothing else over the video; at 2.6 s and after the last frame the cue
// must be gone.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "filters/controller/subtitle_controller.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_paths.h"
#include "tests/tools/play_test_overlay.h"
#include "tools/play/play_window.h"

namespace {

using slplay::Frame;
using slplay::WindowRenderer;

// The video's colour as encoded (0x3060C0); decoding and the renderers'
// colour conversions may move each channel a little.
constexpr uint8_t kVideoRed = 0x30, kVideoGreen = 0x60, kVideoBlue = 0xC0;
constexpr int kVideoTolerance = 24;
// A pixel this far from the video's colour in some channel is drawn over
// it: the cue is white text with a black border.
constexpr int kDrawnDistance = 64;

int DistanceFromVideo(const uint8_t* bgrx)
{
    return std::max(
        {std::abs(bgrx[0] - kVideoBlue), std::abs(bgrx[1] - kVideoGreen), std::abs(bgrx[2] - kVideoRed)});
}

// Pixels of the rows from top to bottom (fractions of the height) that lie
// farther than distance from the video's colour.
size_t PixelsAway(const Frame& frame, double top, double bottom, int distance)
{
    size_t away = 0;
    const int first = int(frame.height * top), last = int(frame.height * bottom);
    for (int y = first; y < last; ++y)
        for (int x = 0; x < frame.width; ++x)
            away += DistanceFromVideo(&frame.bgrx[(size_t(y) * frame.width + x) * 4]) > distance ? 1 : 0;
    return away;
}

// The cue sits in the lower part of the picture (bottom-aligned, 32 px
// text in 180 lines); the upper part only shows the video.
constexpr double kCueTop = 0.55;
constexpr double kVideoOnlyBottom = 0.45;
// A drawn cue changes far more pixels than this; a picture without one
// changes none (a few are allowed for edges the renderer scales).
constexpr size_t kCuePixels = 300;
constexpr size_t kStrayPixels = 20;

// Checks one window run; every failure is a line of the answer, so that a
// run in a child process (the EVR) reports as plainly as one in process.
std::string CheckRun(const slplay::WindowRequest& request)
{
    std::ostringstream failures;
    slplay::WindowResult result;
    std::wstring error;
    if (!slplay::PlayInWindow(request, result, error)) {
        failures << "did not play to its end: " << std::string(error.begin(), error.end()) << "\n";
        return failures.str();
    }
    if (result.framesPresented == 0)
        failures << "the renderer says it drew no frame\n";
    if (result.shown.size() != 2) {
        failures << result.shown.size() << " readings for 2 times\n";
        return failures.str();
    }
    const struct {
        std::string name;
        const Frame& frame;
        bool cue;
    } shown[] = {{"at 0.8 s", result.shown[0], true},
                 {"at 2.6 s", result.shown[1], false},
                 {"after the last frame", result.last, false}};
    for (const auto& s : shown) {
        if (s.frame.width <= 0 || s.frame.height <= 0) {
            failures << s.name << ": nothing was read from the screen\n";
            continue;
        }
        const size_t stray = PixelsAway(s.frame, 0.0, kVideoOnlyBottom, kVideoTolerance);
        if (stray > kStrayPixels)
            failures << s.name << ": " << stray << " pixels of the upper part are not the video's colour\n";
        const size_t drawn = PixelsAway(s.frame, kCueTop, 1.0, kDrawnDistance);
        if (s.cue && drawn < kCuePixels)
            failures << s.name << " (read at " << s.frame.sampleTime << " s): the cue is not drawn (" << drawn
                     << " pixels)\n";
        if (!s.cue && drawn > kStrayPixels)
            failures << s.name << ": the cue is still drawn (" << drawn << " pixels)\n";
    }
    if (request.renderer != WindowRenderer::Overlay) {
        // The presenter's own image of the video: frames reached it.
        const Frame& video = result.presenterImage;
        if (video.width != 320 || video.height != 180)
            failures << "the presenter's current image is " << video.width << "x" << video.height << "\n";
        else if (PixelsAway(video, 0.0, 1.0, kVideoTolerance) > kStrayPixels)
            failures << "the presenter's current image is not the video\n";
    }
    return failures.str();
}

class PlayWindow : public ::testing::Test {
protected:
    sltest::CComScope m_com;

    static slplay::WindowRequest Request(WindowRenderer renderer)
    {
        slplay::WindowRequest request;
        request.renderer = renderer;
        request.video = sltest::FixturePath(L"play\\window\\solid.avi");
        request.timeoutMs = 60000;
        request.readAt = {0.8, 2.6};
        request.createOverlay = sltest::CreateBuiltOverlay;
        request.createController = [](IUnknown** controller) {
            return sltest::CreateFromBuiltDll(sl::CLSID_SubtitleController, IID_IUnknown,
                                              reinterpret_cast<void**>(controller));
        };
        return request;
    }

    // The script given by name, then found beside the video by the video's.
    static std::string CheckBothSubtitleSources(WindowRenderer renderer)
    {
        const struct {
            const char* name;
            std::wstring subtitles;
        } sources[] = {{"given file", sltest::FixturePath(L"play\\window\\solid.ass")},
                       {"found beside the video", L""}};
        std::string failures;
        for (const auto& source : sources) {
            slplay::WindowRequest request = Request(renderer);
            request.subtitles = source.subtitles;
            const std::string found = CheckRun(request);
            if (!found.empty())
                failures += std::string(source.name) + ":\n" + found;
        }
        return failures;
    }

    // Each bad input fails with its message, within its bound.
    static std::string CheckBadInput(WindowRenderer renderer)
    {
        const struct {
            const char* name;
            std::wstring video, subtitles, message;
        } cases[] = {
            {"missing video", sltest::FixturePath(L"play\\no_such_video.avi"), L"", L"no such video file"},
            {"undecodable video", sltest::FixturePath(L"play\\bad_input\\not_a_video.avi"),
             sltest::FixturePath(L"play\\window\\solid.ass"), L""},
            {"subtitles that load nothing", sltest::FixturePath(L"play\\window\\solid.avi"),
             sltest::FixturePath(L"play\\bad_input\\nothing.srt"), L"loads nothing"},
            {"no subtitles beside the video", sltest::FixturePath(L"play\\bad_input\\no_subtitles.avi"), L"",
             L"no subtitle file was found"},
        };
        std::string failures;
        for (const auto& c : cases) {
            slplay::WindowRequest request = Request(renderer);
            request.video = c.video;
            request.subtitles = c.subtitles;
            slplay::WindowResult result;
            std::wstring error;
            const bool played = slplay::PlayInWindow(request, result, error);
            const std::string text(error.begin(), error.end());
            if (played || error.empty() || error.find(c.message) == std::wstring::npos)
                failures +=
                    std::string(c.name) + ": " + (played ? "played" : "message \"" + text + "\"") + "\n";
        }
        return failures;
    }
};

// Ends a child process with what check found as its last line.
[[noreturn]] void ReportFromChild(const std::function<std::string()>& check)
{
    const std::string failures = check();
    fprintf(stderr, "window check: %s\n", failures.empty() ? "passed" : failures.c_str());
    fflush(stderr);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), failures.empty() ? 0 : 1);
    for (;;)
        Sleep(1000);
}

TEST_F(PlayWindow, OverlayFilterBeforeTheDefaultRenderer)
{
    EXPECT_EQ(CheckBothSubtitleSources(WindowRenderer::Overlay), "");
}

TEST_F(PlayWindow, Vmr9WithSublayersPresenter)
{
    EXPECT_EQ(CheckBothSubtitleSources(WindowRenderer::Vmr9), "");
}

// Wine's EVR crashes when it is released, so the run leaves it alive and
// the child that ran it ends itself.
TEST_F(PlayWindow, EvrWithSublayersPresenter)
{
    EXPECT_EXIT(ReportFromChild([] { return CheckBothSubtitleSources(WindowRenderer::Evr); }),
                testing::ExitedWithCode(0), "window check: passed");
}

TEST_F(PlayWindow, BadInputFailsWithAMessage)
{
    for (WindowRenderer renderer : {WindowRenderer::Overlay, WindowRenderer::Vmr9}) {
        SCOPED_TRACE(int(renderer));
        EXPECT_EQ(CheckBadInput(renderer), "");
    }
    EXPECT_EXIT(ReportFromChild([] { return CheckBadInput(WindowRenderer::Evr); }),
                testing::ExitedWithCode(0), "window check: passed");
}

} // namespace
