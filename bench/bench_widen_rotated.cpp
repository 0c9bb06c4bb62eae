// Border widening of a turned subtitle line, as the forty rotating lines of
// the peer scripts draw it: "Line 12 of forty" at 48 pixels, turned through
// a whole circle in steps, widened by a 3-pixel and a 10-pixel border. The
// figures are the summed WidenSpans time of all turns (the least of 30
// runs), on the plain and the SSE2 path, and the shape counts that decide the
// cost.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "bench/bench_text_path.h"
#include "platform/simd_flags.h"
#include "render/raster/glyph_rasterizer.h"
#include "render/raster/span_chains.h"

namespace {

constexpr int kGlyphPixels = 48;
constexpr int kTurns = 36;
const wchar_t kText[] = L"Line 12 of forty";

// One rasterizer per turn, its fill spans built.
std::vector<sl::CGlyphRasterizer> TurnedLines()
{
    std::vector<sl::CGlyphRasterizer> lines;
    lines.reserve(kTurns);
    const slbench::CapturedPath captured = slbench::CaptureTextPath(L"Arial", kGlyphPixels, kText);
    if (captured.points.empty())
        return lines;
    for (int turn = 0; turn < kTurns; ++turn) {
        // Off the whole-degree grid, as an animated turn lands.
        const double angle = (turn * 10.0 + 3.7) * 3.14159265358979 / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        std::vector<POINT> points = captured.points;
        for (POINT& p : points) {
            const double x = p.x, y = p.y;
            p = {LONG(std::lround(x * c - y * s)), LONG(std::lround(x * s + y * c))};
        }
        lines.emplace_back();
        lines.back().SetPath(captured.types.data(), points.data(), uint32_t(points.size()));
        lines.back().BuildSpans();
    }
    return lines;
}

} // namespace

SL_BENCHMARK(RasterizerWidenTurned)
{
    std::vector<sl::CGlyphRasterizer> lines = TurnedLines();
    if (lines.empty()) {
        slbench::Report("capture failed", 0, "");
        return;
    }
    double spans = 0, chains = 0, rows = 0, tableAt10 = 0;
    for (const sl::CGlyphRasterizer& r : lines) {
        sl::SpanChains c;
        sl::BuildSpanChains(r.FillSpans(), c);
        spans += double(r.FillSpans().size());
        chains += double(c.chains.size());
        rows += c.rowCount;
        // What the SSE2 pass's table holds with a 10-pixel border.
        for (const sl::SpanChain& chain : c.chains)
            tableAt10 += double((chain.rows + 2 * 80 + 7) / 8 * 8);
    }
    slbench::Report("fill spans per turn", spans / kTurns, "");
    slbench::Report("chains per turn", chains / kTurns, "");
    slbench::Report("rows per turn", rows / kTurns, "");
    slbench::Report("grown table entries per turn, 10 px border", tableAt10 / kTurns, "");
    const double build = slbench::LeastMs(30, [&] {
        sl::SpanChains c;
        for (const sl::CGlyphRasterizer& r : lines)
            sl::BuildSpanChains(r.FillSpans(), c);
    });
    slbench::Report("BuildSpanChains, all turns, least", build, "ms");

    const uint8_t saved = sl::g_simdFlags;
    for (const int32_t border : {3, 10}) {
        for (const uint8_t flags : {uint8_t(0), sl::kSimdSse2}) {
            if (flags && !(saved & sl::kSimdSse2))
                continue;
            sl::g_simdFlags = flags;
            const double ms = slbench::LeastMs(30, [&] {
                for (sl::CGlyphRasterizer& r : lines)
                    r.WidenSpans(border * 8, border * 8);
            });
            slbench::Report("WidenSpans all turns, " + std::to_string(border) + " px border, " +
                                (flags ? "SSE2" : "plain") + ", least",
                            ms, "ms");
        }
    }
    sl::g_simdFlags = saved;
}
