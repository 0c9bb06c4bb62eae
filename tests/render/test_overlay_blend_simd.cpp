// The SSE2 blend kernels against the plain ones: random overlays, masks,
// colour lists and clips, every width from 1, junk-filled destinations
// compared whole (bytes past the painted width included), buffers ending at
// an inaccessible page so that any overread faults.
#include <windows.h>

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_blend.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_guarded_bytes.h"
#include "tests/support/test_seed.h"

using sl::GlyphColorList;
using sl::OverlayBlendArgs;
using sl::OverlayBlendKernels;
using sltest::CGuardedBytes;

namespace {

// A quarter of the colours come out opaque, a quarter with alpha 0 and the rest with whatever
// alpha the generator gave. Pure chance would give each end of the alpha range only once in 256
// draws.
uint32_t RandomColor(std::mt19937& rng)
{
    uint32_t c = rng();
    switch (rng() % 4) {
    case 0:
        return c | 0xFF000000u;
    case 1:
        return c & 0x00FFFFFFu;
    default:
        return c;
    }
}

// The three flags go to Select as they stand. With paint false it picks a border kernel, with
// paint true a plane kernel.
struct KernelCase {
    const char* name;
    bool masked, twoColors, paint;
};

// The eight rows are all the combinations of the three flags, so each kernel Select can return for
// them is run.
const KernelCase kKernelCases[] = {
    {"plane", false, false, true},
    {"border", false, false, false},
    {"plane switched", false, true, true},
    {"border switched", false, true, false},
    {"plane masked", true, false, true},
    {"border masked", true, false, false},
    {"plane masked switched", true, true, true},
    {"border masked switched", true, true, false},
};

} // namespace

// Both kernels get the same arguments and equal copies of the target, so a difference can come
// only from the kernels themselves.
TEST(OverlayBlendSimd, EveryKernelGivesThePlainBytes)
{
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2 on this processor";
    const unsigned seed = sltest::TestSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const OverlayBlendKernels& plain = sl::PlainOverlayBlendKernels();
    const OverlayBlendKernels& sse2 = sl::Sse2OverlayBlendKernels();
    for (const KernelCase& kc : kKernelCases) {
        SCOPED_TRACE(kc.name);
        for (int width = 1; width <= 72; ++width) {
            for (int round = 0; round < 4; ++round) {
                const int height = 1 + rng() % 4;
                const int overlayStride = width + rng() % 5;   // pixels
                // The pitch is in bytes and stays a multiple of 4: width 5 gives 20 to 32, that is
                // 0 to 3 pixels of padding.
                const int targetPitch = 4 * (width + rng() % 3) + 4 * (rng() % 2); // bytes
                const int maskStride = width + rng() % 7;
                // Plane kernels take their coverage from either plane of the overlay; border
                // kernels always read the widened one.
                const bool widenedPlane = kc.paint && (rng() % 2);
                // Coverage within 0..64 mostly, any byte sometimes.
                const int coverageLimit = (rng() % 4 == 0) ? 256 : 65;
                // The last row is counted without its padding, so the buffer ends right at the
                // last pixel. Width 3, stride 5 and height 2 need 5 * 1 * 2 + 3 * 2 = 16 bytes,
                // not 20.
                const size_t overlayBytes = size_t(overlayStride) * (height - 1) * 2 + size_t(width) * 2;
                const size_t maskBytes = size_t(maskStride) * (height - 1) + width;
                const size_t targetBytes = size_t(targetPitch) * (height - 1) + size_t(width) * 4;
                CGuardedBytes overlay(overlayBytes), mask(maskBytes), first(targetBytes), second(targetBytes);
                ASSERT_TRUE(overlay.Bytes() && mask.Bytes() && first.Bytes() && second.Bytes());
                for (size_t i = 0; i < overlayBytes; ++i)
                    overlay.Bytes()[i] = uint8_t(rng() % coverageLimit);
                for (size_t i = 0; i < maskBytes; ++i)
                    mask.Bytes()[i] = uint8_t(rng() % coverageLimit);
                for (size_t i = 0; i < targetBytes; ++i)
                    first.Bytes()[i] = uint8_t(rng());
                // Both targets start from the same junk, so bytes that neither kernel should touch
                // compare equal unless one of them writes there.
                std::memcpy(second.Bytes(), first.Bytes(), targetBytes);
                // The last round: full coverage and masks with few holes, in
                // opaque colours, where whole vectors have alpha 255.
                const bool opaqueRound = round == 3;
                if (opaqueRound) {
                    // Even bytes are the fill plane, odd bytes the widened one. Border cases keep
                    // the fill at 0 so that the border has full coverage.
                    for (size_t i = 0; i < overlayBytes; ++i)
                        overlay.Bytes()[i] = (i % 2 == 0 && !kc.paint) ? 0 : 64;
                    std::memset(mask.Bytes(), 64, maskBytes);
                    // One hole per 16 overlay bytes: a 72 pixel row has 144 bytes and gets 9,
                    // while an overlay below 16 bytes gets none. Positions may repeat.
                    for (size_t hole = 0; hole < overlayBytes / 16; ++hole) {
                        overlay.Bytes()[rng() % overlayBytes] = uint8_t(rng() % 65);
                        mask.Bytes()[rng() % maskBytes] = uint8_t(rng() % 65);
                    }
                }

                const int firstColumn = rng() % 6;
                // The switch column runs from 3 before the first painted column to 2 past the
                // last, so the colour may change before, inside or after the row. Braces evaluate
                // their values left to right, which fixes the order of the random draws.
                GlyphColorList colors = {RandomColor(rng), kc.twoColors ? int32_t(rng() % 3) : sl::kSingleColorMarker,
                                         RandomColor(rng), firstColumn + int(rng() % (width + 6)) - 3};
                // Both colours are made opaque, since pixels on either side of the switch must
                // reach alpha 255.
                if (opaqueRound) {
                    colors.colorA |= 0xFF000000u;
                    colors.colorB |= 0xFF000000u;
                }
                OverlayBlendArgs args = {};
                args.width = width;
                args.height = height;
                args.maskStride = maskStride;
                args.overlayStride = overlayStride;
                args.targetPitch = targetPitch;
                // Copied only after the opaque round has changed the list, so that this colour and
                // the list's first one agree.
                args.colorA = colors.colorA;
                args.firstColumn = firstColumn;
                args.firstRow = rng() % 3;
                args.colors = &colors;
                args.fill = overlay.Bytes();
                // The planes are interleaved, so starting one byte later selects the widened plane
                // with the same stride.
                args.coverage = overlay.Bytes() + ((kc.paint && !widenedPlane) ? 0 : 1);
                args.mask = kc.masked ? mask.Bytes() : nullptr;

                args.target = first.Bytes();
                plain.Select(kc.masked, kc.twoColors, kc.paint)(args);
                // Only the target changes between the two calls.
                args.target = second.Bytes();
                sse2.Select(kc.masked, kc.twoColors, kc.paint)(args);
                ASSERT_EQ(0, std::memcmp(first.Bytes(), second.Bytes(), targetBytes))
                    << "width " << width << " height " << height << " switch " << colors.switchColumn
                    << " first column " << firstColumn;
            }
        }
    }
}

