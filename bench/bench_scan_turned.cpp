// Scan conversion of a turning line as the rotating scripts draw it: one of
// the forty 48-pixel lines ("Line 12 of forty") turned through twelve angles
// of a full turn about its origin, each turn transformed and scan-converted
// as a new item is, on the plain and the SSE2 setting. Figures: the sum over
// the turns of each turn's fastest of 200 runs (the fastest survives a
// loaded machine), for the point transform and for BuildSpans apart.
#include <windows.h>

#include <algorithm>
#include <string>

#include "bench/bench_harness.h"
#include "bench/bench_text_path.h"
#include "platform/simd_flags.h"
#include "render/styled_text/drawing_item.h"

namespace {

constexpr int kRuns = 200;
constexpr int kTurns = 12;

} // namespace

SL_BENCHMARK(RasterizerScanTurned)
{
    const slbench::CapturedPath path = slbench::CaptureTextPath(L"Liberation Sans", 48, L"Line 12 of forty");
    if (path.points.empty()) {
        slbench::Report("capture failed", 0, "");
        return;
    }
    const uint8_t saved = sl::g_simdFlags;
    for (const uint8_t flags : {uint8_t(0), sl::kSimdSse2}) {
        sl::g_simdFlags = flags & saved;
        double transformMs = 0, spansMs = 0;
        for (int turn = 0; turn < kTurns; ++turn) {
            sl::StyleRecord style; // scale 100 %, no shear
            style.angleZ = 7.0 + turn * 360.0 / kTurns;
            sl::CDrawingItem item(style, L"m 0 0", sl::kKaraokeSwitch, 0, 0, 0, 1.0, 1.0);
            const auto setPath = [&] {
                item.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
            };
            const double copy = slbench::LeastMs(kRuns, setPath);
            const double transform = slbench::LeastMs(kRuns, [&] {
                setPath();
                item.TransformPoints(11000, 2800);
            });
            const double spans = slbench::LeastMs(kRuns, [&] {
                setPath();
                item.TransformPoints(11000, 2800);
                item.BuildSpans();
            });
            transformMs += transform - copy;
            spansMs += spans - transform;
        }
        const std::string setting = flags ? "SSE2" : "plain";
        slbench::Report("TransformPoints, " + setting + ", 12 turns", transformMs, "ms");
        slbench::Report("BuildSpans, " + setting + ", 12 turns", spansMs, "ms");
    }
    sl::g_simdFlags = saved;
}
