/*
 * Holds the placement arithmetic and the drawing step for one decoded DVD sub-picture. The
 * decoder's display area is scaled and aligned in video frame coordinates, shifted by the
 * position, then mapped to the size of the target and handed to the decoder to draw. Changes to
 * the colours reset the decoder's cache, since an image decoded earlier carries the old ones.
 */
#include "render/dvd/dvd_subtitle_settings.h"

namespace sl {

void DvdSubtitleSettings::SetDefaults()
{
    frameWidth = 720;
    frameHeight = 480;
    originX = originY = 0;
    positionX = positionY = 0;
    scaleX = scaleY = 100;
    alpha = 100;
    smoothing = 0;
    fadeInMs = fadeOutMs = 50;
    alignmentOn = 0;
    horizontalAlignment = verticalAlignment = DvdAlignStart;
    timeOffsetMs = 0;
    forcedOnly = false;
    customColorsOn = false;
    transparencyMask = 0;
    for (uint32_t& color : palette)
        color = 0;
    for (uint32_t& color : customColors)
        color = 0;
    decoder.ResetCache();
}

void DvdSubtitleSettings::ApplyCustomColors(const uint32_t colors[4], uint32_t mask)
{
    for (int i = 0; i < 4; ++i)
        customColors[i] = (colors[i] & 0x00FFFFFFu) | ((mask >> i) & 1 ? 0u : 0xFF000000u);
    transparencyMask = mask & 0xF;
    decoder.ResetCache();
}

namespace {

// One axis of the placement: [start, end) of an image of scaled size,
// placed by alignment or by its own scaled coordinates.
void PlaceAxis(bool aligned, int32_t alignment, LONG ownStart, LONG ownEnd, int32_t scale, LONG& start, LONG& end)
{
    // MulDiv rounds to nearest and scale is a percentage: a 101-wide image at 50 gives 51.
    const LONG size = MulDiv(ownEnd - ownStart, scale, 100);
    if (aligned && alignment == DvdAlignStart) {
        start = 0;
        end = size;
    } else if (aligned && alignment == DvdAlignCentre) {
        // The two halves differ by one for an odd size, so the width is kept: 5 gives -2 to 3.
        start = -(size >> 1);
        end = size - (size >> 1);
    } else if (aligned && alignment == DvdAlignEnd) {
        start = -size;
        end = 0;
    } else {
        // Without alignment each edge is scaled about the frame's zero point, so the image moves
        // as well as shrinks: 200 to 400 at 50 becomes 100 to 200.
        start = MulDiv(ownStart, scale, 100);
        end = MulDiv(ownEnd, scale, 100);
    }
}

} // namespace

RECT DvdSubtitleSettings::GetPlacementRect() const
{
    const RECT& area = decoder.DisplayArea();
    RECT placed = {};
    PlaceAxis(alignmentOn != 0, horizontalAlignment, area.left, area.right, scaleX, placed.left, placed.right);
    PlaceAxis(alignmentOn != 0, verticalAlignment, area.top, area.bottom, scaleY, placed.top, placed.bottom);
    OffsetRect(&placed, positionX, positionY);
    return placed;
}

void DvdSubtitleSettings::SetForcedPlacement(bool enable, int32_t xPercent, int32_t yPercent)
{
    alignmentOn = enable ? 1 : 0;
    if (enable) {
        positionX = MulDiv(frameWidth, xPercent, 100);
        positionY = MulDiv(frameHeight, yPercent, 100);
        horizontalAlignment = verticalAlignment = DvdAlignCentre;
    } else {
        // The alignment values stay centred, but PlaceAxis ignores them while alignmentOn is 0.
        positionX = originX;
        positionY = originY;
    }
}

bool DvdSubtitleSettings::DrawDecodedImage(RECT* drawn, const PictureBuffer& target)
{
    RECT none = {};
    if (drawn)
        *drawn = none;
    // The frame sizes are divisors below, so they must be positive.
    if (!decoder.CurrentImage() || frameWidth <= 0 || frameHeight <= 0 || target.width <= 0 || target.height <= 0)
        return true;
    RECT placed = GetPlacementRect();
    // With a 720-wide frame and a 1440-wide target, a left edge of 100 lands at 200.
    placed.left = MulDiv(placed.left, target.width, frameWidth);
    placed.right = MulDiv(placed.right, target.width, frameWidth);
    placed.top = MulDiv(placed.top, target.height, frameHeight);
    placed.bottom = MulDiv(placed.bottom, target.height, frameHeight);
    decoder.DrawScaled(placed, target);
    // The decoder got the unclipped rectangle, which keeps the scale right for an image partly
    // outside; clipping here only shapes the reported area.
    const RECT bounds = {0, 0, target.width, target.height};
    RECT clipped = {};
    if (!IntersectRect(&clipped, &placed, &bounds))
        return true;
    if (drawn)
        *drawn = clipped;
    return false;
}

} // namespace sl
