// The blend formula and BlendOverlay's placement, clipping, plane choice and
// colour switch, on the plain and the SSE2 path.
#include <windows.h>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_blend.h"
#include "tests/render/test_glyph_rasterizer_support.h"

using sl::CGlyphRasterizer;
using sl::GlyphColorList;
using sltest::CSimdFlagsScope;
using sltest::Rect64;
using sltest::ReferenceCoverage;
using sltest::SetPolygons;
using sltest::SimdSettings;
using sltest::TestPicture;

namespace {

// Stands for no clipping. The right edge minus the left edge does not fit in an int32_t, so a
// blend given this clip has to compare edges and cannot work from the clip's width or height.
const RECT kEverything = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// One row of eleven overlay pixels blended by the kernel chosen for the
// flags, mask and colour list, as BlendOverlay would choose it.
uint32_t BlendOne(bool masked, bool twoColors, bool paint, bool widenedPlane, uint8_t fill, uint8_t widened,
                  uint8_t mask, uint32_t color, uint32_t pixel)
{
    uint8_t overlay[2] = {fill, widened};
    // The second entry alone selects one or two colours: kSingleColorMarker means one, any other
    // value such as 0 means two. Both colours are the same here, so a row of the table has one
    // expected result whichever kernel runs.
    GlyphColorList colors = {color, twoColors ? 0 : sl::kSingleColorMarker, color, 5};
    sl::OverlayBlendArgs args = {};
    args.width = 1;
    args.height = 1;
    args.maskStride = 1;
    args.overlayStride = 1;
    args.targetPitch = 4;
    args.colorA = color;
    args.colors = &colors;
    args.fill = overlay;
    // Painting reads the fill plane unless the widened one is asked for. The border ring (paint
    // false) reads the widened plane, from which the kernel takes the fill: 64 - 40 = 24.
    args.coverage = overlay + ((paint && !widenedPlane) ? 0 : 1);
    args.target = reinterpret_cast<uint8_t*>(&pixel);
    args.mask = masked ? &mask : nullptr;
    // The plane choice is not an argument of Select; it reaches the kernel only through
    // args.coverage. The kernel writes through args.target into the local copy of pixel, which is
    // then returned.
    sl::CurrentOverlayBlendKernels().Select(masked, twoColors, paint)(args);
    return pixel;
}

} // namespace

// The expected pixels are literals, so a mistake shared by all kernels still shows. With a = 255
// the old pixel is weighted by 256 - 255 = 1 and vanishes in the shift, while the colour is
// weighted by 256 and arrives unchanged. With a = 0 the colour adds at most 255 before the shift,
// so the old pixel stays exact.
TEST(OverlayBlend, FormulaTable)
{
    // The top byte has opposite senses: in color it is opacity (FF is full), in before and after
    // it is transparency (FF is clear, 00 is opaque). An opaque result therefore begins with 00.
    struct Row {
        const char* name;
        bool masked, paint, widenedPlane;
        uint8_t fill, widened, mask;
        uint32_t color, before, after;
    } rows[] = {
        {"full coverage and opacity write the colour, opaque", false, true, false, 64, 0, 0, 0xFF123456, 0xFF000000,
         0x00123456},
        {"full coverage over a coloured pixel", false, true, false, 64, 0, 0, 0xFF123456, 0x40ABCDEF, 0x00123456},
        {"opacity 0 leaves the pixel", false, true, false, 64, 64, 0, 0x00FFFFFF, 0x9A7B3C1D, 0x9A7B3C1D},
        {"coverage 0 leaves the pixel", false, true, false, 0, 64, 0, 0xFFFFFFFF, 0x9A7B3C1D, 0x9A7B3C1D},
        // a = (32 * 255) >> 6 = 127: d = colour * 128 >> 8, T = 255 * 129 >> 8.
        {"half coverage", false, true, false, 32, 0, 0, 0xFF123456, 0xFF000000, 0x80091A2B},
        {"the widened plane when asked", false, true, true, 0, 32, 0, 0xFF123456, 0xFF000000, 0x80091A2B},
        // a = (64 * 32 * 255) >> 12 = 127.
        {"a half mask", true, true, false, 64, 0, 32, 0xFF123456, 0xFF000000, 0x80091A2B},
        {"mask 0 leaves the pixel", true, true, false, 64, 0, 0, 0xFF123456, 0x11223344, 0x11223344},
        // Ring c = 64 - 40 = 24: a = 24 * 255 >> 6 = 95.
        {"the border ring", false, false, true, 40, 64, 0, 0xFF123456, 0xFF000000, 0xA0061320},
        {"the ring is empty inside the fill", false, false, true, 64, 40, 0, 0xFF123456, 0x9A7B3C1D, 0x9A7B3C1D},
        // a = (24 * 64 * 255) >> 12 = 95.
        {"the ring under a full mask", true, false, true, 40, 64, 64, 0xFF123456, 0xFF000000, 0xA0061320},
        // a = (64 * 128) >> 6 = 128: d = (d * 128 + c * 129) >> 8.
        {"half opacity over white", false, true, false, 64, 0, 0, 0x80000000, 0x00FFFFFF, 0x007F7F7F},
    };
    // The same literals are required for every flags value, so the plain and SSE2 kernels must
    // agree to the last bit, rounding included.
    for (uint8_t flags : SimdSettings()) {
        CSimdFlagsScope scope(flags);
        for (const Row& row : rows) {
            for (bool twoColors : {false, true}) {
                SCOPED_TRACE(testing::Message() << row.name << (twoColors ? ", two colours" : "") << ", flags "
                                                << int(flags));
                EXPECT_EQ(BlendOne(row.masked, twoColors, row.paint, row.widenedPlane, row.fill, row.widened,
                                   row.mask, row.color, row.before),
                          row.after);
            }
        }
    }
}

