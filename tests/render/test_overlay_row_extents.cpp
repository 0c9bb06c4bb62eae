// Row extents of overlays and the blends that paint only inside them: the
// finders (plain, SSE2) against a pixel-by-pixel search over every width;
// every kernel with extents against the same kernel painting whole rows; and
// BlendOverlay of sparse real overlays (thin diagonal shapes, borders, blur)
// against the blend formula applied to every pixel of the painted rectangle,
// as the former whole-row blend did.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_blend.h"
#include "render/raster/overlay_row_extents.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_guarded_bytes.h"
#include "tests/support/test_seed.h"

using sl::GlyphColorList;
using sl::OverlayBlendArgs;
using sl::OverlayRowExtent;
using sltest::CGuardedBytes;
using sltest::CSimdFlagsScope;
using sltest::SimdSettings;

namespace {

// A sparse overlay: per row a few runs of nonzero pixels (either byte), or
// none, or nonzero pixels at the very ends.
void FillSparse(uint8_t* overlay, int32_t width, int32_t height, std::mt19937& rng)
{
    // Both bytes of each pixel start at zero, so the row case that writes nothing leaves a fully
    // empty row.
    std::memset(overlay, 0, static_cast<size_t>(width) * height * 2);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = overlay + static_cast<size_t>(y) * width * 2;
        switch (rng() % 5) {
        case 0:
            break;
        // Sets one byte in the first and one in the last pixel, so an extent that starts late or
        // stops early by one column is caught. At width 1 both writes go to the same pixel, and
        // may hit the same byte.
        case 1:
            row[static_cast<size_t>(rng() % 2)] = 1;
            row[2 * (width - 1) + rng() % 2] = static_cast<uint8_t>(1 + rng() % 64);
            break;
        default:
            for (int runs = 1 + rng() % 3; runs > 0; --runs) {
                const int32_t at = static_cast<int32_t>(rng() % width);
                // The run is cut at the row's end. With width 10 and at 7, the length is at most
                // 3, so nothing spills into the next row.
                const int32_t length = std::min<int32_t>(width - at, 1 + static_cast<int32_t>(rng() % 12));
                for (int32_t i = at; i < at + length; ++i)
                    row[2 * i + rng() % 2] = static_cast<uint8_t>(1 + rng() % 64);
            }
        }
    }
}

// The reference answer: a half-open range of columns in one plane. Zeros between nonzero pixels
// stay inside it, so plane bytes 0 3 0 7 0 give {1, 4}. A row without nonzero bytes gives {0, 0}.
OverlayRowExtent SearchRow(const uint8_t* row, int32_t width, int32_t plane)
{
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < width; ++i)
        if (row[2 * i + plane]) {
            if (first < 0)
                first = i;
            // Overwritten at each nonzero pixel, so it ends one past the last of them.
            last = i + 1;
        }
    return first < 0 ? OverlayRowExtent{0, 0} : OverlayRowExtent{first, last};
}

TEST(OverlayRowExtents, FindersMatchAPixelSearchAtEveryWidth)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    std::vector<sl::OverlayRowExtentFinder> finders = {sl::FindOverlayRowExtents};
    if (sltest::CpuHasSse2())
        finders.push_back(sl::FindOverlayRowExtentsSse2);
    // An SSE2 register holds eight 2-byte pixels, so widths 1 to 70 cover each possible remainder
    // many times over.
    for (int32_t width = 1; width <= 70; ++width) {
        const int32_t height = 1 + static_cast<int32_t>(rng() % 9);
        const size_t bytes = static_cast<size_t>(width) * height * 2;
        CGuardedBytes overlay(bytes);
        FillSparse(overlay.Bytes(), width, height, rng);
        for (sl::OverlayRowExtentFinder find : finders) {
            for (int32_t plane = 0; plane < 2; ++plane) {
                // No real extent is negative, so a row the finder leaves unwritten still holds -7
                // and fails the comparison. Empty rows must therefore be written as {0, 0} too.
                std::vector<OverlayRowExtent> extents(static_cast<size_t>(height), OverlayRowExtent{-7, -7});
                find(overlay.Bytes(), width, height, plane, extents.data());
                for (int32_t y = 0; y < height; ++y) {
                    const uint8_t* row = overlay.Bytes() + static_cast<size_t>(y) * width * 2;
                    const OverlayRowExtent want = SearchRow(row, width, plane);
                    ASSERT_EQ(want.first, extents[y].first)
                        << "width " << width << " row " << y << " plane " << plane << " seed " << seed;
                    ASSERT_EQ(want.last, extents[y].last)
                        << "width " << width << " row " << y << " plane " << plane << " seed " << seed;
                }
            }
        }
    }
}

struct KernelKind {
    bool masked, twoColors, paint;
};

