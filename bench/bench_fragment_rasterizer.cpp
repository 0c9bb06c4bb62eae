// Fragment rasterizer of the definition-language renderer at 1080p sizes: a
// line of 40 glyphs at 48 pixels (outlines through the renderer's glyph
// cache), its spans, a 3-pixel disc border, cells, a blur and the three
// blend passes on the plain and the SSE2 kernel; plus the glyph cache's hit
// rate over an animated 200-character CJK block that overflows it.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "bench/bench_harness.h"
#include "bench/bench_target_picture.h"
#include "platform/simd_flags.h"
#include "render/definition/definition_text_renderer.h"
#include "render/definition/fragment_rasterizer.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kGlyphPixels = 48;
const wchar_t kLine[] = L"Sphinx of black quartz, judge my vow now";

// The line's outline in 1/64 pixel, glyph by glyph at their advances.
sl::CGlyphShape OutlineLine(sl::CDefinitionTextRenderer& renderer, RECT& bounds)
{
    sl::CGlyphShape line;
    const HDC dc = renderer.DeviceContext();
    const LOGFONTW lf = sl::DescribeDefinitionFont(L"Arial", float(kGlyphPixels * 64), 400, false, false, false);
    sl::CKernedFont* font = renderer.Fonts().Acquire(lf, dc);
    if (!font)
        return line;
    const HGDIOBJ previous = SelectObject(dc, font->Handle());
    int32_t pen = 0;
    for (const wchar_t* p = kLine; *p; ++p) {
        if (sl::CGlyphShape* glyph = renderer.Glyphs().Acquire(dc, *font, *p)) {
            sl::CGlyphShape moved = *glyph;
            moved.Offset(pen, 0);
            line.Append(moved);
        }
        SIZE extent = {};
        GetTextExtentPoint32W(dc, p, 1, &extent);
        pen += extent.cx;
    }
    SelectObject(dc, previous);
    bounds = {0, 0, pen, font->Metrics().tmHeight};
    return line;
}

// The line near the bottom, off the pixel grid (1/64 pixel).
constexpr int32_t kX = 64 * 200 + 21, kY = 64 * 960 + 37;

void Rasterize(sl::CFragmentRasterizer& r, const sl::CGlyphShape& line, const RECT& bounds, int32_t border)
{
    sl::CGlyphShape shape = line;
    r.BuildSpans(shape, bounds);
    if (border > 0)
        r.WidenSpans(border);
    r.BuildCells(kX, kY);
}

} // namespace

SL_BENCHMARK(FragmentRasterizerLine1080p)
{
    auto renderer = sl::CDefinitionTextRenderer::Create();
    if (!renderer)
        return;
    RECT bounds;
    const sl::CGlyphShape line = OutlineLine(*renderer, bounds);
    if (line.IsEmpty()) {
        slbench::Report("outline failed", 0, "");
        return;
    }
    slbench::TargetPicture target(kWidth, kHeight);
    const double spansMs = slbench::MedianMs(20, [&] {
        sl::CFragmentRasterizer r;
        sl::CGlyphShape shape = line;
        r.BuildSpans(shape, bounds);
    });
    const double fullMs = slbench::MedianMs(20, [&] {
        sl::CFragmentRasterizer r;
        Rasterize(r, line, bounds, 3 * 64);
    });
    sl::CFragmentRasterizer r;
    Rasterize(r, line, bounds, 3 * 64);
    slbench::Report("cells", double(r.CellWidth()) * r.CellHeight(), "pixels");
    slbench::Report("BuildSpans", spansMs, "ms/line");
    slbench::Report("spans, 3 px disc border, cells", fullMs, "ms/line");
    const double blurMs = slbench::MedianMs(10, [&] { r.SmoothPlane(2.0f, 1); });
    slbench::Report("SmoothPlane 2 passes", blurMs, "ms/line");

    const RECT clip = {0, 0, kWidth, kHeight};
    const uint8_t saved = sl::g_simdFlags;
    double ms[2];
    for (int i = 0; i < 2; ++i) {
        sl::g_simdFlags = i ? sl::kSimdSse2 : 0;
        ms[i] = slbench::MedianMs(50, [&] {
            r.BlendCells(target.buffer, kX + 128, kY + 128, 0x80000000u, 1, clip);
            r.BlendCells(target.buffer, kX, kY, 0xFF101010u, 2, clip);
            r.BlendCells(target.buffer, kX, kY, 0xFFFFFFFFu, 0, clip);
        });
    }
    sl::g_simdFlags = saved;
    slbench::Report("blend 3 planes, plain", ms[0], "ms/line");
    slbench::Report("blend 3 planes, SSE2", ms[1], "ms/line");
    slbench::Report("blend SSE2 speed-up over plain", ms[0] / ms[1], "x");
}

SL_BENCHMARK(FragmentGlyphCacheCjk)
{
    auto renderer = sl::CDefinitionTextRenderer::Create();
    if (!renderer)
        return;
    const HDC dc = renderer->DeviceContext();
    const LOGFONTW lf = sl::DescribeDefinitionFont(L"Arial", 32.0f * 64, 400, false, false, false);
    sl::CKernedFont* font = renderer->Fonts().Acquire(lf, dc);
    if (!font)
        return;
    const HGDIOBJ previous = SelectObject(dc, font->Handle());
    // An animated block is laid out every frame: 200 distinct characters per
    // frame against a cache of 100 outlines.
    const double frameMs = slbench::MedianMs(5, [&] {
        for (uint32_t ch = 0x4E00; ch < 0x4E00 + 200; ++ch)
            renderer->Glyphs().Acquire(dc, *font, ch);
    });
    SelectObject(dc, previous);
    const double hits = double(renderer->Glyphs().Hits());
    const double total = hits + double(renderer->Glyphs().Misses());
    slbench::Report("200 CJK outlines per frame", frameMs, "ms/frame");
    slbench::Report("glyph cache hit rate", total > 0 ? 100.0 * hits / total : 0.0, "%");
}
