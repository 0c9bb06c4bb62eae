// CLayoutItem: one piece of a styled-text entry's layout (a run of text, a
// vector drawing, or the clip mask of an entry). It is a CGlyphRasterizer
// that knows its run style, its text, its karaoke timing and its metrics,
// and turns itself into a coverage overlay for a position: outline, point
// transform (scale, shear, three rotations with perspective about an
// origin), spans, border, overlay for the sub-pixel phase.
//
// Units: positions and metrics 1/8 pixel (signed 32-bit); outline points
// 1/64 pixel. The run style's font size and letter spacing are already in
// 1/64 pixel and its border widths and shadow depths in 1/8 pixel (the
// entry layout scales them when it makes the run). Karaoke times are
// milliseconds from the cue start.
//
// Threading: an item is used by one thread at a time. Whatever touches
// g_sharedTextDC (constructors, BuildOutline of text items, PrepareOverlay)
// takes the shared-context lock itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/raster/glyph_rasterizer.h"
#include "subtitles/style_record.h"

namespace sl {

class CDrawingItem;
class CItemShapeCache;

// Karaoke kinds an item carries (CLayoutItem::karaokeKind).
enum KaraokeKind : int32_t {
    kKaraokeSwitch = 0, // fill switches to the primary colour at the start
    kKaraokeSweep = 1,  // fill sweeps from left to right between start and end
    kKaraokeBorder = 2, // like switch, and the border is shown only from the start
};

// Border widths (1/8 pixel, x + y) must exceed this to count as a border:
// \bord0 gives none, any positive width gives one.
inline constexpr double kBorderThreshold = 1e-6;

// Perspective of the x and y rotations, in path units (1/64 pixel): the eye
// is kViewingDistance in front of the picture plane, as in the usual
// renderers, so scripts written against them tilt by the same amount.
// Depths are raised to kDepthLimit so that a point comes at most 16 times
// closer (the divisor stays at least kViewingDistance / 16 > 0).
inline constexpr double kViewingDistance = 20000.0;
inline constexpr double kDepthLimit = -kViewingDistance + kViewingDistance / 16.0;

// Style colour 0x00BBGGRR to 0x00RRGGBB (bytes 0 and 2 exchanged, byte 3
// cleared).
constexpr uint32_t SwapRedBlue(uint32_t color)
{
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// round(v) of the layout: trunc(v + 0.5) toward zero (-2.7 gives -2, 2.5
// gives 3), saturated to the int32 range; NaN gives 0.
int32_t RoundLayout(double v);
// trunc(v) toward zero, saturated to the int32 range; NaN gives 0.
int32_t TruncLayout(double v);
// (trunc(v) + 4) >> 3: a scaled length in 1/64 pixel to 1/8 pixel, rounded,
// saturated to the int32 range; non-finite gives 0.
int32_t EighthsFrom64ths(double scaled64ths);

class CLayoutItem : public CGlyphRasterizer {
public:
    // Copies style and text; an empty text is both whitespace and a line
    // break. Measures ascent and descent from the style's font (scaled by
    // the style's scale y); width stays 0. Throws std::bad_alloc.
    CLayoutItem(const StyleRecord& style, std::wstring text, int32_t karaokeKind, int32_t karaokeStart,
                int32_t karaokeEnd);
    ~CLayoutItem() override;

    // Fills the rasterizer's path with the item's outline (1/64 pixel,
    // relative to the item's top-left). False when there is none.
    virtual bool BuildOutline() = 0;
    // A copy for a line (owned by the caller). Buffers are never shared; the
    // copy rebuilds its overlay when first prepared. Throws
    // CHResultError(E_OUTOFMEMORY) or std::bad_alloc when memory runs out.
    virtual std::unique_ptr<CLayoutItem> Duplicate() const = 0;
    // Appends other to this item when both can be drawn as one run. Only
    // text items merge.
    virtual bool TryMerge(const CLayoutItem& other);

    // Makes the overlay fit for drawing the item at (x, y) with the
    // rotation origin (originX, originY), all 1/8 pixel in the target:
    // builds outline, transform, spans and border shape when the overlay is
    // not valid, and the overlay whenever the sub-pixel phase changed or no
    // overlay exists. Prepares the opaque box (border style 1) the same way.
    // False when the item has nothing to draw. visible (target pixels,
    // optional): only the part of the outline that can reach these pixels
    // is rasterised, and the spans are built again when the item has moved
    // so far that they no longer cover it.
    bool PrepareOverlay(int32_t x, int32_t y, int32_t originX, int32_t originY, const RECT* visible = nullptr);

    // How far (1/8 pixel) the border and blur carry the outline's coverage
    // beyond the outline, with a pixel and a sub-pixel phase for rounding.
    int64_t OutlineReach() const;

    // The box drawn for border style 1: a rectangle around the item grown
    // by the border widths, in the border colour. Made once; true when it
    // exists.
    bool CreateOpaqueBox();

    // Scales, shears, rotates and projects the path points about the origin
    // (path units, relative to the item's top-left).
    void TransformPoints(int32_t originX, int32_t originY);

    // Marks the overlay as to be rebuilt from the outline.
    void InvalidateOverlay();

    // For a copy that keeps the spans of the item it replaces in a layout
    // rebuilt for the next frame: a rotated item's spans depend on where the
    // rotation origin lies relative to the item, so its next preparation
    // keeps them only when that offset is the one they were built with, and
    // rebuilds them otherwise.
    void KeepSpansOfPreviousFrame();

    // Whether the overlays this item built serve an item of style next too:
    // the same blur (what BuildOverlay applies besides the spans and the
    // sub-pixel phase).
    bool OverlaysServe(const StyleRecord& next) const;

    // Makes this item, which drew the previous frame, the item of the next
    // frame in place of an item of the same shape (see
    // KeepSpansOfPreviousFrame): it takes next's style and karaoke timing,
    // keeps its spans and, as OverlaysServe allows, its overlays; the
    // opaque box is made again from the new style.
    void TakeFrameOf(const CLayoutItem& next);

    // Outlines turned into spans by PrepareOverlay in this process (every
    // item), for tests and benchmarks of shape reuse.
    static uint64_t ShapesBuilt();

    static constexpr int32_t kNoPosition = 0x7FFFFFFF;

    bool overlayValid = false;      // spans (and border shape) exist for the current outline
    int32_t lastX = kNoPosition;    // position of the last PrepareOverlay, 1/8 pixel
    int32_t lastY = kNoPosition;
    std::wstring text;              // the run's text or the drawing's commands
    bool whitespace = false;        // a blank: the one-blank text or the empty text
    bool lineBreak = false;         // ends a line: the empty text
    StyleRecord style;              // the run style
    std::unique_ptr<CDrawingItem> opaqueBox; // border style 1, made on first preparation
    int32_t karaokeKind = kKaraokeSwitch;
    int32_t karaokeStart = 0;       // ms from the cue start
    int32_t karaokeEnd = 0;
    int32_t width = 0;              // 1/8 pixel
    int32_t ascent = 0;
    int32_t descent = 0;
    // Where the item takes shapes built before from the same outline and
    // keeps its own (not owned; it outlives the item). Null: every shape is
    // built. Copies share it.
    CItemShapeCache* shapeCache = nullptr;

protected:
    // For Duplicate: every field and the rasterizer's spans (no overlay, no
    // box). Throws std::bad_alloc.
    CLayoutItem(const CLayoutItem& other);
    // For items that do their own measuring (drawings): no font is made.
    struct NoFontMetrics {};
    CLayoutItem(const StyleRecord& style, std::wstring text, int32_t karaokeKind, int32_t karaokeStart,
                int32_t karaokeEnd, NoFontMetrics);
    // ascent, descent = the font's (1/8 pixel) times scale y / 100, truncated.
    void SetFontMetrics(int32_t fontAscent, int32_t fontDescent);

private:
    // The spans of the current path, cut to window (see BuildSpans), and
    // their border shape: from the shape cache when it holds them, else
    // built (and offered to it). False when there are none.
    bool BuildShape(const RECT* window);
    bool BuildShapeUncached(const RECT* window);

    bool m_hasPhase = false; // an overlay was built for (lastX & 7, lastY & 7)
    // Rotation origin minus position (1/8 pixel) when the spans were built.
    int64_t m_spanOriginDX = 0;
    int64_t m_spanOriginDY = 0;
    bool m_confirmSpanOrigin = false; // see KeepSpansOfPreviousFrame
};

} // namespace sl
