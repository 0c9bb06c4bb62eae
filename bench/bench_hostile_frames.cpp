// The worst frame of hostile scripts beside a normal busy frame: each
// script's one cue (or cues) is drawn at 12 times across its 10 seconds
// into a cleared 640x360 32-bit picture, and the slowest DrawFrame counts
// (the first frame included: a hostile file must not cost a player its
// first frame either). The hostile scripts are the kinds of damage that
// once took seconds per frame: blur on many small drawings, a tiny play
// resolution scaling a big font, floods of unclosed animations, huge
// rotation, spacing, border and scale values, a very long animated cue, and
// hundreds of cues at once (most of them pushed off the picture).
#include "bench/bench_harness.h"
#include "bench/bench_target_picture.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int kFramesPerScript = 12;

std::string Script(const std::string& events, const std::string& playRes = "PlayResX: 640\r\nPlayResY: 360\r\n")
{
    return "[Script Info]\r\nScriptType: v4.00+\r\n" + playRes +
           "\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
           "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\nStyle: Default,Arial,100,&H00FFFFFF,"
           "&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1\r\n\r\n[Events]\r\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n" +
           events;
}

std::string Line(const std::string& text)
{
    return "Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,," + text + "\r\n";
}

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string SmallBlurredDrawings()
{
    std::string events;
    for (int i = 0; i < 60; ++i)
        events += Line("{\\an7\\pos(" + std::to_string(10 + (i % 10) * 60) + "," + std::to_string(20 + (i / 10) * 55) +
                       ")\\blur100\\p1}m 0 0 l 2 0 2 2 0 2");
    return events;
}

std::string LongAnimatedCue()
{
    std::string text = "{\\fs20\\t(0,10000,\\frz10)}";
    while (text.size() < 6000)
        text += "many words of a very long cue ";
    return Line(text);
}

// Hundreds of plain lines at once: each is placed off the ones before it,
// so almost all of them are pushed off the picture.
std::string ManySimultaneousLines(int count)
{
    std::string events;
    for (int i = 0; i < count; ++i)
        events += Line("{\\fs20}line " + std::to_string(i) + " of many at once");
    return events;
}

std::string ManySimultaneousFrameCues(int count)
{
    std::string file;
    for (int i = 0; i < count; ++i)
        file += "{0}{250}line " + std::to_string(i) + "|second row " + std::to_string(i) + "\r\n";
    return file;
}

struct HostileScript {
    const char* name;
    std::string script;
};

std::vector<HostileScript> HostileScripts()
{
    return {
        {"60 small drawings with \\blur100", Script(SmallBlurredDrawings())},
        {"PlayResX 8 (no PlayResY), size-100 text and drawing",
         Script(Line("Big text") + Line("{\\p1}m 0 0 l 100 0 100 100 0 100"), "PlayResX: 8\r\n")},
        {"3000 unclosed \\t(", Script(Line("{" + Repeat("\\t(", 3000) + "}Text"))},
        {"\\frz407\\fsp407\\bord407\\fscx407", Script(Line("{\\frz407\\fsp407\\bord407\\fscx407}Some text here"))},
        {"\\fscy99999", Script(Line("{\\fscy99999}Text"))},
        {"border, shadow, scales and margins 863",
         Script(Line("{\\bord863\\shad863\\fscx863\\fscy863\\fsp863\\frz863}Text"))},
        {"6000-character animated cue", Script(LongAnimatedCue())},
        {"\\blur100\\bord100 on big text", Script(Line("{\\blur100\\bord100\\fs300}Blurred"))},
        {"700 lines at once", Script(ManySimultaneousLines(700))},
        {"400 two-row frame-numbered cues at once", ManySimultaneousFrameCues(400)},
    };
}

std::string NormalBusyScript()
{
    return Script(Line("{\\fs40}The first line of dialogue, with its border and shadow") +
                  Line("{\\fs40}and the second one\\Nover two lines of the picture") +
                  Line("{\\fs40\\an8\\blur3}A sign with a soft edge") +
                  Line("{\\fs40\\move(20,100,600,100)\\bord2}Moving across the picture") +
                  Line("{\\fs40\\an5\\pos(320,180)\\t(0,10000,\\frz360\\fscx150\\c&H00FFFF&)}Turning sign") +
                  Line("{\\fs30\\an7\\pos(20,20)\\kf80}Ka{\\kf80}ra{\\kf80}o{\\kf80}ke {\\kf120}line"));
}

// The slowest of the frames, in ms; -1 when the script does not load.
double WorstFrameMs(const std::string& script)
{
    auto* stream = new sl::CStyledTextStream(nullptr);
    stream->NonDelegatingAddRef();
    double worst = -1;
    if (sl::LoadFromMemory(*stream, script.data(), script.size(), L"bench")) {
        slbench::TargetPicture picture(kWidth, kHeight);
        std::vector<uint32_t>& pixels = picture.pixels;
        sl::PictureBuffer& target = picture.buffer;
        target.videoRect = {0, 0, kWidth, kHeight};
        worst = 0;
        for (int frame = 0; frame < kFramesPerScript; ++frame) {
            std::fill(pixels.begin(), pixels.end(), sl::kClearPicturePixel);
            const int64_t time = int64_t(frame) * 10000000 * 10 / kFramesPerScript;
            RECT drawn;
            const double start = slbench::NowMs();
            stream->DrawFrame(&target, time, 25.0, &drawn);
            worst = std::max(worst, slbench::NowMs() - start);
        }
    }
    stream->NonDelegatingRelease();
    return worst;
}

SL_BENCHMARK(HostileFrames640x360)
{
    const double normal = WorstFrameMs(NormalBusyScript());
    slbench::Report("normal busy frame: worst ms per frame", normal, "ms");
    double worst = 0;
    for (const HostileScript& s : HostileScripts()) {
        const double ms = WorstFrameMs(s.script);
        worst = std::max(worst, ms);
        slbench::Report(std::string("hostile: ") + s.name + ": worst ms per frame", ms, "ms");
    }
    slbench::Report("worst hostile frame / worst normal frame", normal > 0 ? worst / normal : 0, "x");
}

} // namespace