// An SSE2 register holds four pixels, so counts 1 to 40 cover every remainder after whole vectors,
// including runs shorter than one vector.
TEST(OverlayBlendSimd, SolidRunsGiveThePlainBytes)
{
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2 on this processor";
    const unsigned seed = sltest::TestSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int count = 1; count <= 40; ++count) {
        for (int round = 0; round < 4; ++round) {
            CGuardedBytes first(size_t(count) * 4), second(size_t(count) * 4);
            for (int i = 0; i < count * 4; ++i)
                first.Bytes()[i] = uint8_t(rng());
            std::memcpy(second.Bytes(), first.Bytes(), size_t(count) * 4);
            uint32_t color = RandomColor(rng);
            sl::BlendSolidRun(first.Bytes(), count, color);
            sl::BlendSolidRunSse2(second.Bytes(), count, color);
            ASSERT_EQ(0, std::memcmp(first.Bytes(), second.Bytes(), size_t(count) * 4)) << "count " << count;
        }
    }
}

TEST(OverlayBlendSimd, BlendOverlayGivesTheSameTargetWithAndWithoutSse2)
{
    // Real overlays (random polygons, borders, blur) blended through
    // BlendOverlay with random positions, clips, masks and colour lists,
    // with g_simdFlags 0 and SSE2.
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2 on this processor";
    const unsigned seed = sltest::TestSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const int W = 61, H = 37;
    for (int round = 0; round < 60; ++round) {
        sl::CGlyphRasterizer r;
        std::vector<sltest::PolyShape> shape;
        for (int n = 0; n < 3; ++n) {
            sltest::PolyShape poly;
            // Vertices are in 1/64 pixel, so a shape spans at most about 37 by 25 pixels.
            for (int k = 0; k < 5; ++k)
                poly.push_back({LONG(rng() % 2400), LONG(rng() % 1600)});
            shape.push_back(poly);
        }
        sltest::SetPolygons(r, shape);
        ASSERT_TRUE(r.BuildSpans());
        if (rng() % 2) {
            ASSERT_TRUE(r.WidenSpans(rng() % 30, rng() % 30));
        }
        const int32_t x = int32_t(rng() % 400) - 100, y = int32_t(rng() % 300) - 100;
        ASSERT_TRUE(r.BuildOverlay(x, y, rng() % 2, (rng() % 3) * 0.6));
        // The clip may reach past the 61 x 37 picture on any side, and it is empty or inverted
        // when, say, left is 14 and right is 0.
        RECT clip = {LONG(rng() % 20) - 5, LONG(rng() % 20) - 5, LONG(rng() % 70), LONG(rng() % 45)};
        GlyphColorList colors = {RandomColor(rng), (rng() % 2) ? sl::kSingleColorMarker : 7, RandomColor(rng),
                                 int32_t(rng() % 40) - 5};
        std::vector<uint8_t> mask(W * H);
        for (uint8_t& m : mask)
            m = uint8_t(rng() % 65);
        // A border is always drawn from the widened plane, a fill from either. The initialisers
        // run in order, so paint is already set when widened reads it.
        const bool useMask = rng() % 2, paint = rng() % 2, widened = !paint || (rng() % 2);
        std::vector<uint32_t> results[2];
        RECT painted[2];
        int i = 0;
        for (uint8_t flags : {uint8_t(0), sl::kSimdSse2}) {
            sltest::CSimdFlagsScope scope(flags);
            sltest::TestPicture picture(W, H, 0);
            // Seeded by the round instead of drawing from rng, so both passes start from the same
            // junk picture.
            std::mt19937 junk(round);
            for (uint32_t& p : picture.pixels)
                p = junk();
            painted[i] = r.BlendOverlay(picture.buffer, x, y, &colors, paint, widened, clip,
                                        useMask ? mask.data() : nullptr);
            // The index moves on only here, after painted[i] has been stored for the same pass.
            results[i++] = picture.pixels;
        }
        // The reported rectangles must agree as well as the pixels. The whole picture is compared,
        // so a stray write outside the clip by one pass shows up too.
        ASSERT_TRUE(EqualRect(&painted[0], &painted[1]));
        ASSERT_EQ(results[0], results[1]) << "round " << round;
    }
}
