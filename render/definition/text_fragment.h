// CTextFragment: one positioned character of a definition-language block
// (or, after the layout merges neighbours of one paint style, several), with
// its fill and border shapes, the path its text follows, and the three
// rasterizers that turn it into coverage; CTextLayoutResult: the fragments of
// one laid-out block and the painting of them into a picture.
//
// Units: K units (1/64 pixel) unless stated; kx, ky are K units per
// reference unit of the block.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pictures/picture_buffer.h"
#include "render/definition/fragment_rasterizer.h"
#include "render/definition/glyph_shape.h"
#include "render/definition/kerned_font.h"
#include "subtitles/definition/definition_text_style.h"

namespace sl {

// One cubic segment of a path: the point at t is (a0x + a1x t + a2x t^2 +
// a3x t^3, a0y + ...), K units.
struct PathSegment {
    float ax[4];
    float ay[4];
};

class CTextFragment {
public:
    // Viewing distance of the perspective step (K units: 2000 pixels) and the
    // nearest depth a point may take (half of it towards the viewer), which
    // keeps Z + D at D / 2 or more: no division by zero, no flip, at most
    // twice the size.
    static constexpr double kViewDistance = 2000.0 * 64;
    static constexpr double kMinDepth = -kViewDistance / 2;

    CTextFragment() = default;
    virtual ~CTextFragment() = default;
    CTextFragment(const CTextFragment&) = delete;
    CTextFragment& operator=(const CTextFragment&) = delete;

    // Border width and shadow distance of the style in K units.
    float ScaledBorderWidth() const;
    float ScaledShadowDepth() const;

    // The border shape for the style's border kind: the fill moved outwards,
    // a box around the character's cell on its line, or nothing.
    void BuildBorderShape();
    // The path of the style as uniform cubic B-spline segments; (ox, oy) is
    // the reference rectangle's top-left corner in pixels.
    void BuildPathSpline(int32_t ox, int32_t oy);
    // Scales, maps onto the path and rotates the border and fill shapes about
    // the origin (the style's, or (dx, dy)), and computes the bounds. box is
    // the block box B.
    void ApplyTransform(const RECT& box, int32_t dx, int32_t dy);
    // The point transform of ApplyTransform for one shape, (ox, oy) the origin
    // relative to the fragment.
    void TransformPoints(CGlyphShape& shape, const RECT& box, int32_t ox, int32_t oy);
    // Rasterizes the fill, border and shadow. clip (optional, pixels) bounds
    // the span areas: only what can reach it is rasterized. False when a
    // rasterizer refused its sizes or memory ran out (that part paints
    // nothing).
    bool RasterizeAll(const RECT* clip = nullptr);

    // True when the border is the widened fill (the widened word, width > 0).
    bool HasWidenedBorder() const;
    // The plane of the fill rasterizer that holds the widened border: the
    // ring outside the glyph when the text is not fully opaque, else all of
    // the widened area.
    int32_t WidenedBorderPlane() const;

    uint32_t character = 0; // after Arabic shaping
    DefinitionTextStyle style;
    std::vector<PathSegment> path;
    float kx = 64.0f;
    float ky = 64.0f;
    bool vertical = false;
    // Measured with; owned by the renderer's font cache and valid only while
    // the layout runs (the cache trims at its end): never read afterwards.
    const CKernedFont* font = nullptr;
    int32_t ascent = 0, descent = 0, advance = 0, spacing = 0;
    int32_t lineAscent = 0, lineDescent = 0;
    CGlyphShape fill;
    CGlyphShape border;
    RECT bounds = {};      // relative to the position
    POINT position = {};   // relative to the target's top-left corner
    POINT shadowPosition = {};
    CFragmentRasterizer fillRasterizer;
    CFragmentRasterizer borderRasterizer;
    CFragmentRasterizer shadowRasterizer;
};

class CTextLayoutResult {
public:
    CTextLayoutResult(const RECT& reference, const RECT& clip) : reference(reference), clip(clip) {}
    virtual ~CTextLayoutResult() = default;
    CTextLayoutResult(const CTextLayoutResult&) = delete;
    CTextLayoutResult& operator=(const CTextLayoutResult&) = delete;

    // Paints shadows, then borders, then bodies of all fragments, clipped to
    // the clip rectangle. Returns the painted pixels' rectangle (empty when
    // nothing was painted).
    RECT BlendInto(const PictureBuffer& target) const;

    RECT reference; // pixels
    RECT clip;      // pixels
    SIZE target = {}; // the target size it was laid out for, pixels
    std::vector<std::unique_ptr<CTextFragment>> fragments;
};

} // namespace sl
