// The overlay build of a turned 1080p line (the coverage fill of its fill
// and border spans into a block cleared where the overlay before it drew)
// and its three blend passes, plain and SSE2, timed many times. Besides the
// median it prints the fastest run: on a loaded machine that is the figure
// to compare between two builds.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "bench/bench_target_picture.h"
#include "bench/bench_text_path.h"
#include "platform/simd_flags.h"
#include "render/raster/glyph_rasterizer.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kRepeats = 400;

// Median and fastest of kRepeats runs of body (after one warm-up run), in ms.
struct Timing {
    double medianMs;
    double fastestMs;
};

template <typename Body>
Timing TimeRuns(const Body& body)
{
    body();
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        const double start = slbench::NowMs();
        body();
        times.push_back(slbench::NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

void ReportTiming(const std::string& label, const Timing& t)
{
    slbench::Report(label + " median", t.medianMs, "ms");
    slbench::Report(label + " fastest", t.fastestMs, "ms");
}

} // namespace

SL_BENCHMARK(RasterizerCoverageFill)
{
    slbench::CapturedPath path =
        slbench::CaptureTextPath(L"Liberation Sans", 48, L"Sphinx of black quartz, judge my vow now");
    if (path.points.empty())
        return;
    // Turned by 30 degrees: a box that is mostly empty.
    const double c = 0.8660254037844386, s = 0.5;
    for (POINT& p : path.points)
        p = {LONG(c * p.x - s * p.y), LONG(s * p.x + c * p.y)};
    sl::CGlyphRasterizer r;
    r.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
    r.BuildSpans();
    r.WidenSpans(3 * 8, 3 * 8);
    slbench::TargetPicture target(kWidth, kHeight);
    constexpr int32_t kX = 8 * 200 + 3, kY = 8 * 260 + 5;
    const RECT clip = {0, 0, kWidth, kHeight};
    const sl::GlyphColorList shadow = {0x80000000, sl::kSingleColorMarker, 0, 0};
    const sl::GlyphColorList border = {0xFF101010, sl::kSingleColorMarker, 0, 0};
    const sl::GlyphColorList fill = {0xE0FFFFFF, sl::kSingleColorMarker, 0, 0};
    const uint8_t saved = sl::g_simdFlags;
    for (int i = 0; i < 2; ++i) {
        sl::g_simdFlags = i ? sl::kSimdSse2 : 0;
        const std::string kernels = i ? "SSE2" : "plain";
        // Two phases in turn, as an animated item builds a new overlay each
        // frame (the block of the one before is taken again).
        int phase = 0;
        ReportTiming("overlay build, " + kernels, TimeRuns([&] { r.BuildOverlay(kX + (++phase & 1), kY, 0, 0.0); }));
        ReportTiming("3 blend passes, " + kernels, TimeRuns([&] {
                         r.BlendOverlay(target.buffer, kX + 16, kY + 16, &shadow, true, true, clip);
                         r.BlendOverlay(target.buffer, kX, kY, &border, false, true, clip);
                         r.BlendOverlay(target.buffer, kX, kY, &fill, true, false, clip);
                     }));
    }
    sl::g_simdFlags = saved;
}