// The eight combinations of the three flags, so each selection the table offers is run.
const KernelKind kKinds[] = {{false, false, true}, {false, false, false}, {false, true, true}, {false, true, false},
                             {true, false, true},  {true, false, false},  {true, true, true},  {true, true, false}};

// Each kernel of both tables, painting a random part of a sparse overlay
// with its extents, gives the target it gives painting whole rows.
TEST(OverlayRowExtents, KernelsWithExtentsPaintWhatWholeRowsPaint)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    std::vector<const sl::OverlayBlendKernels*> tables = {&sl::PlainOverlayBlendKernels()};
    if (sltest::CpuHasSse2())
        tables.push_back(&sl::Sse2OverlayBlendKernels());
    for (const sl::OverlayBlendKernels* table : tables) {
        for (const KernelKind& kind : kKinds) {
            for (int round = 0; round < 40; ++round) {
                const int32_t ow = 1 + static_cast<int32_t>(rng() % 45), oh = 1 + static_cast<int32_t>(rng() % 6);
                std::vector<uint8_t> overlay(static_cast<size_t>(ow) * oh * 2);
                FillSparse(overlay.data(), ow, oh, rng);
                // The painted part is chosen to stay inside the overlay. With ow 10 and
                // firstColumn 7, width is 1 to 3; rows work the same way.
                const int32_t firstColumn = static_cast<int32_t>(rng() % ow);
                const int32_t firstRow = static_cast<int32_t>(rng() % oh);
                const int32_t width = 1 + static_cast<int32_t>(rng() % (ow - firstColumn));
                const int32_t height = 1 + static_cast<int32_t>(rng() % (oh - firstRow));
                std::vector<uint8_t> mask(static_cast<size_t>(width) * height);
                for (uint8_t& m : mask)
                    m = static_cast<uint8_t>(rng() % 65);
                std::vector<uint8_t> whole(static_cast<size_t>(width) * height * 4);
                for (uint8_t& b : whole)
                    b = static_cast<uint8_t>(rng());
                // Copied before either kernel call, so both paintings blend over identical random
                // pixels.
                std::vector<uint8_t> clipped = whole;
                // The top bit keeps the alpha of colorA at 128 or more, so painting with it is
                // visible. The switch column runs from firstColumn - 1 to firstColumn + width,
                // which puts the colour change before, inside or after the painted part.
                const GlyphColorList colors = {rng() | 0x80000000u, kind.twoColors ? 0 : sl::kSingleColorMarker,
                                               rng(), firstColumn + static_cast<int32_t>(rng() % (width + 2)) - 1};
                const bool widened = rng() % 2 != 0;
                // The plane the kernel reads as coverage.
                const int32_t plane = (kind.paint && !widened) ? 0 : 1;
                std::vector<OverlayRowExtent> extents(static_cast<size_t>(oh));
                // Extents cover the whole overlay, in overlay columns, and come from the plain
                // finder for both tables. Without paint, the coverage is the widened byte less the
                // fill byte, never below zero, so columns where plane 1 is zero add nothing and
                // the extents of plane 1 are enough.
                sl::FindOverlayRowExtents(overlay.data(), ow, oh, plane, extents.data());
                const uint8_t* fill = overlay.data() + (static_cast<size_t>(firstRow) * ow + firstColumn) * 2;
                OverlayBlendArgs args = {};
                args.width = width;
                args.height = height;
                args.maskStride = width;
                // Counted in pixels, as the offset of fill above is before it is doubled, while
                // targetPitch is in bytes.
                args.overlayStride = ow;
                args.targetPitch = width * 4;
                args.colorA = colors.colorA;
                args.firstColumn = firstColumn;
                args.firstRow = firstRow;
                args.colors = &colors;
                args.fill = fill;
                args.coverage = fill + plane;
                args.mask = kind.masked ? mask.data() : nullptr;
                const sl::OverlayBlendKernel kernel = table->Select(kind.masked, kind.twoColors, kind.paint);
                // The first call must come before rows is set: args was zeroed, so rows is still
                // null here and the kernel paints whole rows.
                args.target = whole.data();
                kernel(args);
                args.target = clipped.data();
                // Entry 0 must belong to the first painted row, but its columns still count from
                // the overlay's left edge. With firstColumn 7, width 3 and extent {5, 9}, only
                // target columns 0 and 1 can change.
                args.rows = extents.data() + firstRow;
                kernel(args);
                ASSERT_EQ(whole, clipped) << "masked " << kind.masked << " two colours " << kind.twoColors
                                          << " paint " << kind.paint << " round " << round << " seed " << seed;
            }
        }
    }
}

// A thin bar from (x0, y0) to (x1, y1), width 40 in 1/64 pixel: a rotated
// line's overlay is mostly empty.
sltest::PolyShape Bar(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // The width is measured along x, so a slanted bar is thinner across its own direction.
    return {{x0, y0}, {x0 + 40, y0}, {x1 + 40, y1}, {x1, y1}};
}

