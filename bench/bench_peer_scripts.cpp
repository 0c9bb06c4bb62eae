// The scripts we compare with a peer renderer (bench/side_by_side_libass.sh):
// each is written to a file, opened through the CSRI exports and drawn for
// 300 consecutive frames at 25 fps into a 1920x1080 32-bit frame, timed per
// frame. Figures: the median and mean ms per frame and the first frame
// (open included). With SUBLAYER_BENCH_SCRIPTS set to a folder (a Windows
// path), the scripts are written there, so that the native harness of the
// side-by-side run reads the very same files. With SUBLAYER_BENCH_NO_GLYPH_CACHE
// set, the glyph outline cache stores nothing, so every outline and metric
// comes from GDI as before it: the figures to compare with. The open is also
// reported apart.
//
// PeerFirstFrames opens each script, draws its first frame and closes it,
// several times, each time with the glyph outline cache emptied first: the
// first frame of a script whose fonts the process has not used yet, as a
// median that a loaded machine disturbs less than one first frame. With
// SUBLAYER_BENCH_PEER_ONLY set to a part of a file name, both benchmarks run
// only the scripts whose names hold it (for a profile of one);
// SUBLAYER_BENCH_FIRST_REPEATS sets how many first frames PeerFirstFrames
// takes the median of (9 when unset), so that a profile of one gets enough
// samples. Its open is reported apart as well. With SUBLAYER_BENCH_PEER_HASH
// set, PeerScripts also prints a hash of each script's frames (outside the
// timing), so that two builds can be shown to draw the same pixels.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "hosts/csri_api.h"
#include "render/raster/glyph_outline_cache.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 300;
constexpr double kFps = 25.0;

std::string Header(const std::string& outline, const std::string& shadow)
{
    return "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n"
           "ScaledBorderAndShadow: yes\r\nWrapStyle: 0\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, "
           "PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, "
           "ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
           "Style: Default,Arial,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1," +
           outline + "," + shadow + ",2,60,60,50,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, "
           "MarginL, MarginR, MarginV, Effect, Text\r\n";
}

std::string Clock(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms / 10 % 100);
    return text;
}

std::string Line(const std::string& text, int startMs = 0, int endMs = 12000)
{
    return "Dialogue: 0," + Clock(startMs) + "," + Clock(endMs) + ",Default,,0,0,0,," + text + "\r\n";
}

const std::string kDialogue = Line("The first line of dialogue, with its border and shadow") +
                              Line("and the second one\\Nover two lines of the picture");
const std::string kKaraoke =
    Line("{\\an8\\kf80}Ka{\\kf80}ra{\\kf80}o{\\kf80}ke {\\kf120}line {\\kf100}sung {\\kf100}a{\\kf100}long");
const std::string kSigns = Line("{\\move(200,300,1700,300)\\fad(300,300)}Moving across the picture") +
                           Line("{\\an5\\pos(960,540)\\t(\\frz360)}Turning sign") +
                           Line("{\\an7\\pos(100,700)\\fad(2000,2000)\\t(\\frz-20)}Fading sign");

// Forty lines in a grid, each with the given tags after its position
// (tagsOf(k) for line k).
template <typename Tags>
std::string FortyLinesWith(const Tags& tagsOf)
{
    std::string events;
    for (int k = 0; k < 40; ++k) {
        const int x = 120 + (k % 4) * 440;
        const int y = 40 + (k / 4) * 104;
        events += Line("{\\an7\\pos(" + std::to_string(x) + "," + std::to_string(y) + ")" + tagsOf(k) + "}Line " +
                       std::to_string(k + 1) + " of forty");
    }
    return events;
}

std::string FortyLines(bool animated, const std::string& blur = "\\blur2")
{
    return FortyLinesWith([&](int k) {
        return blur + "\\fs48" + (animated ? "\\t(\\frz" + std::to_string(k % 2 ? 360 : -360) + ")" : "");
    });
}

// The forty lines changing colour and border colour over the cue: their
// shapes stay, only the colours move.
std::string FortyColourFades()
{
    return FortyLinesWith([](int) { return std::string("\\blur2\\fs48\\t(\\c&H0000FF&\\3c&HFF8000&)"); });
}