TEST(OverlayBlend, TheSquareLandsWhereItsPositionSays)
{
    // A 10-pixel square drawn at (43, 21) in 1/8 pixel: the overlay is built
    // for the phase (3, 5) and every target pixel's transparency follows the
    // reference coverage of the moved square.
    for (uint8_t flags : SimdSettings()) {
        CSimdFlagsScope scope(flags);
        CGlyphRasterizer r;
        // Polygon coordinates are in 1/64 pixel, so 640 is 10 pixels, while the positions given to
        // BuildOverlay and BlendOverlay are in 1/8 pixel.
        SetPolygons(r, {Rect64(0, 0, 640, 640)});
        ASSERT_TRUE(r.BuildSpans());
        ASSERT_TRUE(r.BuildOverlay(43, 21, 0, 0.0));
        TestPicture picture(20, 20);
        const GlyphColorList white = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
        // The position must have the phase the overlay was built for. 43 = 5 * 8 + 3 and 21 = 2 *
        // 8 + 5, so the whole pixels (5, 2) place the overlay's corner and the remainders are
        // already in its coverage.
        RECT painted = r.BlendOverlay(picture.buffer, 43, 21, &white, true, false, kEverything);
        EXPECT_EQ(painted.left, 5);
        EXPECT_EQ(painted.top, 2);
        EXPECT_EQ(painted.right, 5 + r.OverlayWidth());
        EXPECT_EQ(painted.bottom, 2 + r.OverlayHeight());
        // The factor 8 turns the 1/8 pixel position into the polygon's 1/64 units: the square's
        // left edge is at 43 * 8 = 344, which is 5.375 pixels.
        const std::vector<sltest::PolyShape> moved = {Rect64(43 * 8, 21 * 8, 43 * 8 + 640, 21 * 8 + 640)};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Coverage 40, for example, gives a = 40 * 255 >> 6 = 159, t = 255 * 97 >> 8 = 96
                // and v = 255 * 160 >> 8 = 159. Coverage 0 gives t = 255 and v = 0, so the same
                // formula also demands that pixels beyond the square stay clear.
                uint32_t a = (uint32_t(ReferenceCoverage(moved, 8 * x, 8 * y)) * 255) >> 6;
                uint32_t t = (255 * (256 - a)) >> 8;
                uint32_t v = (255 * (a + 1)) >> 8;
                ASSERT_EQ(picture.At(x, y), (t << 24) | (v << 16) | (v << 8) | v) << x << "," << y;
            }
    }
}

