// Span coverage into one plane of a glyph overlay, and the row kernels that
// do the adding: the plain reference and its SSE2 twin, which give the same
// bytes.
//
// A span [x1, x2) of one sub-scanline (1/8 pixel) adds to each pixel p of its
// pixel row its overlap with the pixel's 8 columns,
//   clamp(x2 - 8p, 0, 8) - clamp(x1 - 8p, 0, 8),
// so a pixel row's 8 sub-scanlines give 0..64 per pixel. Bytes add modulo 256,
// as a byte add does: overlapping spans are not clamped.
//
// The spans of one pixel row are gathered as differences in a row of 16-bit
// counters (4 adds per span) and added to the overlay in one pass over the
// columns they touch: the cost goes with spans plus touched columns, not with
// the covered area times 8. 16-bit sums wrap modulo 2^16, a multiple of 256,
// so the low byte is the byte sum however many spans overlap.
#pragma once

#include <cstdint>
#include <vector>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_row_extents.h"

namespace sl {

// One plane of an overlay: 2 bytes per pixel, rows of width pixels.
struct CoverageTarget {
    uint8_t* pixels; // the overlay's first byte
    int32_t width;   // pixels per row, > 0
    int32_t height;  // rows, > 0
    int32_t plane;   // 0 fill byte, 1 widened byte
    // When set: extents[0, height) receive, per row, columns that hold every
    // pixel the call adds to ({0, 0} for rows it adds nothing to), so that
    // on a zeroed plane they hold every nonzero byte.
    OverlayRowExtent* extents = nullptr;
};

// The largest overlay side, in pixels, AddSpanCoverage takes: more than any
// overlay within CGlyphRasterizer::kMaxOverlayBytes (2 bytes per pixel).
constexpr int32_t kMaxCoverageSide = int32_t(1) << 27;
static_assert(CGlyphRasterizer::kMaxOverlayBytes / 2 <= kMaxCoverageSide);

// Adds the coverage of spans to target's plane. Span keys are offset by sx
// (1/8 pixel) and sy (sub-scanlines) before use; the parts of spans left of
// column 0 or right of the last column are cut, spans of sub-scanlines
// outside the overlay's rows are skipped. Spans may come in any order (sorted
// by row is the fast case). False when memory for the counter row runs out
// or a side exceeds kMaxCoverageSide; target is then unchanged.
bool AddSpanCoverage(const std::vector<Span>& spans, int32_t sx, int32_t sy, const CoverageTarget& target);

// Adds the running sum of counters[0, count) to the plane byte of count
// overlay pixels and zeroes those counters. pixels points at the plane byte
// of the first pixel; pixels are 2 bytes apart and only the plane byte of
// each is written. count > 0; no alignment.
using CoverageRowKernel = void (*)(uint16_t* counters, uint8_t* pixels, int32_t count);

void AddCoverageRow(uint16_t* counters, uint8_t* pixels, int32_t count);
// The SSE2 twins, one per plane: the plane byte decides which byte of each
// 16-byte pixel load takes the sums (pixels points at the plane byte, as for
// the plain kernel; the plane-1 kernel reads and rewrites, unchanged, the
// fill byte before it, which lies inside the same row).
void AddCoverageRowPlane0Sse2(uint16_t* counters, uint8_t* pixels, int32_t count);
void AddCoverageRowPlane1Sse2(uint16_t* counters, uint8_t* pixels, int32_t count);

// Asks the cache for the plane bytes of count pixels from pixels on (2 bytes
// apart), as PREFETCHT0 does; nothing else. Requires SSE2 (g_simdFlags).
void PrefetchCoverageRowSse2(const uint8_t* pixels, int32_t count);

// The kernel for plane (0 or 1) under the current g_simdFlags.
CoverageRowKernel CurrentCoverageRowKernel(int32_t plane);

} // namespace sl
