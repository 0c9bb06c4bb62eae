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
#include "bench/peer_script_texts.h"
#include "hosts/csri_api.h"
#include "render/raster/glyph_outline_cache.h"

namespace {

using slbench::AllPeerScripts;
using slbench::PeerScript;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 300;
constexpr double kFps = 25.0;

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