TEST(OverlayBlend, ClipsAndEmptyCallsPaintNothingOutside)
{
    CGlyphRasterizer r;
    SetPolygons(r, {Rect64(0, 0, 640, 640)});
    ASSERT_TRUE(r.BuildSpans());
    // Built for phase (0, 0), so every position in the table below is a multiple of 8.
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    const GlyphColorList white = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
    // The overlay is 12 pixels wide and high, two more than the square: at 16 / 8 = 2 it ends at
    // 14. Right and bottom edges are exclusive, so at -12 it ends at column 0 and nothing of it is
    // on the target.
    struct Case {
        const char* name;
        int32_t x, y; // 1/8 pixel
        RECT clip;
        bool paint, widened;
        const GlyphColorList* colors;
        RECT expected;
    } cases[] = {
        {"inside", 16, 16, kEverything, true, false, &white, {2, 2, 14, 14}},
        {"cut by the clip", 16, 16, {5, 6, 9, 30}, true, false, &white, {5, 6, 9, 14}},
        {"cut by the target", 8 * 12, 8 * 15, kEverything, true, false, &white, {12, 15, 20, 20}},
        {"left of the target", -8 * 12, 0, kEverything, true, false, &white, {0, 0, 0, 0}},
        {"outside the clip", 16, 16, {15, 0, 20, 20}, true, false, &white, {0, 0, 0, 0}},
        {"an empty clip", 16, 16, {8, 8, 8, 8}, true, false, &white, {0, 0, 0, 0}},
        {"neither flag", 16, 16, kEverything, false, false, &white, {0, 0, 0, 0}},
        {"no colour list", 16, 16, kEverything, true, false, nullptr, {0, 0, 0, 0}},
    };
    for (uint8_t flags : SimdSettings()) {
        CSimdFlagsScope scope(flags);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TestPicture picture(20, 20);
            RECT painted = r.BlendOverlay(picture.buffer, c.x, c.y, c.colors, c.paint, c.widened, c.clip);
            // Any empty rectangle is accepted where nothing is to be painted; its coordinates are
            // not part of the contract.
            EXPECT_TRUE(EqualRect(&painted, &c.expected) || (IsRectEmpty(&painted) && IsRectEmpty(&c.expected)))
                << painted.left << "," << painted.top << "," << painted.right << "," << painted.bottom;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    POINT p = {x, y};
                    // Only pixels outside the returned rectangle are checked, since those inside
                    // may have coverage 0 and stay clear too. PtInRect leaves out the right and
                    // bottom edges, as the rectangle does, and an empty result makes the whole
                    // picture subject to the check.
                    if (!PtInRect(&painted, p)) {
                        ASSERT_EQ(picture.At(x, y), sl::kClearPicturePixel) << x << "," << y;
                    }
                }
        }
    }
}

TEST(OverlayBlend, TwoColoursSwitchAfterTheSwitchColumn)
{
    CGlyphRasterizer r;
    SetPolygons(r, {Rect64(0, 0, 640, 640)});
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    const uint32_t a = 0xFF0000FF, b = 0xFF00FF00;
    // The switch column itself still has the first colour, so 4 makes column 5 the first in colour
    // B. A clip does not shift the count: with the clip starting at 4, switch column 2 leaves only
    // colour B. A firstB of 100 means no column changes, and the INT32 extremes catch arithmetic
    // on the column that wraps around.
    struct Case {
        const char* name;
        int32_t switchColumn;
        RECT clip;
        int firstB; // first target column in colour B
    } cases[] = {
        {"in the middle", 4, kEverything, 5},
        {"left of the painted area", -3, kEverything, 0},
        {"left of the first painted column under a clip", 2, {4, 0, 20, 20}, 4},
        {"at the first painted column under a clip", 4, {4, 0, 20, 20}, 5},
        {"right of the last column", 11, kEverything, 100},
        {"far right", INT32_MAX, kEverything, 100},
        {"far left", INT32_MIN, kEverything, 0},
    };
    for (uint8_t flags : SimdSettings()) {
        CSimdFlagsScope scope(flags);
        for (bool masked : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.name << (masked ? ", masked" : "") << ", flags " << int(flags));
                TestPicture picture(20, 20);
                // A mask value of 64 is full and leaves a at (64 * 64 * 255) >> 12 = 255, so the
                // masked kernels must give the same colours as the unmasked ones.
                std::vector<uint8_t> mask(20 * 20, 64);
                GlyphColorList colors = {a, 0, b, c.switchColumn};
                r.BlendOverlay(picture.buffer, 0, 0, &colors, true, false, c.clip, masked ? mask.data() : nullptr);
                // The square is opaque over columns 0 to 9 of row 3, so each pixel there is one of
                // the two colours unmixed. The overlay's two further columns are left out.
                for (int x = std::max<int>(0, c.clip.left); x < 10; ++x)
                    ASSERT_EQ(picture.At(x, 3), x >= c.firstB ? 0x0000FF00u : 0x000000FFu) << "column " << x;
            }
        }
    }
}

