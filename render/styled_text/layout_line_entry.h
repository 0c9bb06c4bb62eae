// CEntryLayout: the laid-out form of one cue: its items, its lines, where
// the lines are, how they are clipped, and the effects that move or fade
// the entry. The override tags build it; the provider draws it.
//
// Positions and sizes are 1/8 pixel unless said otherwise.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/styled_text/drawing_item_clip.h"
#include "render/styled_text/layout_line.h"
#include "render/styled_text/text_item_base.h"

namespace sl {

// The public ASS WrapStyle values.
enum LineWrapMode : int32_t {
    kWrapEven = 0,        // smart: balance the line widths
    kWrapAtWidth = 1,     // break at the available width
    kWrapNone = 2,        // only line feeds break
    kWrapEvenLastWide = 3 // smart, the lower lines the wider
};

enum EntryEffectKind : int32_t {
    kEffectMove = 0,
    kEffectOrigin = 1,
    kEffectFade = 2,
    kEffectBanner = 3,
    kEffectScroll = 4,
    kEffectKindCount = 5,
};

// Parameters by kind:
//   move:   p1, p2 start x, y; p3, p4 end x, y; t1, t2 (both -1 or <= 0: the whole cue)
//   origin: p1, p2 x, y
//   fade:   p1..p3 transparencies before, during, after; t1..t4 (t1 = t4 = -1:
//           fade in t2 ms, fade out t3 ms)
//   banner: p1 delay ms per pixel (>= 1), p2 left to right, p3 fade-away width (pixels)
//   scroll: p1, p2 top and bottom of the area; p3 delay ms per pixel (>= 1);
//           p4 1 down, 0 up; p5 fade-away height (pixels)
struct EntryEffect {
    int32_t p[5] = {};
    int32_t t[4] = {};
};

class CEntryLayout {
public:
    CEntryLayout();
    virtual ~CEntryLayout();
    CEntryLayout(const CEntryLayout&) = delete;
    CEntryLayout& operator=(const CEntryLayout&) = delete;

    // The width limit of the line that starts at item position for a
    // maximum width W, by the wrap style.
    int32_t ComputeWrapWidth(size_t position, int32_t maxWidth) const;

    // Builds the next line from position (advanced past what it took); null
    // when no items remain. Throws on allocation failure.
    std::unique_ptr<CLayoutLine> BuildLine(int32_t maxWidth, size_t& position);

    // Builds every line for a target of targetWidth x targetHeight inside
    // the margins (left, top, right, bottom) and sets rect. Throws on
    // allocation failure.
    void BuildLines(int32_t targetWidth, int32_t targetHeight, const RECT& margins);

    // The fade-away edges of a banner or scroll, multiplied into the clip
    // mask (made for the whole target when the entry has none). Target size
    // in 1/8 pixel. Throws on allocation failure.
    void BuildClipMask(int32_t targetWidth, int32_t targetHeight);

    EntryEffect* Effect(EntryEffectKind kind) const { return effects[kind].get(); }

    std::vector<std::unique_ptr<CLayoutLine>> lines; // display order
    int32_t alignment = 0;   // keypad 1..9 (negative while building: not set by a tag)
    int32_t wrapStyle = kWrapEven;
    bool animated = false;   // rebuilt for every frame
    int32_t placementReference = 0; // 1: relative to the video rectangle
    std::unique_ptr<EntryEffect> effects[kEffectKindCount];
    std::vector<std::unique_ptr<CLayoutItem>> items; // all items, text order
    std::unique_ptr<CClipDrawing> clip;
    RECT rect = {};          // where the lines are, after BuildLines
    RECT clipRect = {};      // target pixels
    int32_t firstLineBorderY = 0;
    int32_t lastLineBorderY = 0;
    bool clipRectInverse = false;
    double scaleX = 1.0;     // target pixels per play-resolution pixel
    double scaleY = 1.0;
};

// Anchor and line starts used when painting: x of a line of lineWidth for
// an anchor x by alignment mod 3 (1 left, 2 centre, 0 right).
int32_t LineStartX(int32_t alignment, int32_t anchorX, int32_t lineWidth);

} // namespace sl
