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

std::string Script(const std::string& outline, const std::string& events)
{
    return "\xEF\xBB\xBF[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n"
           "ScaledBorderAndShadow: yes\r\nWrapStyle: 0\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, "
           "PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, "
           "ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
           "Style: Default,Arial,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1," +
           outline + ",0,2,60,60,50,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                     "MarginV, Effect, Text\r\n" +
           events;
}

std::string Line(const std::string& text)
{
    return "Dialogue: 0,0:00:00.00,0:00:12.00,Default,,0,0,0,," + text + "\r\n";
}

// Forty lines in a grid, each with tags after its position.
std::string FortyLines(const std::string& tags, bool turning)
{
    std::string events;
    for (int k = 0; k < 40; ++k) {
        const std::string turn = turning ? "\\t(\\frz" + std::to_string(k % 2 ? 360 : -360) + ")" : "";
        events += Line("{\\an7\\pos(" + std::to_string(120 + (k % 4) * 440) + "," + std::to_string(40 + (k / 4) * 104) +
                       ")" + tags + turn + "}Line " + std::to_string(k + 1) + " of forty");
    }
    return events;
}

struct LayoutScript {
    const char* label;
    std::string text;
};

std::vector<LayoutScript> LayoutScripts()
{
    return {
        {"forty_rotating", Script("3", FortyLines("\\blur2\\fs48", true))},
        {"forty_rotating_plain", Script("0", FortyLines("\\fs48", true))},
        {"forty_colour_fades", Script("3", FortyLines("\\blur2\\fs48\\t(\\c&H0000FF&\\3c&HFF8000&)", false))},
        {"signs", Script("3", Line("{\\move(200,300,1700,300)\\fad(300,300)}Moving across the picture") +
                                  Line("{\\an5\\pos(960,540)\\t(\\frz360)}Turning sign") +
                                  Line("{\\an7\\pos(100,700)\\fad(2000,2000)\\t(\\frz-20)}Fading sign"))},
        {"karaoke", Script("3", Line("{\\an8\\kf80}Ka{\\kf80}ra{\\kf80}o{\\kf80}ke {\\kf120}line {\\kf100}sung "
                                     "{\\kf100}a{\\kf100}long"))},
    };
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
    const std::wstring path = slbench::ScratchFolder() + L"\\bench_entry_layout.ass";
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return;
    fwrite(script.text.data(), 1, script.text.size(), out);
    fclose(out);
    auto* stream = new sl::CStyledTextStream(nullptr);
    stream->NonDelegatingAddRef();
    if (sl::LoadFile(*stream, path, DEFAULT_CHARSET, L"")) {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        sl::PictureBuffer target;
        target.type = sl::PictureBufferArgb32;
        target.width = kWidth;
        target.height = kHeight;
        target.bitsPerPixel = 32;
        target.pitch = kWidth * 4;
        target.bits = reinterpret_cast<uint8_t*>(pixels.data());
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
        if (Chosen(script.label))
            MeasureLayouts(script);
}
