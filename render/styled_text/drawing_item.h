// CDrawingItem: a vector drawing in the public ASS drawing commands
//   m x y ...  move (closes the figure before it)
//   n x y ...  move without closing the figure
//   l x y ...  lines
//   b x y ...  cubic Bezier curves (groups of three points)
//   s x y ...  cubic B-spline (at least three points), p: extend it,
//   c          close the B-spline
// with decimal integer coordinates in drawing units, scaled to path units
// (1/64 pixel) by the drawing scale. The coordinates are relative to the
// item's position; the item's width, ascent and descent come from the
// bounding box and the baseline offset.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/styled_text/text_item_base.h"

namespace sl {

class CDrawingItem : public CLayoutItem {
public:
    // Drawing coordinates read from files are cut to this many drawing
    // units either way; with any sane drawing scale the points then stay
    // far inside the rasterizer's reach and the int32 range.
    static constexpr int32_t kMaxCoordinate = 1 << 20;
    // Points one drawing may hold (8 bytes plus a type byte each): far above
    // any hand-drawn or converted vector sign, and it keeps a hostile file
    // from taking memory without bound.
    static constexpr size_t kMaxPoints = size_t(1) << 20;

    // Parses the commands at once. scaleX, scaleY: drawing units to pixels
    // (the layout scale divided by 2^(level - 1)); non-finite scales count
    // as 0. Throws std::bad_alloc.
    CDrawingItem(const StyleRecord& style, std::wstring commands, int32_t karaokeKind, int32_t karaokeStart,
                 int32_t karaokeEnd, int32_t baselineOffset, double scaleX, double scaleY);
    ~CDrawingItem() override;

    // Copies the parsed points into the path; false when there are none.
    bool BuildOutline() override;
    // Throws CHResultError(E_OUTOFMEMORY) when memory runs out.
    std::unique_ptr<CLayoutItem> Duplicate() const override;

    // Parses text into the point arrays and sets the metrics; runs once
    // (nothing happens when points exist). False, with both arrays empty,
    // for a drawing without a move or with points before the first move.
    bool ParseDrawing();

    double drawingScaleX = 1.0;
    double drawingScaleY = 1.0;
    int32_t baselineOffset = 0;        // drawing units
    std::vector<uint8_t> pointTypes;   // kPath* types, 0xFE for "n"
    std::vector<POINT> points;         // path units after parsing

protected:
    // Without font metrics (clip masks and opaque boxes are never measured
    // in a line).
    CDrawingItem(const StyleRecord& style, std::wstring commands, int32_t karaokeKind, int32_t karaokeStart,
                 int32_t karaokeEnd, int32_t baselineOffset, double scaleX, double scaleY, NoFontMetrics);

    // For Duplicate: every field, the parsed arrays and the spans.
    CDrawingItem(const CDrawingItem& other);

private:
    friend class CLayoutItem; // builds opaque boxes without font metrics
};

// Point type of "n": a point that closes nothing and adds no edge itself.
constexpr uint8_t kPathMoveNoClose = 0xFE;

} // namespace sl
