// The whole graph of the play tool at 1920x1080: Wine's splitter and
// decoder, then a sample grabber, with and without Sublayer's overlay filter
// between them, for a static and an animated script. The video comes from
// the setup script (SUBLAYER_BENCH_VIDEO names it); the overlay filter from
// its registered class, as the tool finds it.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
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

// Frames per second of one whole run, median of three.
double FramesPerSecond(const slplay::CaptureRequest& request)
{
    int frames = 0;
    bool ok = true;
    double ms = slbench::MedianMs(3, [&] {
        std::vector<slplay::Frame> kept;
        std::wstring error;
        ok = slplay::CaptureFrames(request, kept, error, &frames) && ok;
        if (!ok)
            fwprintf(stderr, L"bench_play: %ls\n", error.c_str());
    });
    return ok && ms > 0 ? frames * 1000.0 / ms : 0;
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
    const double plain = FramesPerSecond(request);
    slbench::Report("graph without the overlay filter", plain, "frames/s");
    struct Script {
        const char* label;
        const wchar_t* name;
        const char* events;
    } scripts[] = {
        {"with the overlay filter, static script", L"play_static.ass",
         "Dialogue: 0,0:00:00.00,0:10:00.00,Default,,0,0,0,,Two dialogue lines with a border\\Nand a "
         "shadow, as most subtitles are\n"},
        {"with the overlay filter, animated script", L"play_animated.ass",
         "Dialogue: 0,0:00:00.00,0:10:00.00,Default,,0,0,0,,{\\move(200,300,1700,300)\\t(\\frz20)}Moving "
         "and turning\n"},
    };
    request.overlay = true;
    for (const Script& script : scripts) {
        request.subtitles = WriteScript(script.name, script.events);
        const double fps = FramesPerSecond(request);
        slbench::Report(script.label, fps, "frames/s");
        if (fps > 0 && plain > 0)
            slbench::Report(std::string(script.label) + ": filter cost per frame / graph's own",
                            (1000.0 / fps - 1000.0 / plain) / (1000.0 / plain), "x");
    }
    CoUninitialize();
}
