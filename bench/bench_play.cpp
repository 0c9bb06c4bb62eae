// The whole graph of the play tool at 1920x1080: Wine's splitter and
// decoder, then a sample grabber, with and without Sublayer's overlay filter
// between them, for a static and an animated script, with each of the
// filter's two picture queues. The video comes from
// the setup script (SUBLAYER_BENCH_VIDEO names it); the overlay filter from
// its registered class, as the tool finds it.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "filters/overlay_settings_interface.h"
#include "filters/render_settings.h"
#include "tools/play/play_graph.h"

namespace {

const char kScriptHead[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
    "Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,2,"
    "2,60,60,60,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

std::wstring WriteScript(const std::wstring& name, const char* events)
{
    std::wstring path = slbench::ScratchFolder() + L"\\" + name;
    std::string text = std::string(kScriptHead) + events;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

// The process's processor time (every thread, user and kernel) in ms.
double ProcessCpuMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto ms = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

struct GraphFigures {
    double framesPerSecond = 0;
    double cpuMsPerFrame = 0; // all threads: the decoder's and the filter's work alike
    int frames = 0;
};

// One whole run timed, medians of three after a warm-up. The decoder and the
// filter work on different threads, so a filter that costs less than the
// decoder hides behind it in the frame rate; the processor time per frame
// shows its cost all the same.
GraphFigures MeasureGraph(const slplay::CaptureRequest& request)
{
    GraphFigures figures;
    bool ok = true;
    std::vector<double> cpuPerFrame;
    double ms = slbench::MedianMs(3, [&] {
        std::vector<slplay::Frame> kept;
        std::wstring error;
        const double cpuBefore = ProcessCpuMs();
        ok = slplay::CaptureFrames(request, kept, error, &figures.frames) && ok;
        if (!ok)
            fwprintf(stderr, L"bench_play: %ls\n", error.c_str());
        if (figures.frames > 0)
            cpuPerFrame.push_back((ProcessCpuMs() - cpuBefore) / figures.frames);
    });
    if (!ok || ms <= 0 || cpuPerFrame.size() < 2)
        return {};
    cpuPerFrame.erase(cpuPerFrame.begin()); // the warm-up run
    std::sort(cpuPerFrame.begin(), cpuPerFrame.end());
    figures.framesPerSecond = figures.frames * 1000.0 / ms;
    figures.cpuMsPerFrame = cpuPerFrame[cpuPerFrame.size() / 2];
    return figures;
}

void ReportGraph(const std::string& label, const GraphFigures& figures, const GraphFigures* plain)
{
    slbench::Report(label, figures.framesPerSecond, "frames/s");
    slbench::Report(label + ": processor time", figures.cpuMsPerFrame, "ms/frame");
    slbench::Report(label + ": frames through the grabber", figures.frames, "");
    if (!plain || plain->framesPerSecond <= 0 || plain->cpuMsPerFrame <= 0 || figures.framesPerSecond <= 0)
        return;
    const double plainMs = 1000.0 / plain->framesPerSecond;
    slbench::Report(label + ": filter cost per frame / graph's own, in time",
                    (1000.0 / figures.framesPerSecond - plainMs) / plainMs, "x");
    slbench::Report(label + ": filter cost per frame / graph's own, in processor time",
                    (figures.cpuMsPerFrame - plain->cpuMsPerFrame) / plain->cpuMsPerFrame, "x");
}

// The overlay filter with the on-demand queue: each frame's picture is drawn
// on the streaming thread before the frame goes on.
HRESULT CreateOnDemandOverlay(IBaseFilter** filter)
{
    HRESULT hr = slplay::CreateRegisteredOverlay(filter);
    if (FAILED(hr))
        return hr;
    sl::ISubtitleOverlaySettings* settings = nullptr;
    hr = (*filter)->QueryInterface(sl::IID_ISubtitleOverlaySettings, reinterpret_cast<void**>(&settings));
    if (SUCCEEDED(hr)) {
        sl::RenderSettings values;
        values.renderAhead = 0;
        hr = settings->ApplyRenderSettings(&values);
        settings->Release();
    }
    if (FAILED(hr)) {
        (*filter)->Release();
        *filter = nullptr;
    }
    return hr;
}

// The frames checked for the cue, a second apart inside the 4 s video.
const std::vector<double> kCheckedTimes = {0.5, 1.5, 2.5, 3.5};

// The box around the pixels that differ between a frame with the filter and
// the same frame without it; empty when none do.
RECT ChangedBox(const slplay::Frame& shown, const slplay::Frame& plain)
{
    RECT box = {};
    if (shown.bgrx.size() != plain.bgrx.size() || shown.width != plain.width)
        return box;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const size_t p = (size_t(y) * shown.width + x) * 4;
            if (shown.bgrx[p] == plain.bgrx[p] && shown.bgrx[p + 1] == plain.bgrx[p + 1] &&
                shown.bgrx[p + 2] == plain.bgrx[p + 2])
                continue;
            const RECT pixel = {x, y, x + 1, y + 1};
            UnionRect(&box, &box, &pixel);
        }
    return box;
}

// How many checked frames show the cue, and in how many different places:
// a static cue stays in one, a moving one is somewhere else each second.
void ReportCuePlaces(const std::string& label, slplay::CaptureRequest request,
                     const std::vector<slplay::Frame>& plain)
{
    request.times = kCheckedTimes;
    std::vector<slplay::Frame> shown;
    std::wstring error;
    if (!slplay::CaptureFrames(request, shown, error) || shown.size() != plain.size()) {
        fwprintf(stderr, L"bench_play: %ls\n", error.c_str());
        return;
    }
    std::vector<RECT> places;
    int drawn = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const RECT box = ChangedBox(shown[i], plain[i]);
        if (IsRectEmpty(&box))
            continue;
        ++drawn;
        if (std::none_of(places.begin(), places.end(), [&](const RECT& r) { return EqualRect(&r, &box) != 0; }))
            places.push_back(box);
    }
    const std::string of = "of " + std::to_string(kCheckedTimes.size());
    slbench::Report(label + ": checked frames showing the cue", drawn, of);
    slbench::Report(label + ": distinct cue places in them", double(places.size()), of);
}

} // namespace

