// CFragmentRasterizer: the scan converter of the definition-language
// renderer. A laid-out fragment holds three (glyph fill, separate border
// shape, shadow); each turns a CGlyphShape into sorted spans at 8 x 8
// sub-samples per pixel (non-zero winding), may widen them by a disc,
// accumulates three coverage planes per pixel, blurs a plane and blends a
// plane in one colour into a 32-bit picture.
//
// Calling order: BuildSpans, WidenSpans (borders only), BuildCells, any
// SmoothPlane, then BlendCells as often as wanted.
//
// Units: outline coordinates 1/64 pixel; spans and origins 1/8 pixel
// (sub-columns, sub-rows); coverage 0..64 per pixel.
//
// Every size derived from a file (shape bounds, border radius, blur strength)
// is capped before it turns into memory or work: hostile values give an empty
// or clipped result, never an overflowing buffer or a hang.
//
// No lock of its own: an object is used by one thread at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "pictures/picture_buffer.h"
#include "render/definition/aligned_span_array.h"
#include "render/definition/glyph_shape.h"

namespace sl {

class CFragmentRasterizer {
public:
    // Largest side of the span area in pixels: twice the largest target side
    // (16384, the Direct3D 9 texture limit), so a fragment reaching past a
    // frame on both sides is still drawn whole while its size stays bounded.
    static constexpr int32_t kMaxSpanSidePixels = 32768;
    // Edge records start at the shape's estimate (EstimateEdgeRecords), held
    // to [kMinEdgeRecords, kInitialEdgeRecords], and double up to the cap (8
    // bytes each, 128 MiB at the cap). A glyph needs a few thousand; a block
    // of kInitialEdgeRecords for every fragment was most of a small frame's
    // cost (a fresh half megabyte is fresh pages each time).
    static constexpr int32_t kMinEdgeRecords = 256;
    static constexpr int32_t kInitialEdgeRecords = 65536;
    static constexpr int32_t kMaxEdgeRecords = int32_t(1) << 24;
    // Coverage cells of one fragment, 4 bytes per pixel: an 8192 x 8192 block.
    // A 32-bit host cannot spare more for one fragment.
    static constexpr int64_t kMaxCellBytes = int64_t(256) << 20;
    // Widening costs one whole-shape merge per sub-row of the radius; a border
    // this wide already covers any sensible frame.
    static constexpr int32_t kMaxWidenRadiusPixels = 256;
    // Each smoothing pass sweeps the whole plane twice; after this many the
    // kernel is far wider than the cell margin and further passes change
    // nothing worth their cost.
    static constexpr int32_t kMaxSmoothPasses = 64;
    // SmoothPlane strengths at or below this do nothing: half a pass rounds to
    // none.
    static constexpr float kSmoothThreshold = 0.5f;

    CFragmentRasterizer() = default;
    virtual ~CFragmentRasterizer();
    CFragmentRasterizer(const CFragmentRasterizer&) = delete;
    CFragmentRasterizer& operator=(const CFragmentRasterizer&) = delete;

    // Scan-converts shape within bounds (1/64 pixel) into the fill spans,
    // emptying the fill and widened spans first. The shape is moved in place
    // by the span origin (-8 x origin): callers rasterize a shape once, or pass
    // a copy. limit (optional, 1/64 pixel) is intersected with bounds first:
    // callers pass the clip rectangle grown by the border, blur and shadow
    // reach, so nothing that can never be seen takes memory.
    // False for an empty shape or rectangle, for a span area wider or higher
    // than kMaxSpanSidePixels, for more than kMaxEdgeRecords crossings and when
    // memory runs out (spans, sizes and origins are then 0). An inverted area
    // gives true with no spans.
    bool BuildSpans(CGlyphShape& shape, const RECT& bounds, const RECT* limit = nullptr);

    // Fills the widened spans: the fill spans merged with themselves moved by
    // dy in -R..R sub-rows and extended by round(sqrt(R^2 - dy^2)) sub-columns,
    // R = radius >> 3 (radius in 1/64 pixel; negative counts as 0, larger than
    // kMaxWidenRadiusPixels is cut). False when memory runs out (the widened
    // spans are then empty).
    bool WidenSpans(int32_t radius);

