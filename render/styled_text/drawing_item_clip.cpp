/*
 * Renders a drawing once, in the constructor, and copies its fill coverage into a byte mask the
 * size of the target. The base class parses the commands first, the overlay is then built and cut
 * to the mask, and inversion comes last. Readers get the mask through MaskFor, which checks the
 * size.
 */
#include "render/styled_text/drawing_item_clip.h"

#include <algorithm>
#include <cstring>

#include "platform/hresult_error.h"

namespace sl {

namespace {

StyleRecord ClipStyle()
{
    // Only the fill coverage is read, so a border would be wasted work.
    StyleRecord style;
    style.borderWidthX = style.borderWidthY = 0;
    style.shadowDepthX = style.shadowDepthY = 0;
    return style;
}

} // namespace

CClipDrawing::CClipDrawing(std::wstring commands, bool inverse, int32_t width, int32_t height, double scaleX,
                           double scaleY, int32_t x, int32_t y)
    : CDrawingItem(ClipStyle(), std::move(commands), kKaraokeSwitch, 0, 0, 0, scaleX, scaleY, NoFontMetrics{}),
      maskWidth(width), maskHeight(height), inverse(inverse), maskX(x), maskY(y)
{
    if (width < 0 || height < 0 || width > kMaxTargetSide || height > kMaxTargetSide) {
        maskWidth = maskHeight = 0;
        return;
    }
    mask.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    if (PrepareOverlay(0, 0, 0, 0) && OverlayPixels()) {
        // Adding 4 before the shift rounds 1/8 pixels to the nearest pixel, also below zero: 12
        // gives 2 and -5 gives -1.
        const int64_t left = (static_cast<int64_t>(OverlayOriginX()) + x + 4) >> 3;
        const int64_t top = (static_cast<int64_t>(OverlayOriginY()) + y + 4) >> 3;
        const int64_t x0 = std::max<int64_t>(left, 0);
        const int64_t x1 = std::min<int64_t>(left + OverlayWidth(), width);
        const int64_t y0 = std::max<int64_t>(top, 0);
        const int64_t y1 = std::min<int64_t>(top + OverlayHeight(), height);
        const uint8_t* overlay = OverlayPixels();
        for (int64_t row = y0; row < y1; ++row) {
            // Overlay pixels are two bytes, the first being the fill coverage. The offsets skip
            // the rows and columns cut off at the top and left.
            const uint8_t* source = overlay + ((row - top) * OverlayWidth() + (x0 - left)) * 2;
            uint8_t* target = mask.data() + row * width;
            for (int64_t column = x0; column < x1; ++column, source += 2)
                target[column] = source[0];
        }
    }
    // Runs even when there was nothing to draw, so an inverse mask of an empty drawing is 64
    // everywhere.
    if (inverse)
        for (uint8_t& value : mask)
            value = static_cast<uint8_t>(64 - value);
}

CClipDrawing::~CClipDrawing() = default;

std::unique_ptr<CLayoutItem> CClipDrawing::Duplicate() const
{
    try {
        // Builds the mask anew from the text. A refused size was stored as 0 x 0, so the copy has
        // no mask either.
        return std::unique_ptr<CLayoutItem>(
            new CClipDrawing(text, inverse, maskWidth, maskHeight, drawingScaleX, drawingScaleY, maskX, maskY));
    } catch (const std::bad_alloc&) {
        ThrowHResult(E_OUTOFMEMORY);
    }
}

const uint8_t* CClipDrawing::MaskFor(int32_t width, int32_t height) const
{
    if (mask.empty() || width != maskWidth || height != maskHeight)
        return nullptr;
    return mask.data();
}

const uint8_t* CClipDrawing::MaskFor(const PictureBuffer& target) const
{
    // The sign of the height is dropped for the comparison.
    return MaskFor(target.width, target.height < 0 ? -target.height : target.height);
}

} // namespace sl
