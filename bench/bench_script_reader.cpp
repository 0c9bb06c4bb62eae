// Loading a generated 50,000-cue script through the sectioned script reader:
// text file, line splitting, event fields and AddCue (segments rebuilt once
// at the end, as the loader does). Reports the cost per cue.
#include "bench/bench_harness.h"

#include "common/subtitle_text_file.h"
#include "subtitles/scripts/script_reader.h"
#include "subtitles/subtitle_document.h"

#include <windows.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace sl;

std::string Clock(int ms)
{
    char text[32];
    snprintf(text, sizeof(text), "%d:%02d:%02d.%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms / 10 % 100);
    return text;
}

// A script as an editor writes it: a header, three styles, then lines of
// dialogue with override tags now and then, about 2 s apart.
std::string MakeScript(int cues)
{
    std::string text = "\xEF\xBB\xBF[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n\r\n"
                       "[V4+ Styles]\r\n"
                       "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                       "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                       "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n";
    for (const char* name : {"Default", "Sign", "Note"}) {
        text += std::string("Style: ") + name
            + ",Liberation Sans,52,&H00FFFFFF,&H000000FF,&H00202020,&H96000000,-1,0,0,0,100,100,0,0,1,2.5,1,2,"
              "60,60,38,1\r\n";
    }
    text += "\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
    std::mt19937 rng(50000);
    int t = 0;
    const char* styles[] = {"Default", "Default", "Default", "Sign", "Note"};
    for (int i = 0; i < cues; ++i) {
        t += 500 + static_cast<int>(rng() % 3000);
        int end = t + 1000 + static_cast<int>(rng() % 4000);
        text += "Dialogue: 0," + Clock(t) + "," + Clock(end) + "," + styles[i % 5] + ",Speaker,0,0,0,,";
        text += i % 7 == 0 ? "{\\i1}We should have left{\\i0} before the tide, " : "We should have left before the tide, ";
        text += "line " + std::to_string(i) + "\\Nand the second line of it.\r\n";
    }
    return text;
}

SL_BENCHMARK(ScriptReaderLoad50kCues)
{
    constexpr int kCues = 50000;
    const std::string script = MakeScript(kCues);
    const std::wstring path = slbench::ScratchFolder() + L"\\bench_50k.ass";
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return;
    fwrite(script.data(), 1, script.size(), out);
    fclose(out);

    int loaded = 0;
    double ms = slbench::MedianMs(5, [&] {
        CSubtitleDocument document;
        CSubtitleTextFile file;
        if (!file.Open(path.c_str()))
            return;
        if (ReadSectionedScriptFormat(file, document, DEFAULT_CHARSET))
            document.RebuildSegments();
        loaded = document.GetCueCount();
    });
    _wremove(path.c_str());
    slbench::Report("cues loaded", loaded, "");
    slbench::Report("load of 50,000 cues", ms, "ms");
    slbench::Report("per cue", ms * 1000.0 / kCues, "us");
    slbench::Report("script size", script.size() / 1048576.0, "MiB");
}

} // namespace
