// The drawing thread's layout of animated entries: a script is drawn frame
// by frame at 25 fps into a 1920x1080 picture, and between two drawn frames
// the layouts of the next frame are made for every cue (GetEntryLayout, as
// the frame's planning does it), timed apart from the drawing. Figures: the
// median and mean ms of one frame's layouts, and the share they are of the
// drawn frame. Scripts: forty lines turning (with and without border and
// blur), forty lines changing colour, three signs, a karaoke line. With
// SUBLAYER_BENCH_LAYOUT_ONLY set to a part of a script's label, only those run;
// with SUBLAYER_BENCH_LAYOUT_UNDRAWN set, the frames are not drawn (for a
// profile of the layouts alone; no shape is then kept from frame to frame).
#include "bench/bench_harness.h"
#include "bench/bench_target_picture.h"
#include "bench/peer_script_texts.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 300;
constexpr double kFps = 25.0;

struct LayoutScript {
    std::string label;
    std::string text;
};

// The peer comparison's animated scripts.
std::vector<LayoutScript> LayoutScripts()
{
    static const char* const kFiles[] = {"forty_rotating.ass", "forty_rotating_plain.ass", "forty_colour_fades.ass",
                                         "signs.ass", "karaoke.ass"};
    std::vector<slbench::PeerScript> peers = slbench::AllPeerScripts();
    std::vector<LayoutScript> scripts;
    for (const char* file : kFiles) {
        for (slbench::PeerScript& script : peers) {
            if (std::strcmp(script.file, file) == 0) {
                const std::string name = file;
                scripts.push_back({name.substr(0, name.size() - 4), std::move(script.text)});
            }
        }
    }
    return scripts;
}

bool Chosen(const char* label)
{
    char only[MAX_PATH] = {};
    if (GetEnvironmentVariableA("SUBLAYER_BENCH_LAYOUT_ONLY", only, MAX_PATH) == 0)
        return true;
    return std::strstr(label, only) != nullptr;
}

bool Undrawn() { return GetEnvironmentVariableA("SUBLAYER_BENCH_LAYOUT_UNDRAWN", nullptr, 0) > 0; }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void MeasureLayouts(const LayoutScript& script)
{
    auto* stream = new sl::CStyledTextStream(nullptr);
    stream->NonDelegatingAddRef();
    if (sl::LoadFromMemory(*stream, script.text.data(), script.text.size(), L"bench_entry_layout")) {
        slbench::TargetPicture picture(kWidth, kHeight);
        std::vector<uint32_t>& pixels = picture.pixels;
        sl::PictureBuffer& target = picture.buffer;
        target.videoRect = {0, 0, kWidth, kHeight};
        std::vector<double> layoutTimes;
        double layoutSum = 0, drawSum = 0;
        const bool undrawn = Undrawn();
        for (int frame = 0; frame < kFrames; ++frame) {
            std::fill(pixels.begin(), pixels.end(), sl::kClearPicturePixel);
            const int64_t timeMs = int64_t(frame) * 40;
            RECT drawn;
            const double drawStart = slbench::NowMs();
            if (!undrawn)
                stream->DrawFrame(&target, timeMs * 10000, kFps, &drawn);
            const double drawEnd = slbench::NowMs();
            // The next frame's layouts, made as its planning makes them.
            const int64_t nextMs = timeMs + 40;
            const double start = slbench::NowMs();
            for (int cue = 0; cue < stream->GetCueCount(); ++cue) {
                const int64_t cueStart = stream->GetCueStart(cue, kFps);
                const int64_t cueEnd = stream->GetCueEnd(cue, kFps);
                if (nextMs < cueStart || nextMs >= cueEnd)
                    continue;
                stream->ParseState().cueTimeMs = int32_t(nextMs - cueStart);
                stream->ParseState().duration = int32_t(cueEnd - cueStart);
                stream->GetEntryLayout(cue);
            }
            const double end = slbench::NowMs();
            if (frame > 0) { // the first frame's are the fonts' first use
                layoutTimes.push_back(end - start);
                layoutSum += end - start;
                drawSum += drawEnd - drawStart;
            }
        }
        const std::string name = script.label;
        slbench::Report(name + " layouts of a frame, median", Median(layoutTimes), "ms");
        slbench::Report(name + " layouts of a frame, mean", layoutSum / double(layoutTimes.size()), "ms");
        slbench::Report(name + " layouts / drawn frame", drawSum > 0 ? 100.0 * layoutSum / drawSum : 0.0, "%");
    }
    stream->NonDelegatingRelease();
}

} // namespace

SL_BENCHMARK(AnimatedEntryLayouts)
{
    for (const LayoutScript& script : LayoutScripts())
        if (Chosen(script.label.c_str()))
            MeasureLayouts(script);
}