TEST(OverlayBlend, TheMaskIsReadAtTargetPixels)
{
    // The mask is indexed by target pixel, so moving the item moves the
    // coverage but not the masked-out column.
    CGlyphRasterizer r;
    SetPolygons(r, {Rect64(0, 0, 640, 640)});
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    std::vector<uint8_t> mask(16 * 12, 64);
    // Clears target column 7 in every row; a mask row is as long as the target is wide, here 16.
    for (int y = 0; y < 12; ++y)
        mask[y * 16 + 7] = 0;
    for (uint8_t flags : SimdSettings()) {
        CSimdFlagsScope scope(flags);
        TestPicture picture(16, 12);
        const GlyphColorList white = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
        // The item lands at (3, 1). A mask read from the overlay's own corner would put the gap at
        // column 7 + 3 = 10 instead of 7.
        r.BlendOverlay(picture.buffer, 24, 8, &white, true, false, kEverything, mask.data());
        EXPECT_EQ(picture.At(7, 5), sl::kClearPicturePixel);
        EXPECT_EQ(picture.At(6, 5), 0x00FFFFFFu);
        EXPECT_EQ(picture.At(8, 5), 0x00FFFFFFu);
        EXPECT_EQ(picture.At(2, 5), sl::kClearPicturePixel);
        EXPECT_EQ(picture.At(3, 1), 0x00FFFFFFu);
    }
}

TEST(OverlayBlend, SolidSpanBlendsExactlyItsRun)
{
    for (uint8_t flags : SimdSettings()) {
        CSimdFlagsScope scope(flags);
        // Four 32-bit pixels fill one SSE2 register, so these counts cover runs shorter than a
        // group, exactly one group, and groups with a pixel left over.
        for (int count : {1, 3, 4, 5, 13}) {
            TestPicture picture(20, 3, 0x9A7B3C1D);
            // The row comes before the column: the run starts at y = 1, x = 2. The picture's four
            // different byte values make a mixed-up channel show.
            CGlyphRasterizer::BlendSolidSpan(1, 2, picture.buffer, count, 0x80FFFFFF);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 20; ++x) {
                    bool inside = y == 1 && x >= 2 && x < 2 + count;
                    // a = 128: d = (d * 128 + 255 * 129) >> 8, T = 0x9A * 128 >> 8.
                    uint32_t expected = inside ? sl::BlendPixel(0x9A7B3C1D, 0x80FFFFFF, 128) : 0x9A7B3C1Du;
                    ASSERT_EQ(picture.At(x, y), expected) << count << ": " << x << "," << y;
                }
            // Ties BlendPixel, which supplies the expected value above, to a fixed number: 0x9A =
            // 154 gives 154 * 128 >> 8 = 77 = 0x4D, and 0x7B = 123 gives (123 * 128 + 255 * 129)
            // >> 8 = 189 = 0xBD.
            EXPECT_EQ(sl::BlendPixel(0x9A7B3C1D, 0x80FFFFFF, 128), 0x4DBD9E8Eu);
        }
        TestPicture opaque(4, 1);
        CGlyphRasterizer::BlendSolidSpan(0, 0, opaque.buffer, 4, 0xFF102030);
        EXPECT_EQ(opaque.At(3, 0), 0x00102030u);
        // A count of zero or below must write nothing; the white used here would show over the
        // colour drawn before.
        CGlyphRasterizer::BlendSolidSpan(0, 0, opaque.buffer, 0, 0xFFFFFFFF);
        CGlyphRasterizer::BlendSolidSpan(0, 0, opaque.buffer, -5, 0xFFFFFFFF);
        EXPECT_EQ(opaque.At(0, 0), 0x00102030u);
    }
}