// 5,000 cues of 2.4 s starting every 1.2 s, two lines each: 2 to 4 lines on
// screen.
std::string ManyEvents()
{
    std::string events;
    for (int k = 0; k < 5000; ++k)
        events += Line("Generated cue " + std::to_string(k + 1) + " with some words\\Nand a second line", k * 1200,
                       k * 1200 + 2400);
    return events;
}

// About 6,000 characters of plain text in one cue, wrapped by the renderer.
std::string LongCue()
{
    std::string text;
    while (text.size() < 6000)
        text += "words of a long plain cue that wraps over the picture ";
    return Line("{\\fs12}" + text);
}

struct PeerScript {
    const char* file;
    const char* label;
    std::string text;
};

std::vector<PeerScript> AllPeerScripts()
{
    return {
        {"dialogue.ass", "two dialogue lines, border 3, shadow 2", Header("3", "2") + kDialogue},
        {"dialogue_blur.ass", "two dialogue lines with \\blur3", Header("3", "2") + Line("{\\blur3}The first line of "
                                                                                          "dialogue, blurred") +
                                                                    Line("{\\blur3}and the second one")},
        {"karaoke.ass", "karaoke line with \\kf", Header("3", "2") + kKaraoke},
        {"signs.ass", "animated signs: \\move, \\t(\\frz360), \\fad", Header("3", "2") + kSigns},
        {"combined.ass", "dialogue + signs + karaoke", Header("3", "2") + kDialogue + kSigns + kKaraoke},
        {"forty_rotating.ass", "40 lines rotating, \\blur2, border 3", Header("3", "0") + FortyLines(true)},
        {"forty_static.ass", "the same 40 lines not animated", Header("3", "0") + FortyLines(false)},
        {"forty_rotating_plain.ass", "the 40 rotating lines without border and blur",
         Header("0", "0") + FortyLines(true, "")},
        {"many_events.ass", "5,000 events, 2-4 lines visible, shadow 1.8", Header("2", "1.8") + ManyEvents()},
        {"long_cue.ass", "one plain cue of 6,000 characters", Header("1", "0") + LongCue()},
        {"forty_colour_fades.ass", "the 40 lines with \\blur2 changing colour", Header("3", "0") + FortyColourFades()},
    };
}

std::wstring ScriptFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"SUBLAYER_BENCH_SCRIPTS", folder, MAX_PATH) > 0) {
        CreateDirectoryW(folder, nullptr);
        return folder;
    }
    return slbench::ScratchFolder();
}

bool WriteScript(const std::wstring& path, const std::string& text)
{
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    const bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
    return fclose(out) == 0 && written;
}

// Whether SUBLAYER_BENCH_PEER_ONLY, when set, names a part of file.
bool Chosen(const char* file)
{
    char only[MAX_PATH] = {};
    if (GetEnvironmentVariableA("SUBLAYER_BENCH_PEER_ONLY", only, MAX_PATH) == 0)
        return true;
    return std::strstr(file, only) != nullptr;
}

// The script written into folder, as the UTF-8 path the CSRI open takes;
// empty when it cannot be written.
std::string WrittenScriptPath(const std::wstring& folder, const PeerScript& script)
{
    const std::wstring path = folder + L"\\" + std::wstring(script.file, script.file + std::strlen(script.file));
    if (!WriteScript(path, script.text))
        return {};
    std::string narrow(path.size() * 3 + 1, '\0');
    narrow.resize(size_t(std::max(0, WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, narrow.data(),
                                                         int(narrow.size()), nullptr, nullptr) - 1)));
    return narrow;
}

// FNV-1a over bytes, continuing from hash.
uint64_t HashBytes(uint64_t hash, const unsigned char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A BGR frame of the bench's size.
struct CBenchFrame {
    CBenchFrame() = default;
    CBenchFrame(const CBenchFrame&) = delete;
    CBenchFrame& operator=(const CBenchFrame&) = delete;
    void Clear() { std::fill(pixels.begin(), pixels.end(), 0x30); }

    std::vector<unsigned char> pixels = std::vector<unsigned char>(size_t(kWidth) * kHeight * 4);
    csri_frame frame = {CSRI_F_BGR_, {pixels.data()}, {kWidth * 4}};
    csri_fmt format = {CSRI_F_BGR_, unsigned(kWidth), unsigned(kHeight)};
};

// Calls run(script, path) for each chosen peer script written into folder.
template <class Run>
void ForEachWrittenScript(const std::wstring& folder, Run run)
{
    for (const PeerScript& script : AllPeerScripts()) {
        if (!Chosen(script.file))
            continue;
        const std::string narrow = WrittenScriptPath(folder, script);
        if (!narrow.empty())
            run(script, narrow);
    }
}

} // namespace