SL_BENCHMARK(PlayGraph)
{
    wchar_t video[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"SUBLAYER_BENCH_VIDEO", video, MAX_PATH) ||
        GetFileAttributesW(video) == INVALID_FILE_ATTRIBUTES) {
        std::printf("PlayGraph: skipped (no SUBLAYER_BENCH_VIDEO; ./sublayer.sh bench makes it)\n");
        return;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return;
    slplay::CaptureRequest request;
    request.video = video;
    request.times = {0.0};
    request.overlay = false;
    const GraphFigures plain = MeasureGraph(request);
    ReportGraph("graph without the overlay filter", plain, nullptr);
    std::vector<slplay::Frame> plainFrames;
    request.times = kCheckedTimes;
    std::wstring error;
    if (!slplay::CaptureFrames(request, plainFrames, error))
        fwprintf(stderr, L"bench_play: %ls\n", error.c_str());
    request.times = {0.0};

    // The animated cue moves and turns over the video's whole 4 s, so that
    // every measured frame shows it somewhere else.
    struct Script {
        const char* label;
        const wchar_t* name;
        const char* events;
    } scripts[] = {
        {"static script", L"play_static.ass",
         "Dialogue: 0,0:00:00.00,0:10:00.00,Default,,0,0,0,,Two dialogue lines with a border\\Nand a "
         "shadow, as most subtitles are\n"},
        {"animated script", L"play_animated.ass",
         "Dialogue: 0,0:00:00.00,0:00:04.00,Default,,0,0,0,,{\\move(200,300,1700,300,0,4000)"
         "\\t(0,4000,\\frz20)}Moving and turning\n"},
    };
    // The render-ahead queue renders on its own thread and the frames do
    // not wait for it: a frame whose picture is not ready goes out without
    // the cue, which would make the filter look cheaper. The on-demand queue
    // draws every frame's picture before the frame goes on. The checked
    // frames (of a run of their own) tell whether the cue was there.
    struct Queue {
        const char* label;
        slplay::OverlayFactory create;
    } queues[] = {
        {"on-demand queue", CreateOnDemandOverlay},
        {"render-ahead queue", slplay::CreateRegisteredOverlay},
    };
    request.overlay = true;
    for (const Script& script : scripts) {
        request.subtitles = WriteScript(script.name, script.events);
        for (const Queue& queue : queues) {
            const std::string label = std::string("with the overlay filter, ") + script.label + ", " + queue.label;
            request.createOverlay = queue.create;
            ReportGraph(label, MeasureGraph(request), &plain);
            ReportCuePlaces(label, request, plainFrames);
        }
    }
    CoUninitialize();
}
