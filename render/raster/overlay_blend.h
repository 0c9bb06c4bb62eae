// The blend kernels of glyph overlays into 32-bit pictures: the plain
// references and their SSE2 twins, which give the same bytes.
//
// Blend of one pixel with coverage c (0..64), colour opacity o (colour >> 24)
// and, with a mask, mask value m (0..64):
//   a = ((c * o) >> 6) & 0xFF, or with a mask a = ((c * m * o) >> 12) & 0xFF;
//   blue, green, red: d = (d * (256 - a) + colour * (a + 1)) >> 8;
//   transparency:     T = (T * (256 - a)) >> 8.
// a = 0 leaves the pixel; a = 255 writes the colour with transparency 0. This
// keeps the picture convention: premultiplied colour, inverted alpha byte.
// Every intermediate fits 16 bits (d * (256 - a) + colour * (a + 1) is at most
// 255 * 257), which the SSE2 kernels rely on.
#pragma once

#include <cstdint>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_row_extents.h"

namespace sl {

// What BlendOverlay hands to a kernel. Preconditions: width > 0, height > 0;
// every row of overlay, target and mask holds width pixels from the given
// pointers; no alignment (rows are not 16-byte aligned).
struct OverlayBlendArgs {
    int32_t width;                // pixels to paint per row
    int32_t height;               // rows to paint
    int32_t maskStride;           // bytes between mask rows (the target's width)
    int32_t overlayStride;        // overlay width in pixels (2 bytes each)
    int32_t targetPitch;          // bytes between target rows
    uint32_t colorA;              // colour of a one-colour list
    int32_t firstColumn;          // overlay column of the first painted pixel
    int32_t firstRow;             // overlay row of the first painted pixel
    const GlyphColorList* colors; // the colour list (switch column, colour B)
    const uint8_t* coverage;      // selected plane byte of the first painted overlay pixel
    const uint8_t* fill;          // fill byte (byte 0) of that overlay pixel
    uint8_t* target;              // first painted target pixel
    const uint8_t* mask;          // first mask byte, or null for the unmasked kernels
    // Where the overlay rows have coverage in the plane read as coverage
    // (overlay columns), rows[y] for painted row y; null paints whole rows.
    const OverlayRowExtent* rows = nullptr;
};

// Plane kernels take c from the selected plane (coverage). Border kernels
// take the ring c = max(coverage - fill, 0), with coverage at byte 1.
// Switched kernels take colorA up to and including the colour list's switch
// column and colorB after it; the plain masked kernels follow the list.
using OverlayBlendKernel = void (*)(const OverlayBlendArgs& args);

void BlendPlane(const OverlayBlendArgs& args);
void BlendBorder(const OverlayBlendArgs& args);
void BlendPlaneSwitched(const OverlayBlendArgs& args);
void BlendBorderSwitched(const OverlayBlendArgs& args);
void BlendPlaneMasked(const OverlayBlendArgs& args);
void BlendBorderMasked(const OverlayBlendArgs& args);

void BlendPlaneSse2(const OverlayBlendArgs& args);
void BlendBorderSse2(const OverlayBlendArgs& args);
void BlendPlaneSwitchedSse2(const OverlayBlendArgs& args);
void BlendBorderSwitchedSse2(const OverlayBlendArgs& args);
void BlendPlaneMaskedSse2(const OverlayBlendArgs& args);
void BlendBorderMaskedSse2(const OverlayBlendArgs& args);
void BlendPlaneMaskedSwitchedSse2(const OverlayBlendArgs& args);
void BlendBorderMaskedSwitchedSse2(const OverlayBlendArgs& args);

// count > 0 pixels of 32-bit target row pixels at full coverage: a = colour >> 24.
using SolidSpanKernel = void (*)(uint8_t* pixels, int32_t count, uint32_t color);
void BlendSolidRun(uint8_t* pixels, int32_t count, uint32_t color);
void BlendSolidRunSse2(uint8_t* pixels, int32_t count, uint32_t color);

// The kernel for each row of the selection table.
struct OverlayBlendKernels {
    OverlayBlendKernel plane;
    OverlayBlendKernel border;
    OverlayBlendKernel planeSwitched;
    OverlayBlendKernel borderSwitched;
    OverlayBlendKernel planeMasked;
    OverlayBlendKernel borderMasked;
    OverlayBlendKernel planeMaskedSwitched;
    OverlayBlendKernel borderMaskedSwitched;
    SolidSpanKernel solid;

    OverlayBlendKernel Select(bool masked, bool twoColors, bool paint) const;
};

// The table for the current g_simdFlags: SSE2 when kSimdSse2 is set, else plain.
const OverlayBlendKernels& CurrentOverlayBlendKernels();
const OverlayBlendKernels& PlainOverlayBlendKernels();
const OverlayBlendKernels& Sse2OverlayBlendKernels();

// The reference pixel blend (see the top of this file).
inline uint32_t BlendPixel(uint32_t pixel, uint32_t color, uint32_t a)
{
    const uint32_t keep = 256 - a;
    const uint32_t give = a + 1;
    uint32_t b = ((pixel & 0xFF) * keep + (color & 0xFF) * give) >> 8;
    uint32_t g = (((pixel >> 8) & 0xFF) * keep + ((color >> 8) & 0xFF) * give) >> 8;
    uint32_t r = (((pixel >> 16) & 0xFF) * keep + ((color >> 16) & 0xFF) * give) >> 8;
    uint32_t t = ((pixel >> 24) * keep) >> 8;
    return b | (g << 8) | (r << 16) | (t << 24);
}

inline uint32_t CoverageAlpha(uint32_t c, uint32_t opacity) { return ((c * opacity) >> 6) & 0xFF; }
inline uint32_t MaskedAlpha(uint32_t c, uint32_t m, uint32_t opacity) { return ((c * m * opacity) >> 12) & 0xFF; }

// Columns [0, result) of a painted row take colour A, the rest colour B.
inline int32_t ColumnsOfColorA(const OverlayBlendArgs& args)
{
    int64_t n = static_cast<int64_t>(args.colors->switchColumn) - args.firstColumn + 1;
    return static_cast<int32_t>(n < 0 ? 0 : (n > args.width ? args.width : n));
}

// The columns [begin, end) of painted row y that can change a pixel:
// 0 <= begin, end <= width; begin >= end when none can.
struct PaintedColumns {
    int32_t begin;
    int32_t end;
};

inline PaintedColumns PaintedColumnsOfRow(const OverlayBlendArgs& args, int32_t y)
{
    if (!args.rows)
        return {0, args.width};
    const int64_t begin = static_cast<int64_t>(args.rows[y].first) - args.firstColumn;
    const int64_t end = static_cast<int64_t>(args.rows[y].last) - args.firstColumn;
    return {static_cast<int32_t>(begin < 0 ? 0 : begin), static_cast<int32_t>(end > args.width ? args.width : end)};
}

} // namespace sl