SL_BENCHMARK(PeerScripts)
{
    if (GetEnvironmentVariableW(L"SUBLAYER_BENCH_NO_GLYPH_CACHE", nullptr, 0) > 0) {
        sl::GlyphOutlineCache().SetRunByteBudget(0);
        sl::GlyphOutlineCache().SetFontByteBudget(0);
    }
    const bool hashed = GetEnvironmentVariableW(L"SUBLAYER_BENCH_PEER_HASH", nullptr, 0) > 0;
    CBenchFrame canvas;
    ForEachWrittenScript(ScriptFolder(), [&](const PeerScript& script, const std::string& narrow) {
        std::vector<double> times;
        double first = 0;
        uint64_t hash = 14695981039346656037ull;
        const double opened = slbench::NowMs();
        csri_inst* instance = csri_open_file(csri_renderer_default(), narrow.c_str(), nullptr);
        if (!instance)
            return;
        const double openMs = slbench::NowMs() - opened;
        csri_request_fmt(instance, &canvas.format);
        for (int n = 0; n < kFrames; ++n) {
            canvas.Clear();
            const double start = slbench::NowMs();
            csri_render(instance, &canvas.frame, n / kFps);
            const double end = slbench::NowMs();
            if (n == 0)
                first = end - opened;
            times.push_back(end - start);
            if (hashed)
                hash = HashBytes(hash, canvas.pixels.data(), canvas.pixels.size());
        }
        if (hashed)
            std::printf("PeerScripts: %s frames hash %016llx\n", script.file, static_cast<unsigned long long>(hash));
        csri_close(instance);
        double sum = 0;
        for (double t : times)
            sum += t;
        slbench::Report(std::string(script.file) + " (" + script.label + ") median", Median(times),
                        "ms per frame");
        slbench::Report(std::string(script.file) + " mean", sum / double(times.size()), "ms per frame");
        slbench::Report(std::string(script.file) + " first frame", first, "ms (open included)");
        slbench::Report(std::string(script.file) + " open", openMs, "ms");
    });
    sl::GlyphOutlineCache().SetRunByteBudget(sl::CGlyphOutlineCache::kDefaultRunBytes);
    sl::GlyphOutlineCache().SetFontByteBudget(sl::CGlyphOutlineCache::kDefaultFontBytes);
}

// The number of first frames PeerFirstFrames takes the median of.
int FirstFrameRepeats()
{
    char text[32] = {};
    if (GetEnvironmentVariableA("SUBLAYER_BENCH_FIRST_REPEATS", text, sizeof text) == 0)
        return 9;
    return std::clamp(std::atoi(text), 1, 100000);
}

SL_BENCHMARK(PeerFirstFrames)
{
    const int repeats = FirstFrameRepeats();
    CBenchFrame canvas;
    ForEachWrittenScript(slbench::ScratchFolder(), [&](const PeerScript& script, const std::string& narrow) {
        std::vector<double> firsts;
        std::vector<double> opens;
        for (int n = 0; n < repeats; ++n) {
            sl::GlyphOutlineCache().Clear();
            canvas.Clear();
            const double opened = slbench::NowMs();
            csri_inst* instance = csri_open_file(csri_renderer_default(), narrow.c_str(), nullptr);
            if (!instance)
                break;
            opens.push_back(slbench::NowMs() - opened);
            csri_request_fmt(instance, &canvas.format);
            csri_render(instance, &canvas.frame, 0);
            firsts.push_back(slbench::NowMs() - opened);
            csri_close(instance);
        }
        if (firsts.empty())
            return;
        slbench::Report(std::string(script.file) + " first frame, fonts new to the cache", Median(firsts),
                        "ms (open included, median)");
        slbench::Report(std::string(script.file) + " open", Median(opens), "ms (median)");
    });
}
