// The plain blend kernels (the reference results) and the kernel tables.
#include "render/raster/overlay_blend.h"
#include "render/raster/overlay_blend_run.h"

#include <algorithm>
#include <cstring>

#include "platform/simd_flags.h"

namespace sl {

namespace {

// Each row is painted as at most two runs that meet at columnsA, both clipped to the row's painted
// columns. With width 10, firstColumn 5 and switchColumn 8, columnsA is 8 - 5 + 1 = 4; a row
// painted in [2, 7) then takes colour A in [2, 4) and colour B in [4, 7).
template <bool kBorder, bool kMasked>
void BlendRows(const OverlayBlendArgs& args, bool switched)
{
    const int32_t columnsA = switched ? ColumnsOfColorA(args) : args.width;
    const uint32_t colorB = switched ? args.colors->colorB : 0;
    const uint8_t* coverage = args.coverage;
    const uint8_t* fill = args.fill;
    const uint8_t* mask = args.mask;
    uint8_t* target = args.target;
    for (int32_t y = 0; y < args.height; ++y) {
        const PaintedColumns painted = PaintedColumnsOfRow(args, y);
        // Either run can come out with begin >= end, when the row has no coverage or lies wholly
        // on one side of the switch; BlendRun then does nothing.
        BlendRun<kBorder, kMasked>(coverage, fill, mask, target, painted.begin, std::min(painted.end, columnsA),
                                   args.colorA);
        // Without a switch columnsA equals the width, so this run is skipped and the placeholder
        // colour 0 is not used.
        if (columnsA < args.width)
            BlendRun<kBorder, kMasked>(coverage, fill, mask, target, std::max(painted.begin, columnsA), painted.end,
                                       colorB);
        coverage += 2 * args.overlayStride;
        fill += 2 * args.overlayStride;
        // The mask pointer may be null for unmasked kernels, so it is advanced only when it is
        // read.
        if (kMasked)
            mask += args.maskStride;
        target += args.targetPitch;
    }
}

// Reads through args.colors, so the plain masked kernels need a colour list even for a single
// colour.
bool HasTwoColors(const OverlayBlendArgs& args) { return args.colors->marker != kSingleColorMarker; }

} // namespace

void BlendPlane(const OverlayBlendArgs& args) { BlendRows<false, false>(args, false); }
void BlendBorder(const OverlayBlendArgs& args) { BlendRows<true, false>(args, false); }
void BlendPlaneSwitched(const OverlayBlendArgs& args) { BlendRows<false, false>(args, true); }
void BlendBorderSwitched(const OverlayBlendArgs& args) { BlendRows<true, false>(args, true); }
void BlendPlaneMasked(const OverlayBlendArgs& args) { BlendRows<false, true>(args, HasTwoColors(args)); }
void BlendBorderMasked(const OverlayBlendArgs& args) { BlendRows<true, true>(args, HasTwoColors(args)); }

void BlendSolidRun(uint8_t* pixels, int32_t count, uint32_t color)
{
    // Full coverage is c = 64, and (64 * o) >> 6 is o, so the opacity serves directly as alpha.
    // With a = 128, a channel of 100 under colour 200 becomes (100 * 128 + 200 * 129) >> 8 = 150.
    const uint32_t a = color >> 24;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + 4 * i, 4);
        pixel = BlendPixel(pixel, color, a);
        std::memcpy(pixels + 4 * i, &pixel, 4);
    }
}

OverlayBlendKernel OverlayBlendKernels::Select(bool masked, bool twoColors, bool paint) const
{
    if (!masked) {
        if (!twoColors)
            return paint ? plane : border;
        return paint ? planeSwitched : borderSwitched;
    }
    if (!twoColors)
        return paint ? planeMasked : borderMasked;
    return paint ? planeMaskedSwitched : borderMaskedSwitched;
}

const OverlayBlendKernels& PlainOverlayBlendKernels()
{
    // The plain masked kernels read the colour list themselves and serve both
    // of its forms.
    static const OverlayBlendKernels kernels = {BlendPlane,         BlendBorder,       BlendPlaneSwitched,
                                                BlendBorderSwitched, BlendPlaneMasked, BlendBorderMasked,
                                                BlendPlaneMasked,   BlendBorderMasked, BlendSolidRun};
    return kernels;
}

const OverlayBlendKernels& Sse2OverlayBlendKernels()
{
    // The entries are positional and the first eight share one type, so a swapped pair would still
    // compile; keep them in the member order of OverlayBlendKernels.
    static const OverlayBlendKernels kernels = {
        BlendPlaneSse2,       BlendBorderSse2,       BlendPlaneSwitchedSse2,       BlendBorderSwitchedSse2,
        BlendPlaneMaskedSse2, BlendBorderMaskedSse2, BlendPlaneMaskedSwitchedSse2, BlendBorderMaskedSwitchedSse2,
        BlendSolidRunSse2};
    return kernels;
}

const OverlayBlendKernels& CurrentOverlayBlendKernels()
{
    // The flags are read on each call, so a later change of g_simdFlags affects the next lookup
    // but not a table reference already held.
    return (g_simdFlags & kSimdSse2) ? Sse2OverlayBlendKernels() : PlainOverlayBlendKernels();
}

} // namespace sl
