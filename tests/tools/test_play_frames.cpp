// The play tool's graph: a real video file decoded by the system's own
// splitter and decoder, Sublayer's overlay filter after it, frames taken by
// a sample grabber. Each frame must be the CSRI render of the same script
// over the same decoded frame, and the decoded frame itself where no cue is.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/subtitle_overlay_filter.h"
#include "hosts/csri_api.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_paths.h"
#include "tests/tools/play_test_overlay.h"
#include "tools/play/play_graph.h"

namespace {

// The CSRI render of script at time over a copy of frame.
std::vector<uint8_t> CsriRender(const std::wstring& script, const slplay::Frame& frame, double time)
{
    HMODULE dll = sltest::BuiltSublayerDll();
    auto rendererDefault = reinterpret_cast<csri_renderer_default_fn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "csri_renderer_default")));
    auto openFile =
        reinterpret_cast<csri_open_file_fn>(reinterpret_cast<void*>(GetProcAddress(dll, "csri_open_file")));
    auto requestFormat =
        reinterpret_cast<csri_request_fmt_fn>(reinterpret_cast<void*>(GetProcAddress(dll, "csri_request_fmt")));
    auto render = reinterpret_cast<csri_render_fn>(reinterpret_cast<void*>(GetProcAddress(dll, "csri_render")));
    auto close = reinterpret_cast<csri_close_fn>(reinterpret_cast<void*>(GetProcAddress(dll, "csri_close")));
    std::vector<uint8_t> out = frame.bgrx;
    if (!rendererDefault || !openFile || !requestFormat || !render || !close)
        return {};
    char path[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, script.c_str(), -1, path, sizeof(path), nullptr, nullptr);
    csri_inst* instance = openFile(rendererDefault(), path, nullptr);
    if (!instance)
        return {};
    csri_fmt format = {CSRI_F_BGR_, unsigned(frame.width), unsigned(frame.height)};
    if (requestFormat(instance, &format) == 0) {
        csri_frame target = {};
        target.pixfmt = CSRI_F_BGR_;
        target.planes[0] = out.data();
        target.strides[0] = ptrdiff_t(frame.width) * 4;
        render(instance, &target, time);
    } else {
        out.clear();
    }
    close(instance);
    return out;
}

struct Difference {
    int largest = 0;
    size_t changed = 0; // pixels whose colour differs at all
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Difference d;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int pixel = 0;
        for (int c = 0; c < 3; ++c)
            pixel = std::max(pixel, std::abs(int(a[i + c]) - int(b[i + c])));
        d.largest = std::max(d.largest, pixel);
        d.changed += pixel ? 1 : 0;
    }
    return d;
}

class PlayFrames : public ::testing::Test {
protected:
    sltest::CComScope m_com;
    std::wstring m_video = sltest::FixturePath(L"play\\pattern.avi");
    std::wstring m_script = sltest::FixturePath(L"play\\pattern.ass");

    slplay::CaptureRequest Request(std::vector<double> times) const
    {
        slplay::CaptureRequest request;
        request.video = m_video;
        request.times = std::move(times);
        request.createOverlay = sltest::CreateBuiltOverlay;
        return request;
    }
};

