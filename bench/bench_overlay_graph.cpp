// Frames through the subtitle overlay filter in Wine's filter graph at
// 1920x1080: the project's test source sends frames as fast as the filter
// takes them and the test sink drops them. Per output layout, video alone,
// with a static subtitle (rendered once, blended into every frame) and with
// an animated one (rendered again for every frame, on the streaming thread:
// on-demand queues). Video alone is the copy into the working frame and the
// conversion into the output; what a subtitle adds is its rendering and
// blend.
#include <windows.h>

#include <uuids.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "filters/subtitle_overlay_filter.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"
#include "tests/support/dshow_test_filters.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 60;
constexpr int kRuns = 3;

// Wraps the text as the last field of a single dialogue line that is shown from 0 to 60 s. The
// script resolution equals the frame size, so positions in the text are frame pixels.
std::string Script(const std::string& text)
{
    return "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n\r\n[V4+ Styles]\r\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
           "Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
           "Style: Default,Arial,72,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,2,2,"
           "60,60,50,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
           "Effect, Text\r\nDialogue: 0,0:00:00.00,0:01:00.00,Default,,0,0,0,," +
           text + "\r\n";
}

// None measures the video path alone and serves as the baseline for the other two.
enum class Subtitle { None, Static, Animated };

struct Output {
    const char* name;
    GUID subtype;
    WORD bits;
    DWORD compression;
};

