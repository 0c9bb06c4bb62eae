// The three paint passes of a line: shadow, border, fill with the karaoke
// colour split.
#include "render/styled_text/layout_line.h"

#include <algorithm>
#include <cmath>

#include "platform/rect_math.h"
#include "platform/saturating_math.h"
#include "render/styled_text/drawing_item.h"

namespace sl {

namespace {

// Paints one line of a cue into a picture in three separate passes, shadow, border and fill, and
// can build the overlays those passes need ahead of time. The passes and the preparation share one
// walk over the items, which fixes each item's position in 1/8 pixel and stops at the first line
// break. Small predicates decide whether an item has a shadow or a border, so preparation and
// painting agree when they are given the same cue time and positions. The fill pass also turns the
// cue time into a ratio and then into the pixel column where the karaoke colours meet.
int32_t ClampByte(int32_t v) { return std::clamp(v, 0, 255); }

uint32_t OpaqueColor(uint32_t styleColor, int32_t opacity)
{
    // The opacity goes into the top byte, where 255 is opaque; it is clamped first so that a stray
    // value cannot spill out of that byte.
    return SwapRedBlue(styleColor) | (static_cast<uint32_t>(ClampByte(opacity)) << 24);
}

// The two widths are added, so a border on one axis alone is enough to count.
bool HasBorder(const StyleRecord& style) { return style.borderWidthX + style.borderWidthY > kBorderThreshold; }

// Walks the items of a line the way every pass does and calls paint(item,
// x, y) for each one before the first line break.
template <class Paint>
RECT WalkItems(CLayoutLine& line, int32_t x, int32_t y, Paint&& paint)
{
    RECT painted = {};
    for (auto& item : line.items) {
        if (item->lineBreak)
            break;
        // Items of different heights share one baseline: with y 100, a line ascent of 80 and an
        // item ascent of 60, the item starts at 120. The subtraction is done in 64 bits so that
        // extreme ascents cannot overflow before the sum saturates.
        const int32_t itemY = SaturatingAdd32(y, int64_t(line.ascent) - item->ascent);
        // The passes run on picture-queue threads: an item that cannot be
        // drawn (out of memory) is skipped, nothing escapes.
        try {
            painted = RectUnion(painted, paint(*item, x, itemY));
        } catch (...) {
        }
        // Advances even when the item was skipped or threw, so that the items after it keep their
        // places.
        x = SaturatingAdd32(x, item->width);
    }
    return painted;
}

// Whether the shadow pass draws the item, and where (1/8 pixel).
bool ShadowDrawn(const StyleRecord& style)
{
    // A shadow on one axis is enough, and a negative depth counts too. Border styles other than 0
    // and 1 get no shadow, just as BorderDrawn gives them no border.
    return (style.shadowDepthX != 0 || style.shadowDepthY != 0) && (style.borderStyle == 0 || style.borderStyle == 1);
}

POINT ShadowPosition(const StyleRecord& style, int32_t ix, int32_t iy)
{
    return {SaturatingAdd32(ix, RoundLayout(style.shadowDepthX)), SaturatingAdd32(iy, RoundLayout(style.shadowDepthY))};
}

// Whether the border pass draws the item at cueTimeMs.
bool BorderDrawn(const CLayoutItem& item, int32_t cueTimeMs)
{
    const StyleRecord& style = item.style;
    // An item of the border karaoke kind shows no border until its syllable starts; the shadow
    // pass repeats this test to choose the matching shape.
    if (!HasBorder(style) || (item.karaokeKind == kKaraokeBorder && cueTimeMs < item.karaokeStart))
        return false;
    return style.borderStyle == 0 || style.borderStyle == 1;
}

} // namespace

KaraokeSplit ComputeKaraokeSplit(const CLayoutItem& item, int32_t cueTimeMs)
{
    KaraokeSplit split;
    // Kinds other than the sweep change colour in one step: the ratio jumps from 0 to 1 at
    // karaokeStart.
    if (item.karaokeKind != kKaraokeSweep) {
        split.ratio = cueTimeMs >= item.karaokeStart ? 1.0 : 0.0;
        return split;
    }
    if (cueTimeMs < item.karaokeStart) {
        split.ratio = 0.0;
    } else if (cueTimeMs >= item.karaokeEnd) {
        split.ratio = 1.0;
    } else {
        // Here start < time < end, so the divisor is positive, and a syllable of no length has
        // already been settled above. With start 1000, end 1500 and time 1200 the ratio is 0.4.
        split.ratio = double(int64_t(cueTimeMs) - item.karaokeStart) /
                      double(int64_t(item.karaokeEnd) - item.karaokeStart);
        // A glyph run turned upside down in the picture plane sweeps from its
        // (visual) right.
        const double turn = std::isfinite(item.style.angleZ) ? std::fmod(item.style.angleZ, 360.0) : 0.0;
        // An angle of 540 reduces to 180 and counts as upside down. A ratio of 0.4 then becomes
        // 0.6 and the caller swaps the colours, so the unsung colour fills the left 60% and the
        // sung one grows from the right.
        if (turn > 90.0 && turn < 270.0) {
            split.ratio = 1.0 - split.ratio;
            split.swapped = true;
        }
    }
    return split;
}

int32_t ComputeSwitchColumn(const CLayoutItem& item, int32_t overlayWidth, double ratio)
{
    // Nothing of colour A before the syllable starts: the first columns may
    // already hold glyph coverage.
    if (!(ratio > 0))
        return -1;
    const StyleRecord& style = item.style;
    const double sigma = std::isfinite(style.gaussianBlur) ? std::clamp(style.gaussianBlur, 0.0, 100.0) : 0.0;
    // The margin is in 1/8 pixel. A sigma of 2 gives 48, made odd as 49, and the next line rounds
    // it up to 56, which is 7 whole pixels; box blur adds 8 before that rounding.
    int32_t margin = (sigma > 0 ? static_cast<int32_t>(sigma * 3 * 8 + 0.5) | 1 : 0) + (style.blurPasses != 0 ? 8 : 0);
    margin = (margin + 7) & ~7; // as the overlay's own blur margin
    const double border = std::isfinite(style.borderWidthX) ? style.borderWidthX : 0.0;
    // Worked in 1/8 pixel: an overlay 100 pixels wide at ratio 0.5, with no border and a margin of
    // 56, gives 400 + 28 = 428, which is column 53 after the shift.
    const double column = std::trunc(double(overlayWidth) * 8 * ratio + border + margin * ratio);
    // The clamp keeps the cast within the range of int32_t, and its lower end of -8 shifts to -1,
    // the same value as for a syllable that has not started.
    return static_cast<int32_t>(std::clamp(column, -8.0, 2147483647.0)) >> 3;
}

RECT CLayoutLine::DrawShadowPass(const PictureBuffer& target, const LinePaintArgs& args)
{
    const int32_t fade = ClampByte(args.fade);
    const RECT& clip = args.clip;
    const uint8_t* mask = args.mask;
    const RECT visible = {0, 0, target.width, target.height};
    return WalkItems(*this, args.xEighths, args.yEighths, [&](CLayoutItem& item, int32_t ix, int32_t iy) -> RECT {
        const StyleRecord& style = item.style;
        if (!ShadowDrawn(style))
            return {};
        const POINT shadow = ShadowPosition(style, ix, iy);
        const int32_t sx = shadow.x;
        const int32_t sy = shadow.y;
        // Style alphas are transparencies, so they are inverted here. An alpha of 55 gives opacity
        // 200, and a fade of 51 brings that down to 200 * 204 / 255 = 160.
        int32_t opacity = 255 - style.alphas[kColorShadow];
        if (fade > 0)
            opacity = MulDiv(opacity, 255 - fade, 255);
        const GlyphColorList colors = {OpaqueColor(style.colors[kColorShadow], opacity), kSingleColorMarker, 0, 0};
        if (!item.PrepareOverlay(sx, sy, args.originXEighths, args.originYEighths, &visible))
            return {};
        if (style.borderStyle == 0) {
            const bool beforeBorder = item.karaokeKind == kKaraokeBorder && args.cueTimeMs < item.karaokeStart;
            // The shadow follows the shape that casts it: it is widened only while the border
            // itself is drawn.
            const bool widened = HasBorder(style) && !beforeBorder;
            const bool paint = item.karaokeKind > 0 || style.alphas[kColorPrimary] < 255;
            return item.BlendOverlay(target, sx, sy, &colors, paint, widened, clip, mask);
        }
        if (!item.opaqueBox)
            return {};
        return item.opaqueBox->BlendOverlay(target, sx, sy, &colors, true, false, clip, mask);
    });
}

RECT CLayoutLine::DrawBorderPass(const PictureBuffer& target, const LinePaintArgs& args)
{
    const int32_t fade = ClampByte(args.fade);
    const RECT& clip = args.clip;
    const uint8_t* mask = args.mask;
    const RECT visible = {0, 0, target.width, target.height};
    return WalkItems(*this, args.xEighths, args.yEighths, [&](CLayoutItem& item, int32_t ix, int32_t iy) -> RECT {
        const StyleRecord& style = item.style;
        if (!BorderDrawn(item, args.cueTimeMs))
            return {};
        int32_t transparency = style.alphas[kColorBorder];
        // The fade takes its share of what is still opaque: transparency 55 with a fade of 51
        // becomes 55 + 40 = 95, the same opacity of 160 that the shadow pass reaches.
        if (fade > 0)
            transparency += MulDiv(fade, 255 - transparency, 255);
        const GlyphColorList colors = {OpaqueColor(style.colors[kColorBorder], 255 - transparency),
                                       kSingleColorMarker, 0, 0};
        if (!item.PrepareOverlay(ix, iy, args.originXEighths, args.originYEighths, &visible))
            return {};
        if (style.borderStyle == 0) {
            // Behind a fully opaque fill the whole widened shape is painted;
            // otherwise only the ring outside the fill shows.
            const bool paint = style.alphas[kColorPrimary] == 0 && style.alphas[kColorSecondary] == 0 && fade == 0;
            return item.BlendOverlay(target, ix, iy, &colors, paint, true, clip, mask);
        }
        if (!item.opaqueBox)
            return {};
        return item.opaqueBox->BlendOverlay(target, ix, iy, &colors, true, false, clip, mask);
    });
}

RECT CLayoutLine::DrawFillPass(const PictureBuffer& target, const LinePaintArgs& args)
{
    const int32_t fade = ClampByte(args.fade);
    const RECT& clip = args.clip;
    const uint8_t* mask = args.mask;
    const RECT visible = {0, 0, target.width, target.height};
    return WalkItems(*this, args.xEighths, args.yEighths, [&](CLayoutItem& item, int32_t ix, int32_t iy) -> RECT {
        const StyleRecord& style = item.style;
        int32_t primary = style.alphas[kColorPrimary];
        int32_t secondary = style.alphas[kColorSecondary];
        if (fade > 0) {
            // This division rounds down, while MulDiv in the other passes rounds to nearest: with
            // 100 left to fade and a fade of 4 it adds 1, where MulDiv would add 2.
            primary += (255 - primary) * fade / 255;
            secondary += (255 - secondary) * fade / 255;
        }
        uint32_t colorA = OpaqueColor(style.colors[kColorPrimary], 255 - primary);
        uint32_t colorB = OpaqueColor(style.colors[kColorSecondary], 255 - secondary);
        const KaraokeSplit split = ComputeKaraokeSplit(item, args.cueTimeMs);
        if (split.swapped)
            std::swap(colorA, colorB);
        if (!item.PrepareOverlay(ix, iy, args.originXEighths, args.originYEighths, &visible))
            return {};
        // Colour A runs from column 0 and colour B from the switch column, so a ratio of 0 shows
        // colour B throughout.
        const GlyphColorList colors = {colorA, 0, colorB, ComputeSwitchColumn(item, item.UnclippedOverlayWidth(), split.ratio)};
        return item.BlendOverlay(target, ix, iy, &colors, true, false, clip, mask);
    });
}

// Repeats the passes' tests and positions in their order, shadow, border, then fill, without
// painting. It needs the same args as the later passes, since another cue time or position would
// prepare overlays they do not ask for.
void CLayoutLine::PrepareItems(const PictureBuffer& target, const LinePaintArgs& args)
{
    const RECT visible = {0, 0, target.width, target.height};
    WalkItems(*this, args.xEighths, args.yEighths, [&](CLayoutItem& item, int32_t ix, int32_t iy) -> RECT {
        if (ShadowDrawn(item.style)) {
            const POINT shadow = ShadowPosition(item.style, ix, iy);
            item.PrepareOverlay(shadow.x, shadow.y, args.originXEighths, args.originYEighths, &visible);
        }
        if (BorderDrawn(item, args.cueTimeMs))
            item.PrepareOverlay(ix, iy, args.originXEighths, args.originYEighths, &visible);
        item.PrepareOverlay(ix, iy, args.originXEighths, args.originYEighths, &visible);
        return {};
    });
}

// Looks at the same items as WalkItems, those before the first line break; a single one without a
// valid overlay is enough to answer true.
bool CLayoutLine::NeedsShapes() const
{
    for (const auto& item : items) {
        if (item->lineBreak)
            break;
        if (!item->overlayValid)
            return true;
    }
    return false;
}

} // namespace sl
