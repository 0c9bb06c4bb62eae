// Glyph rasterizer at 1080p sizes: one line of 40 glyphs at 48 pixels with a
// 3-pixel border and a 2-pixel shadow, rasterized and blended on the plain
// and the SSE2 kernels, the cost of a 10-pixel border, the line turned by 30
// degrees, and the gaussian blur.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "bench/bench_target_picture.h"
#include "bench/bench_text_path.h"
#include "platform/simd_flags.h"
#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_blur.h"
#include "render/styled_text/drawing_item.h"

namespace {

// Times the stages a line of text passes through on its way to the screen: an outline is set,
// turned into spans, widened by the border, rasterized into an overlay and blended into a picture.
// Each stage needs the result of the one before, so the benchmarks prepare the earlier stages
// untimed or subtract their cost. The choice between plain and SSE2 kernels is the global
// sl::g_simdFlags, which each benchmark that changes it saves first and restores at the end, so
// that the next one starts with the machine's own setting.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kGlyphPixels = 48;
// Forty characters, seven of them spaces.
const wchar_t kLine[] = L"Sphinx of black quartz, judge my vow now";

using slbench::CapturedPath;

// The outline of the whole line, in 1/64 pixel.
CapturedPath CaptureLine() { return slbench::CaptureTextPath(L"Liberation Sans", kGlyphPixels, kLine); }

// The path turned by 30 degrees about its origin (a rotating sign's box is
// mostly empty).
CapturedPath TurnedBy30Degrees(CapturedPath path)
{
    // Cosine and sine of 30 degrees. With y growing downwards the line falls to the right: the
    // point (640, 0), ten pixels along, becomes (554, 320). The casts drop the fraction, less than
    // 1/64 pixel.
    const double c = 0.8660254037844386, s = 0.5;
    for (POINT& p : path.points)
        p = {LONG(c * p.x - s * p.y), LONG(s * p.x + c * p.y)};
    return path;
}

// Positions in 1/8 pixel: the line near the bottom, off the pixel grid.
constexpr int32_t kX = 8 * 200 + 3, kY = 8 * 960 + 5;
// In the same 1/8 pixel units as the positions: 16 and 24.
constexpr int32_t kShadow = 2 * 8, kBorder = 3 * 8;

// The full chain without blur, in the order it has to run: the overlay is made from the spans and
// their widened form, so the border must be applied before BuildOverlay. The border is the same in
// both directions.
void Rasterize(sl::CGlyphRasterizer& r, const CapturedPath& path, int32_t border)
{
    r.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
    r.BuildSpans();
    r.WidenSpans(border, border);
    r.BuildOverlay(kX, kY, 0, 0.0);
}

// The three paint passes of one line: shadow of the widened shape, border
// ring, two-colour fill (a karaoke sweep half way).
void BlendPasses(const sl::CGlyphRasterizer& r, slbench::TargetPicture& target)
{
    // The two flags after the colours select the glyph body and its border: both for the shadow,
    // the border alone for the ring, the body alone for the fill. The shadow is drawn first so
    // that the other two passes cover it.
    const RECT clip = {0, 0, kWidth, kHeight};
    const sl::GlyphColorList shadow = {0x80000000, sl::kSingleColorMarker, 0, 0};
    const sl::GlyphColorList border = {0xFF101010, sl::kSingleColorMarker, 0, 0};
    // Two colours, each followed by the overlay column it starts at: white from 0, the second from
    // half the width, so column 500 of an overlay 1000 wide.
    const sl::GlyphColorList fill = {0xFFFFFFFF, 0, 0xFF00C0FF, r.OverlayWidth() / 2};
    r.BlendOverlay(target.buffer, kX + kShadow, kY + kShadow, &shadow, true, true, clip);
    r.BlendOverlay(target.buffer, kX, kY, &border, false, true, clip);
    r.BlendOverlay(target.buffer, kX, kY, &fill, true, false, clip);
}

// The angles are in degrees and z comes first, matching the columns of the Turn table that feeds
// this.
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

SL_BENCHMARK(RasterizerLine1080p)
{
    const CapturedPath path = CaptureLine();
    if (path.points.empty()) {
        slbench::Report("capture failed", 0, "");
        return;
    }
    slbench::TargetPicture target(kWidth, kHeight);
    // A new rasterizer in every round, so the time includes the growth of its buffers from
    // nothing, as for a line seen for the first time.
    const double rasterMs = slbench::MedianMs(20, [&] {
        sl::CGlyphRasterizer r;
        Rasterize(r, path, kBorder);
    });
    // The timed rasterizers are gone by now; this one keeps its overlay for all the blends below.
    sl::CGlyphRasterizer r;
    Rasterize(r, path, kBorder);
    slbench::Report("overlay pixels", double(r.OverlayWidth()) * r.OverlayHeight(), "");
    slbench::Report("rasterize (spans, 3 px border, overlay)", rasterMs, "ms/line");

    // From here on the global flags are switched by hand. The rasterizing above ran under the
    // machine's own flags.
    const uint8_t saved = sl::g_simdFlags;
    sl::g_simdFlags = 0;
    const double plainMs = slbench::MedianMs(50, [&] { BlendPasses(r, target); });
    sl::g_simdFlags = sl::kSimdSse2;
    const double sse2Ms = slbench::MedianMs(50, [&] { BlendPasses(r, target); });
    sl::g_simdFlags = saved;
    slbench::Report("blend 3 passes, plain", plainMs, "ms/line");
    slbench::Report("blend 3 passes, SSE2", sse2Ms, "ms/line");
    slbench::Report("blend SSE2 speed-up over plain", plainMs / sse2Ms, "x");
    // Both totals contain the same rasterizing time, so they differ only by the blending.
    slbench::Report("line total, plain", rasterMs + plainMs, "ms/line");
    slbench::Report("line total, SSE2", rasterMs + sse2Ms, "ms/line");

    // Every kernel kind alone, plain against SSE2.
    const RECT clip = {0, 0, kWidth, kHeight};
    // One byte for each pixel of the target, all equal, so that the masked kernels do the same
    // work everywhere.
    std::vector<uint8_t> mask(size_t(kWidth) * kHeight, 48);
    // The eight combinations of one or two colours, body or border, and with or without a mask,
    // each once.
    struct Kind {
        const char* name;
        bool twoColors, paint, masked;
    } kinds[] = {{"plane", false, true, false},         {"border", false, false, false},
                 {"plane switched", true, true, false}, {"border switched", true, false, false},
                 {"plane masked", false, true, true},   {"border masked", false, false, true},
                 {"plane masked switched", true, true, true}, {"border masked switched", true, false, true}};
    for (const Kind& k : kinds) {
        // The second field makes the choice: the marker means a single colour, while 0 starts the
        // first colour at column 0 and lets the second take over at a third of the width, column
        // 300 of 900.
        const sl::GlyphColorList colors = {0xC0FFFFFF, k.twoColors ? 0 : sl::kSingleColorMarker, 0xC000FFFF,
                                           r.OverlayWidth() / 3};
        double ms[2];
        for (int i = 0; i < 2; ++i) {
            // Index 0 holds the plain time and index 1 the SSE2 time, so the ratio reported below
            // is above 1 when SSE2 is faster.
            sl::g_simdFlags = i ? sl::kSimdSse2 : 0;
            ms[i] = slbench::MedianMs(50, [&] {
                r.BlendOverlay(target.buffer, kX, kY, &colors, k.paint, true, clip, k.masked ? mask.data() : nullptr);
            });
        }
        sl::g_simdFlags = saved;
        slbench::Report(std::string(k.name) + " SSE2 speed-up", ms[0] / ms[1], "x");
    }
}

SL_BENCHMARK(RasterizerWideBorder)
{
    const CapturedPath path = CaptureLine();
    if (path.points.empty())
        return;
    sl::CGlyphRasterizer r;
    r.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
    r.BuildSpans();
    // Timed on a rasterizer of its own, which leaves the spans of r as they are for the widening
    // tests.
    const double spans = slbench::MedianMs(10, [&] {
        sl::CGlyphRasterizer s;
        s.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
        s.BuildSpans();
    });
    slbench::Report("BuildSpans", spans, "ms/line");
    slbench::Report("fill spans", double(r.FillSpans().size()), "");
    const double border3 = slbench::MedianMs(10, [&] { r.WidenSpans(3 * 8, 3 * 8); });
    // This has to be the last widening, because the overlay timed below is built from what it
    // leaves in r. The border is 10 * 8 = 80 eighths of a pixel, which are the 80 rows in the
    // label.
    const double border10 = slbench::MedianMs(10, [&] { r.WidenSpans(10 * 8, 10 * 8); });
    slbench::Report("WidenSpans 3 px border (reach 24 rows)", border3, "ms/line");
    slbench::Report("WidenSpans 10 px border (reach 80 rows)", border10, "ms/line");
    const double overlay10 = slbench::MedianMs(10, [&] { r.BuildOverlay(kX, kY, 0, 0.0); });
    slbench::Report("BuildOverlay with a 10 px border", overlay10, "ms/line");
}

// The same line turned by 30 degrees: its overlay box is mostly empty, which
// the coverage fill and the blends should not pay for.
SL_BENCHMARK(RasterizerRotatedLine1080p)
{
    const CapturedPath path = TurnedBy30Degrees(CaptureLine());
    if (path.points.empty())
        return;
    sl::CGlyphRasterizer r;
    r.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
    r.BuildSpans();
    // Spans and border are prepared once, outside the loop; only the overlay and the blends are
    // repeated for each set of kernels.
    r.WidenSpans(kBorder, kBorder);
    slbench::TargetPicture target(kWidth, kHeight);
    const uint8_t saved = sl::g_simdFlags;
    for (int i = 0; i < 2; ++i) {
        sl::g_simdFlags = i ? sl::kSimdSse2 : 0;
        const char* kernels = i ? "SSE2" : "plain";
        // The turn lowers the far end by half the line's length: a point 800 pixels along sinks by
        // 400, which from row 960 would leave the picture. Starting 700 pixels higher, at row 260,
        // it ends near 660. A shift by whole pixels keeps the 5/8 pixel fraction of kY.
        const double overlayMs = slbench::MedianMs(30, [&] { r.BuildOverlay(kX, kY - 8 * 700, 0, 0.0); });
        const double blendMs = slbench::MedianMs(30, [&] {
            const RECT clip = {0, 0, kWidth, kHeight};
            const sl::GlyphColorList shadow = {0x80000000, sl::kSingleColorMarker, 0, 0};
            const sl::GlyphColorList border = {0xFF101010, sl::kSingleColorMarker, 0, 0};
            // One colour here, unlike BlendPasses, so these figures do not compare directly with
            // those of the level line.
            const sl::GlyphColorList fill = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
            r.BlendOverlay(target.buffer, kX + kShadow, kY - 8 * 700 + kShadow, &shadow, true, true, clip);
            r.BlendOverlay(target.buffer, kX, kY - 8 * 700, &border, false, true, clip);
            r.BlendOverlay(target.buffer, kX, kY - 8 * 700, &fill, true, false, clip);
        });
        slbench::Report(std::string("rotated line overlay (3 px border), ") + kernels, overlayMs, "ms/line");
        slbench::Report(std::string("rotated line blend 3 passes, ") + kernels, blendMs, "ms/line");
    }
    sl::g_simdFlags = saved;
    slbench::Report("rotated line overlay pixels", double(r.OverlayWidth()) * r.OverlayHeight(), "");
}

// The gaussian blur of a line's overlay as \blur draws it: the line level
// and turned by 30 degrees (a rotating sign's box is mostly empty), with a
// 3-pixel border, the blur the difference between BuildOverlay with and
// without sigma (or box passes, as \be draws them); plain and SSE2.
SL_BENCHMARK(RasterizerBlur)
{
    const CapturedPath level = CaptureLine();
    if (level.points.empty())
        return;
    // Both outlines stay alive for the whole benchmark, since the loop below holds only pointers
    // to them.
    const CapturedPath turned = TurnedBy30Degrees(level);
    const uint8_t saved = sl::g_simdFlags;
    for (const auto& [name, path] : {std::pair{"level", &level}, {"turned 30 degrees", &turned}}) {
        sl::CGlyphRasterizer r;
        r.SetPath(path->types.data(), path->points.data(), uint32_t(path->points.size()));
        r.BuildSpans();
        r.WidenSpans(kBorder, kBorder);
        for (double sigma : {2.0, 5.0}) {
            for (uint8_t flags : {uint8_t(0), sl::kSimdSse2}) {
                // Masked with the machine's flags: without SSE2 there, both rounds run the plain
                // kernels, whatever the label says.
                sl::g_simdFlags = flags & saved;
                const double without = slbench::MedianMs(15, [&] { r.BuildOverlay(kX, kY, 0, 0.0); });
                // The same call as the baseline except for sigma, so the difference is the blur: 9
                // ms against 6 ms leaves 3 ms. It runs second so that the size printed in the
                // label is that of the blurred overlay.
                const double with = slbench::MedianMs(15, [&] { r.BuildOverlay(kX, kY, 0, sigma); });
                slbench::Report(std::string(name) + " blur sigma " + std::to_string(int(sigma)) +
                                    (flags ? " SSE2" : " plain") + " (" + std::to_string(r.OverlayWidth()) + "x" +
                                    std::to_string(r.OverlayHeight()) + ")",
                                with - without, "ms/line");
            }
        }
        // Box passes go in the third argument and sigma stays 0, so the two kinds of blur are
        // never timed together.
        for (int32_t passes : {1, 4}) {
            for (uint8_t flags : {uint8_t(0), sl::kSimdSse2}) {
                sl::g_simdFlags = flags & saved;
                const double without = slbench::MedianMs(15, [&] { r.BuildOverlay(kX, kY, 0, 0.0); });
                const double with = slbench::MedianMs(15, [&] { r.BuildOverlay(kX, kY, passes, 0.0); });
                slbench::Report(std::string(name) + " box blur " + std::to_string(passes) + " passes" +
                                    (flags ? " SSE2" : " plain") + " (" + std::to_string(r.OverlayWidth()) + "x" +
                                    std::to_string(r.OverlayHeight()) + ")",
                                with - without, "ms/line");
            }
        }
    }
    sl::g_simdFlags = saved;
}

SL_BENCHMARK(RasterizerRotatedLineEdges)
{
    const CapturedPath path = CaptureLine();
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
        // The style is fixed when the item is made, hence one item per turn. The short drawing
        // text only satisfies the constructor; SetPath supplies the captured outline before
        // anything is measured.
        sl::CDrawingItem item(TurnedStyle(turn.z, turn.x, turn.y), L"m 0 0", sl::kKaraokeSwitch, 0, 0, 0, 1.0,
                              1.0);
        for (const uint8_t flags : {uint8_t(0), sl::kSimdSse2}) {
            sl::g_simdFlags = flags;
            const std::string setting = flags ? "SIMD" : "plain";
            const double transformMs = slbench::MedianMs(40, [&] {
                // The outline is set again in every round so that each transform starts from the
                // unturned points and not from the previous round's result. That copy is timed
                // alone below and subtracted.
                item.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
                item.TransformPoints(kOriginX, kOriginY);
            });
            const double copyMs = slbench::MedianMs(40, [&] {
                item.SetPath(path.types.data(), path.points.data(), uint32_t(path.points.size()));
            });
            // Three nested timings give the single steps by subtraction: with 0.25 ms for the
            // copy, 0.75 ms with the transform and 2 ms with the spans, TransformPoints costs 0.5
            // ms and BuildSpans 1.25 ms.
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

// The blur kernels alone on the turned line's overlay (border plane, SSE2 as
// the machine has it): the whole-plane passes every pixel goes through (as
// the blur ran before it learned to skip what stays 0) against the plane
// blurs, each on a fresh copy of the unblurred overlay (the copy timed apart).
SL_BENCHMARK(RasterizerBlurKernels)
{
    const CapturedPath turned = TurnedBy30Degrees(CaptureLine());
    if (turned.points.empty())
        return;
    sl::CGlyphRasterizer r;
    r.SetPath(turned.types.data(), turned.points.data(), uint32_t(turned.points.size()));
    r.BuildSpans();
    r.WidenSpans(kBorder, kBorder);
    r.BuildOverlay(kX, kY, 0, 0.0);
    const int32_t w = r.OverlayWidth(), h = r.OverlayHeight();
    // The overlay has two interleaved bytes per pixel. It is copied out because the kernels below
    // work on plain buffers and need the same unblurred input each time.
    const std::vector<uint8_t> source(r.OverlayPixels(), r.OverlayPixels() + size_t(w) * h * 2);
    std::vector<uint8_t> work(source.size()), other(source.size());
    // The second byte of each pair is the border plane, so the plane starts one byte in, steps by
    // 2 and has rows of w * 2 bytes. With w = 100, pixel 3 of row 2 is byte 2 * 200 + 3 * 2 + 1 =
    // 407. The scratch plane has the same layout, so either can be source or destination.
    const sl::OverlayPlane plane = {work.data() + 1, w, h, 2, w * 2};
    const sl::OverlayPlane scratch = {other.data() + 1, w, h, 2, w * 2};
    // The blurs leave their result in work. Without this reset each round would blur the last
    // one's output, and the area that is not 0 would keep growing.
    const auto fresh = [&] { std::memcpy(work.data(), source.data(), source.size()); };
    const double copyMs = slbench::MedianMs(30, fresh);
    const std::string size = " (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    for (double sigma : {2.0, 5.0}) {
        // Built outside the timed part, so the weights cost neither variant anything.
        const sl::CBlurKernel kernel(sigma);
        const double whole = slbench::MedianMs(15, [&] {
            fresh();
            // The blur is split into two one-dimensional passes: rows from work into scratch, then
            // columns from scratch back into work, where the plane blur also leaves its result.
            sl::GaussianBlurRows(plane, scratch, kernel);
            sl::GaussianBlurColumns(scratch, plane, kernel);
        });
        const double reach = slbench::MedianMs(15, [&] {
            fresh();
            sl::GaussianBlurPlane(plane, kernel);
        });
        const std::string label = "gaussian sigma " + std::to_string(int(sigma)) + size;
        slbench::Report(label + ", every pixel", whole - copyMs, "ms");
        slbench::Report(label + ", reach only", reach - copyMs, "ms");
    }
    for (int32_t passes : {1, 4}) {
        const double whole = slbench::MedianMs(15, [&] {
            fresh();
            for (int32_t pass = 0; pass < passes; ++pass) {
                // Each pass reads the previous result from scratch and writes to work, so the
                // result is copied over first. These copies count as part of the blur; only the
                // one in fresh is subtracted, so of the five copies in a 4-pass round four stay in
                // the figure.
                std::memcpy(other.data(), work.data(), work.size());
                sl::BoxBlurPass(scratch, plane);
            }
        });
        const double reach = slbench::MedianMs(15, [&] {
            fresh();
            sl::BoxBlurPlane(plane, passes);
        });
        const std::string label = "box " + std::to_string(passes) + " passes" + size;
        slbench::Report(label + ", every pixel", whole - copyMs, "ms");
        slbench::Report(label + ", reach only", reach - copyMs, "ms");
    }
}