// Median milliseconds per frame over kRuns runs of kFrames YV12 frames.
double MsPerFrame(const Output& output, Subtitle subtitle)
{
    std::vector<double> perFrame;
    for (int run = 0; run < kRuns; ++run) {
        sltest::ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
        // Zero stands for no measurement here and at the end of the function; the caller tests for
        // it before dividing.
        if (!graph)
            return 0;
        sltest::SourceOptions source;
        source.types = {
            sltest::MakeVideoType(MEDIASUBTYPE_YV12, kWidth, kHeight, 12, MAKEFOURCC('Y', 'V', '1', '2'))};
        source.frameCount = kFrames;
        // In units of 100 ns this is 40 ms, or 25 frames per second. Sixty frames cover 2.4 s, so
        // the subtitle is on screen throughout.
        source.frameDurationRt = 400000;
        source.fill = [](BYTE*, size_t, int) {}; // the frame's bytes do not change the cost
        sltest::SinkOptions sink;
        sink.offered = {sltest::MakeVideoType(output.subtype, kWidth, kHeight, output.bits, output.compression)};
        GUID subtype = output.subtype;
        // The sink takes only the wanted subtype, so the filter has to convert to it. The GUID is
        // captured by value, so the test does not depend on the local variable.
        sink.accept = [subtype](const AM_MEDIA_TYPE& t) { return IsEqualGUID(t.subtype, subtype) != 0; };
        sink.keepData = false;

        HRESULT hr = S_OK;
        // The raw pointer is kept for the filter's own methods, while the ComPtr filled below
        // holds the reference; the raw pointer is valid only as long as that reference is.
        auto* overlay = new sl::CSubtitleOverlayFilter(nullptr, &hr);
        sltest::ComPtr<IBaseFilter> overlayFilter;
        overlay->NonDelegatingQueryInterface(IID_IBaseFilter,
                                             reinterpret_cast<void**>(overlayFilter.GetAddressOf()));
        sl::RenderSettings settings;
        // With nothing rendered ahead, the subtitle's rendering falls on the streaming thread and
        // so inside the measured time.
        settings.renderAhead = 0;
        settings.doublingMode = 0;
        overlay->ApplyRenderSettings(&settings);
        overlay->SetOutputSizeRules(0, 0, 0, 384, 288);
        // The stream is given the address of this lock, so the lock must outlive it; it is deleted
        // only after the graph and the filters have been released.
        CRITICAL_SECTION providerLock;
        InitializeCriticalSection(&providerLock);
        if (subtitle != Subtitle::None) {
            auto* stream = new sl::CStyledTextStream(&providerLock);
            // This reference keeps the stream alive while it is loaded and handed to the filter.
            // It is given up right after SetTrackProvider, and the pointer is not used again.
            stream->AddRef();
            std::string script = Script(subtitle == Subtitle::Static
                                            ? "The first line of dialogue, with its border and shadow"
                                            : "{\\move(200,900,1700,300)}Moving across the picture");
            // A failed load is only printed; the run goes on, and its figure is then that of video
            // without a subtitle.
            if (!sl::LoadFromMemory(*stream, script.data(), script.size(), L"bench.ass"))
                std::printf("the benchmark script did not load\n");
            overlay->SetTrackProvider(0, stream);
            stream->Release();
        }
        sltest::ComPtr<IBaseFilter> sourceFilter = sltest::CTestSourceFilter::Create(source);
        sltest::CTestSinkFilter* sinkSelf = nullptr;
        sltest::ComPtr<IBaseFilter> sinkFilter = sltest::CTestSinkFilter::Create(sink, &sinkSelf);
        graph->AddFilter(sourceFilter.Get(), L"source");
        graph->AddFilter(overlayFilter.Get(), L"overlay");
        graph->AddFilter(sinkFilter.Get(), L"sink");
        // ConnectDirect puts no other filter between the two pins, so no converter can slip in and
        // take over work meant for the overlay. The second connection is tried only if the first
        // succeeded.
        bool connected =
            SUCCEEDED(graph->ConnectDirect(sltest::FirstPin(sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                                           sltest::FirstPin(overlayFilter.Get(), PINDIR_INPUT).Get(), nullptr)) &&
            SUCCEEDED(graph->ConnectDirect(sltest::FirstPin(overlayFilter.Get(), PINDIR_OUTPUT).Get(),
                                           sltest::FirstPin(sinkFilter.Get(), PINDIR_INPUT).Get(), nullptr));
        long code = 0;
        // Building the graph, loading the script and connecting the pins are left out. Starting
        // the graph is included and spread over the 60 frames.
        double start = slbench::NowMs();
        HRESULT ran = connected ? sltest::RunGraphToCompletion(graph.Get(), &code, 60000) : E_FAIL;
        double ms = slbench::NowMs() - start;
        size_t delivered = sinkSelf->Samples().size();
        // A run counts only if all frames arrived; dropped frames would make the time per frame
        // look too low. The sink still lists its samples although their data is not kept.
        if (ran == S_OK && delivered == static_cast<size_t>(kFrames))
            perFrame.push_back(ms / kFrames);
        else
            std::printf("%s: the graph did not run through (0x%08lx, %u frames)\n", output.name,
                        static_cast<unsigned long>(ran), static_cast<unsigned>(delivered));
        // The graph and filters go before the lock they may still use. From here on sinkSelf must
        // not be used.
        graph.Reset();
        overlayFilter.Reset();
        sourceFilter.Reset();
        sinkFilter.Reset();
        DeleteCriticalSection(&providerLock);
    }
    if (perFrame.empty())
        return 0;
    std::sort(perFrame.begin(), perFrame.end());
    // With three good runs this is the middle one; if only two succeeded it is the slower.
    return perFrame[perFrame.size() / 2];
}

SL_BENCHMARK(OverlayFilterGraph1080p)
{
    const Output outputs[] = {
        {"YV12 -> YV12", MEDIASUBTYPE_YV12, 12, MAKEFOURCC('Y', 'V', '1', '2')},
        {"YV12 -> YUY2", MEDIASUBTYPE_YUY2, 16, MAKEFOURCC('Y', 'U', 'Y', '2')},
        {"YV12 -> RGB32", MEDIASUBTYPE_RGB32, 32, BI_RGB},
    };
    // COM has to stay initialised for as long as any graph exists, so the scope encloses every
    // run.
    sltest::CComScope com;
    for (const Output& output : outputs) {
        // Measured once per layout and used as the baseline for both the static and the animated
        // subtitle.
        double video = MsPerFrame(output, Subtitle::None);
        const std::string name = output.name;
        slbench::Report(name + ", video only: ms per frame", video, "ms");
        for (Subtitle subtitle : {Subtitle::Static, Subtitle::Animated}) {
            const std::string kind = subtitle == Subtitle::Static ? "static" : "animated";
            double ms = MsPerFrame(output, subtitle);
            slbench::Report(name + ", " + kind + " subtitle: ms per frame", ms, "ms");
            slbench::Report(name + ", " + kind + " subtitle: frames per second", ms > 0 ? 1000.0 / ms : 0, "fps");
            // With 4 ms for video and 5 ms with a subtitle, the share is 100 x 1 / 5 = 20 %,
            // leaving 80 % for the video path. Noise can make the subtitle run the faster one, so
            // the difference is held at zero or above.
            double share = ms > 0 ? 100.0 * std::max(0.0, ms - video) / ms : 0;
            slbench::Report(name + ", " + kind + " subtitle: share in subtitle rendering and blend", share, "%");
            slbench::Report(name + ", " + kind + " subtitle: share in the video path (copy, conversion, graph)", ms > 0 ? 100 - share : 0,
                            "%");
        }
    }
}

} // namespace