TEST(OverlayRowExtents, BlendOverlayOfSparseOverlaysMatchesTheWholeRectangleBlend)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    const int32_t W = 70, H = 50;
    // The generator is not reseeded between settings, so each one gets different shapes.
    for (uint8_t flags : SimdSettings()) {
        CSimdFlagsScope scope(flags);
        for (int round = 0; round < 80; ++round) {
            sl::CGlyphRasterizer r;
            // One bar runs down to the right and the other down to the left, so many rows have a
            // wide empty gap between two short runs.
            std::vector<sltest::PolyShape> shapes = {
                Bar(static_cast<int32_t>(rng() % 600), 0, 2000 + static_cast<int32_t>(rng() % 1500), 2500),
                Bar(3000, static_cast<int32_t>(rng() % 300), static_cast<int32_t>(rng() % 800), 2800)};
            sltest::SetPolygons(r, shapes);
            ASSERT_TRUE(r.BuildSpans());
            const bool border = rng() % 2 != 0;
            ASSERT_TRUE(r.WidenSpans(border ? 12 : 0, border ? 20 : 0));
            const int32_t x = static_cast<int32_t>(rng() % 200) - 60, y = static_cast<int32_t>(rng() % 160) - 60;
            ASSERT_TRUE(r.BuildOverlay(x, y, static_cast<int32_t>(rng() % 2), (rng() % 3) * 0.7));
            // The clip may reach past the picture on each side: left and top go down to -5, right
            // up to 79 and bottom up to 59, against a picture of 70 by 50.
            const RECT clip = {LONG(rng() % 20) - 5, LONG(rng() % 20) - 5, LONG(30 + rng() % 50), LONG(20 + rng() % 40)};
            const GlyphColorList colors = {rng() | 0x40000000u, (rng() % 2) ? sl::kSingleColorMarker : 3, rng(),
                                           static_cast<int32_t>(rng() % 40) - 5};
            std::vector<uint8_t> mask(static_cast<size_t>(W) * H);
            for (uint8_t& m : mask)
                m = static_cast<uint8_t>(rng() % 65);
            const bool masked = rng() % 2 != 0;
            const bool paint = rng() % 2 != 0;
            // Without paint, a border always selects the widened shape; with paint, either plane
            // may be chosen. Without a border it stays false.
            const bool widened = border && (!paint || rng() % 2 != 0);
            sltest::TestPicture target(W, H);
            for (uint32_t& p : target.pixels)
                p = rng();
            const std::vector<uint32_t> before = target.pixels;
            // The returned rectangle bounds the loops below, which index the overlay and the
            // picture directly, so it has to lie inside both.
            const RECT painted = r.BlendOverlay(target.buffer, x, y, &colors, paint, widened, clip,
                                                masked ? mask.data() : nullptr);
            std::vector<uint32_t> expected = before;
            // Eighths of a pixel are rounded to the nearest whole pixel: 13 gives (13 + 4) >> 3 =
            // 2, and -5 gives -1. This is the picture position of overlay column 0 and row 0.
            const int32_t px = (r.OverlayOriginX() + x + 4) >> 3, py = (r.OverlayOriginY() + y + 4) >> 3;
            const uint8_t* overlay = r.OverlayPixels();
            for (LONG ty = painted.top; ty < painted.bottom; ++ty) {
                for (LONG tx = painted.left; tx < painted.right; ++tx) {
                    const uint8_t* o = overlay + (static_cast<size_t>(ty - py) * r.OverlayWidth() + (tx - px)) * 2;
                    uint32_t c = (paint && !widened) ? o[0] : o[1];
                    // Leaves only the ring around the fill: widened 50 and fill 20 give 30, while
                    // widened 10 and fill 20 give 0 instead of wrapping round.
                    if (!paint)
                        c = c > o[0] ? c - o[0] : 0;
                    // The switch column itself still takes colorA. It counts from the overlay's
                    // left edge, so clipping the left side does not move the colour change.
                    const bool colorA = colors.marker == sl::kSingleColorMarker || tx - px <= colors.switchColumn;
                    const uint32_t color = colorA ? colors.colorA : colors.colorB;
                    // The mask is indexed by picture position with stride W, unlike the kernel
                    // test, where it starts at the painted part.
                    const uint32_t a = masked ? sl::MaskedAlpha(c, mask[static_cast<size_t>(ty) * W + tx], color >> 24)
                                              : sl::CoverageAlpha(c, color >> 24);
                    uint32_t& pixel = expected[static_cast<size_t>(ty) * W + tx];
                    pixel = sl::BlendPixel(pixel, color, a);
                }
            }
            // The whole picture is compared, so a pixel changed outside the returned rectangle
            // fails as well.
            ASSERT_EQ(expected, target.pixels) << "round " << round << " simd " << int(flags) << " seed " << seed;
        }
    }
}

} // namespace
