// The SSE2 plane kernel against the reference pixel blend for every
// destination byte, colour byte and alpha: the kernel's arithmetic (taken
// modulo 2^16) must give the reference bytes everywhere, not only on the
// random values of the twin tests.
#include <windows.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_blend.h"
#include "tests/render/test_glyph_rasterizer_support.h"

namespace {

TEST(OverlayBlendEveryValue, Sse2PlaneKernelGivesTheReferenceForEveryByteAndAlpha)
{
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2 on this processor";
    // Full coverage (64): the kernel's alpha is the colour's opacity, so the
    // opacity walks every alpha. Pixel d holds d in all four bytes.
    constexpr int kPixels = 256;
    std::vector<uint8_t> overlay(2 * kPixels, 0);
    for (int i = 0; i < kPixels; ++i)
        overlay[2 * i] = 64;
    std::vector<uint32_t> source(kPixels), target(kPixels);
    for (int d = 0; d < kPixels; ++d)
        source[d] = 0x01010101u * static_cast<uint32_t>(d);
    const sl::OverlayBlendKernel kernel = sl::Sse2OverlayBlendKernels().plane;
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            // Blue, green and red take three different colour bytes.
            const uint32_t color = (alpha << 24) | (((value * 7) & 0xFF) << 16) | (((value * 3 + 1) & 0xFF) << 8) | value;
            const sl::GlyphColorList colors = {color, sl::kSingleColorMarker, 0, 0};
            sl::OverlayBlendArgs args = {};
            args.width = kPixels;
            args.height = 1;
            args.maskStride = kPixels;
            args.overlayStride = kPixels;
            args.targetPitch = kPixels * 4;
            args.colorA = color;
            args.colors = &colors;
            args.coverage = overlay.data();
            args.fill = overlay.data();
            target = source;
            args.target = reinterpret_cast<uint8_t*>(target.data());
            kernel(args);
            for (int d = 0; d < kPixels; ++d) {
                ASSERT_EQ(sl::BlendPixel(source[d], color, alpha), target[d])
                    << "alpha " << alpha << " colour " << std::hex << color << " destination " << source[d];
            }
        }
    }
}

} // namespace
