// The styled-text stream drawing a typical 1920x1080 script: 300
// consecutive frames at 25 fps into a cleared 32-bit picture, timed per
// frame (DrawFrame only; the clearing is not counted). The combined script
// has two dialogue lines with border and shadow, a line with \blur3, a
// \move, a \t animation and a karaoke line; the dialogue-only script is the
// two dialogue lines alone.
#include "bench/bench_harness.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

namespace {

// Measures how long a styled-text stream takes to draw each frame of a script. The event lines are
// joined to a fixed header, written to a scratch file and loaded into a new stream, which then
// draws 300 frames in time order into one reused picture. The frame times are reduced to a median,
// a mean and the first frame, which is kept apart because the stream has drawn nothing before it.
std::string Script(const std::string& events)
{
    return "\xEF\xBB\xBF[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n"
           "ScaledBorderAndShadow: yes\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
           "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
           "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
           "Style: Default,Arial,72,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,2,2,"
           "60,60,50,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
           "Effect, Text\r\n" +
           events;
}

// The cue lasts 12 s, past the last frame at 299 * 40 ms = 11.96 s, so every line is on screen in
// all 300 frames. Text is the last field, so commas inside it, as in \move, split nothing.
std::string Line(const std::string& text)
{
    return "Dialogue: 0,0:00:00.00,0:00:12.00,Default,,0,0,0,," + text + "\r\n";
}

const std::string kDialogue = Line("The first line of dialogue, with its border and shadow") +
                              Line("and the second one\\Nover two lines of the picture");

// Must stay below kDialogue, since both are built at start-up in the order they are written. \move
// and \t run for the whole cue, while the \kf times add up to 640 hundredths, so the karaoke is
// fully sung from 6.4 s, frame 160, onwards.
const std::string kCombined =
    kDialogue + Line("{\\an8\\blur3}A sign with a soft edge") +
    Line("{\\move(200,300,1700,300)\\bord2}Moving across the picture") +
    Line("{\\an5\\pos(960,540)\\t(0,12000,\\frz360\\fscx150\\c&H00FFFF&)}Turning sign") +
    Line("{\\an7\\pos(80,80)\\kf80}Ka{\\kf80}ra{\\kf80}o{\\kf80}ke {\\kf120}line {\\kf100}sung {\\kf100}along");

// Times in milliseconds; all three stay zero when the script cannot be written or loaded.
struct Figures {
    double median;
    double mean;
    double first;
};

Figures DrawFrames(const std::string& script)
{
    const std::wstring path = slbench::ScratchFolder() + L"\\bench_styled_text.ass";
    // Binary mode keeps the byte order mark and the \r\n line ends as they are, and replaces the
    // file left by an earlier benchmark.
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return {};
    fwrite(script.data(), 1, script.size(), out);
    fclose(out);
    auto* stream = new sl::CStyledTextStream(nullptr);
    // This reference is given back after both branches below, so a failed load releases the stream
    // too.
    stream->NonDelegatingAddRef();
    Figures figures = {};
    if (sl::LoadFile(*stream, path, DEFAULT_CHARSET, L"")) {
        std::vector<uint32_t> pixels(1920 * 1080);
        sl::PictureBuffer target;
        target.type = sl::PictureBufferArgb32;
        target.width = 1920;
        target.height = 1080;
        target.bitsPerPixel = 32;
        target.pitch = 1920 * 4;
        target.bits = reinterpret_cast<uint8_t*>(pixels.data());
        target.videoRect = {0, 0, 1920, 1080};
        std::vector<double> times;
        for (int frame = 0; frame < 300; ++frame) {
            // Clearing before each frame keeps earlier text from piling up under the new, and it
            // stays outside the timed part.
            std::fill(pixels.begin(), pixels.end(), sl::kClearPicturePixel);
            const int64_t time = int64_t(frame) * 400000; // 40 ms per frame
            RECT drawn;
            const double start = slbench::NowMs();
            stream->DrawFrame(&target, time, 25.0, &drawn);
            // The difference is taken before push_back runs, so growth of the vector is not
            // counted.
            times.push_back(slbench::NowMs() - start);
        }
        // Must be read before the sort below, which puts the fastest frame at the front.
        figures.first = times.front();
        double sum = 0;
        for (double t : times)
            sum += t;
        figures.mean = sum / times.size();
        std::sort(times.begin(), times.end());
        // With 300 times this is index 150, the upper of the two middle values.
        figures.median = times[times.size() / 2];
    } else {
        std::printf("the benchmark script did not load\n");
    }
    stream->NonDelegatingRelease();
    return figures;
}

SL_BENCHMARK(StyledTextCombined1080p)
{
    const Figures f = DrawFrames(Script(kCombined));
    slbench::Report("combined script, 300 frames at 1920x1080: median ms per frame", f.median, "ms");
    slbench::Report("combined script: mean ms per frame", f.mean, "ms");
    slbench::Report("combined script: first frame", f.first, "ms");
}

SL_BENCHMARK(StyledTextDialogue1080p)
{
    const Figures f = DrawFrames(Script(kDialogue));
    slbench::Report("two dialogue lines, 300 frames at 1920x1080: median ms per frame", f.median, "ms");
    slbench::Report("two dialogue lines: first frame", f.first, "ms");
}

} // namespace