    // Takes over source's fill and widened spans (source keeps none), its
    // span area and its widen radius: a shadow reuses the spans of the shape
    // that casts it. Cells are not taken; BuildCells makes this one's.
    void TakeSpans(CFragmentRasterizer& source);

    // Builds the coverage cells for the fragment at (x, y) in 1/64 pixel:
    // byte 0 fill, byte 1 widened, byte 2 the ring min(byte 1, 64 - byte 0).
    // An empty span area gives 0 x 0 cells and true. False (0 x 0 cells) when
    // the cells would exceed kMaxCellBytes or memory runs out.
    bool BuildCells(int32_t x, int32_t y);

    // Blurs plane (0..2) of the cells with ceil(strength) passes of the 1-2-1
    // filter along rows, then columns (at most kMaxSmoothPasses). Nothing for
    // strength <= kSmoothThreshold, NaN, another plane or no cells.
    void SmoothPlane(float strength, int32_t plane);

    // Blends plane (0..2) in colour 0xOORRGGBB (OO the opacity) into a 32-bit
    // target of the picture convention, the fragment at (x, y) in 1/64 pixel,
    // only inside clip (target pixels, cut to the target). Returns the painted
    // rectangle in target pixels, empty when nothing was painted (no cells,
    // opacity 0, another plane, an unusable target or nothing inside clip).
    RECT BlendCells(const PictureBuffer& target, int32_t x, int32_t y, uint32_t color, int32_t plane,
                    const RECT& clip) const;

    // Read access for the fragment code and tests.
    int32_t Width() const { return m_width; }   // sub-columns
    int32_t Height() const { return m_height; } // sub-rows
    int32_t SpanOriginX() const { return m_spanOriginX; } // 1/8 pixel
    int32_t SpanOriginY() const { return m_spanOriginY; }
    int32_t BlendOriginX() const { return m_blendOriginX; }
    int32_t BlendOriginY() const { return m_blendOriginY; }
    int32_t WidenRadius() const { return m_widenRadius; } // 1/8 pixel
    const CAlignedSpanArray& FillSpans() const { return m_fillSpans; }
    const CAlignedSpanArray& WidenedSpans() const { return m_widenedSpans; }
    int32_t CellWidth() const { return m_cellWidth; }
    int32_t CellHeight() const { return m_cellHeight; }
    // Cells, 4 bytes per pixel, rows of CellWidth() pixels; null when 0 x 0.
    const uint8_t* Cells() const { return m_cells.empty() ? nullptr : m_cells.data(); }

private:
    struct EdgeRecord {
        int32_t next;     // index of the next record of the sub-row, 0 = none
        int32_t crossing; // column * 2, plus 1 for an edge running downwards
    };

    // The crossing records a walk of shape is expected to need: an edge
    // crosses one sub-row per 8 units of height, plus one, and the pieces of
    // a curve rise and fall no more than its control polygon. Held to
    // [kMinEdgeRecords, kInitialEdgeRecords]; a short estimate only costs a
    // doubling.
    static int32_t EstimateEdgeRecords(const CGlyphShape& shape);
    void ResetSpanArea();
    bool WalkShape(const CGlyphShape& shape, int64_t dx, int64_t dy);
    bool AddEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    bool AddEdgeRows(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    bool CloseFigure();
    bool FlattenBezier(const int64_t (&p)[8], int depth);
    bool CollectSpans();
    bool MergeOffsetSpans(int32_t w, int32_t dy);
    void AccumulateSpans(const CAlignedSpanArray& spans, int32_t offsetX, int32_t offsetY, int32_t byteIndex);

    bool m_figureOpen = false;
    int64_t m_figureStartX = 0, m_figureStartY = 0;
    int64_t m_currentX = 0, m_currentY = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    CAlignedSpanArray m_fillSpans;
    CAlignedSpanArray m_widenedSpans;
    CAlignedSpanArray m_scratchSpans;
    int32_t m_widenRadius = 0;
    std::vector<EdgeRecord> m_edges; // size = capacity; record 0 unused
    int32_t m_edgeCount = 0;
    std::vector<int32_t> m_rowHeads;
    std::vector<uint8_t> m_cells;
    int32_t m_cellWidth = 0;
    int32_t m_cellHeight = 0;
    int32_t m_spanOriginX = 0, m_spanOriginY = 0;
    int32_t m_blendOriginX = 0, m_blendOriginY = 0;
};

} // namespace sl
