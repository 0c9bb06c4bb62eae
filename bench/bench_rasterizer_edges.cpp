// The geometry stages of a rotated subtitle line: the layout items' point
// transform (a plane turn and a 3-D turn) and the scan conversion of the
// turned outline into spans, on the plain and the SIMD settings, for one line
// of 40 glyphs at 48 pixels.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "platform/simd_flags.h"
#include "render/raster/glyph_rasterizer.h"
#include "render/styled_text/drawing_item.h"

namespace {

struct LinePath {
    std::vector<uint8_t> types;
    std::vector<POINT> points;
};

LinePath CaptureLine()
{
    LinePath path;
    HDC dc = CreateCompatibleDC(nullptr);
    SetBkMode(dc, TRANSPARENT);
    LOGFONTW lf = {};
    lf.lfHeight = -48 * 64;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    wcscpy(lf.lfFaceName, L"Liberation Sans");
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    const wchar_t line[] = L"Sphinx of black quartz, judge my vow now";
    sl::CGlyphRasterizer r;
    BeginPath(dc);
    TextOutW(dc, 0, 0, line, int(wcslen(line)));
    if (r.TakePath(dc)) {
        path.types = r.PathTypes();
        path.points = r.PathPoints();
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return path;
}

sl::StyleRecord TurnedStyle(double z, double x, double y)
{
    sl::StyleRecord style; // the defaults: scale 100 %, no shear
    style.angleZ = z;
    style.angleX = x;
    style.angleY = y;
    return style;
}

// The turn's origin: the middle of the line's baseline, as an item placed by
// its alignment point is turned.
constexpr int32_t kOriginX = 32000, kOriginY = 2800;

} // namespace

SL_BENCHMARK(RasterizerRotatedLineEdges)
{
    const LinePath path = CaptureLine();
    if (path.points.empty()) {
        slbench::Report("capture failed", 0, "");
        return;
    }
    slbench::Report("outline points", double(path.points.size()), "");
    const uint8_t saved = sl::g_simdFlags;
    struct Turn {
        const char* name;
        double z, x, y;
    } turns[] = {{"frz 17", 17, 0, 0}, {"frz 17 frx 30 fry 20", 17, 30, 20}};
    for (const Turn& turn : turns) {
        sl::CDrawingItem item(TurnedStyle(turn.z, turn.x, turn.y), L"m 0 0", sl::kKaraokeSwitch, 0, 0, 0, 1.0,
                              1.0);
        for (const uint8_t flags : {uint8_t(0), sl::kSimdSse2}) {
            sl::g_simdFlags = flags;
            const std::string setting = flags ? "SIMD" : "plain";
            const double transformMs = slbench::MedianMs(40, [&] {
                item.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
                item.TransformPoints(kOriginX, kOriginY);
            });
            const double copyMs = slbench::MedianMs(40, [&] {
                item.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
            });
            const double spansMs = slbench::MedianMs(40, [&] {
                item.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
                item.TransformPoints(kOriginX, kOriginY);
                item.BuildSpans();
            });
            slbench::Report(std::string(turn.name) + ", " + setting + ": TransformPoints", transformMs - copyMs,
                            "ms/line");
            slbench::Report(std::string(turn.name) + ", " + setting + ": BuildSpans", spansMs - transformMs,
                            "ms/line");
        }
    }
    sl::g_simdFlags = saved;
}