// The script's one cue runs from 0.5 s to 1.5 s; the video is 3 s long. Its
// shadow is half transparent, so a cue drawn twice over the frame shows. The
// fading script's cue is the same, fading in over its first 0.8 s, so that
// frames inside the fade show whether the picture is that of their time.
TEST_F(PlayFrames, FramesEqualTheCsriRenderOverTheDecodedFrame)
{
    const std::wstring fading = sltest::FixturePath(L"play\\fading_cue.ass");
    struct Case {
        const char* name;
        std::wstring subtitles; // empty: found beside the video
        std::wstring script;    // what CSRI renders
        std::vector<double> times;
        std::vector<bool> cue; // whether the frame at each time shows one
    } cases[] = {
        {"given file", m_script, m_script, {0.2, 1.0, 2.4}, {false, true, false}},
        {"found beside the video", L"", m_script, {0.2, 1.0, 2.4}, {false, true, false}},
        {"fading in", fading, fading, {0.2, 0.6, 0.7, 1.0, 1.4, 2.4}, {false, true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slplay::CaptureRequest plain = Request(c.times);
        plain.overlay = false;
        std::vector<slplay::Frame> decoded, shown;
        std::wstring error;
        ASSERT_TRUE(slplay::CaptureFrames(plain, decoded, error)) << std::string(error.begin(), error.end());
        slplay::CaptureRequest request = Request(c.times);
        request.subtitles = c.subtitles;
        ASSERT_TRUE(slplay::CaptureFrames(request, shown, error)) << std::string(error.begin(), error.end());
        ASSERT_EQ(shown.size(), c.times.size());
        ASSERT_EQ(decoded.size(), c.times.size());
        for (size_t i = 0; i < c.times.size(); ++i) {
            SCOPED_TRACE(c.times[i]);
            ASSERT_EQ(shown[i].width, decoded[i].width);
            ASSERT_EQ(shown[i].height, decoded[i].height);
            EXPECT_DOUBLE_EQ(shown[i].sampleTime, decoded[i].sampleTime);
            std::vector<uint8_t> expected = CsriRender(c.script, decoded[i], decoded[i].sampleTime);
            ASSERT_EQ(expected.size(), decoded[i].bgrx.size());
            // The same pixels are touched as by the CSRI render: the cue is
            // at the same time and place, with the same layout.
            size_t onlyOne = 0, both = 0;
            for (size_t p = 0; p + 3 < expected.size(); p += 4) {
                bool byFilter = std::memcmp(&shown[i].bgrx[p], &decoded[i].bgrx[p], 3) != 0;
                bool byCsri = std::memcmp(&expected[p], &decoded[i].bgrx[p], 3) != 0;
                onlyOne += byFilter != byCsri ? 1 : 0;
                both += byFilter && byCsri ? 1 : 0;
            }
            EXPECT_LE(onlyOne * 20, both) << "pixels touched by one render only: " << onlyOne;
            // And with the same values, but for rounding: the filter draws
            // the cue into a transparent picture (8-bit premultiplied colour
            // and transparency) and blends that once, while CSRI blends each
            // layer straight onto the frame. Each layer may drift by up to 2
            // between the two (the worst over every frame byte, opacity and
            // colour), and the cue has three: shadow, border and fill.
            constexpr int kBlendRounding = 3 * 2;
            EXPECT_LE(Compare(shown[i].bgrx, expected).largest, kBlendRounding);
            Difference fromVideo = Compare(shown[i].bgrx, decoded[i].bgrx);
            if (c.cue[i])
                EXPECT_GT(fromVideo.changed, 500u) << "the cue is not drawn";
            else
                EXPECT_EQ(fromVideo.changed, 0u) << "a frame without a cue was changed";
        }
    }
}

TEST_F(PlayFrames, BadInputFailsWithAMessage)
{
    struct Case {
        const char* name;
        std::wstring video, subtitles, message;
    } cases[] = {
        {"missing video", sltest::FixturePath(L"play\\no_such_video.avi"), L"", L"no such video file"},
        {"undecodable video", sltest::FixturePath(L"play\\bad_input\\not_a_video.avi"), m_script, L""},
        {"subtitles that load nothing", m_video, sltest::FixturePath(L"play\\bad_input\\nothing.srt"),
         L"loads nothing"},
        {"no subtitles beside the video", sltest::FixturePath(L"play\\bad_input\\no_subtitles.avi"), L"",
         L"no subtitle file was found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slplay::CaptureRequest request = Request({1.0});
        request.video = c.video;
        request.subtitles = c.subtitles;
        request.timeoutMs = 60000;
        std::vector<slplay::Frame> frames;
        std::wstring error;
        EXPECT_FALSE(slplay::CaptureFrames(request, frames, error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.message), std::wstring::npos) << std::string(error.begin(), error.end());
    }
}

} // namespace
