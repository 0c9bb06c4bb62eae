// CClipDrawing: the clip mask of an entry, a drawing filled into one
// coverage byte (0..64) per target pixel, or the inverse of that.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pictures/picture_buffer.h"
#include "render/styled_text/drawing_item.h"

namespace sl {

class CClipDrawing : public CDrawingItem {
public:
    // Builds the mask at once: width x height bytes (target pixels), the
    // drawing's fill coverage placed at (x, y) in 1/8 pixel, every byte
    // 64 - value when inverse. A negative width or height (or a size above
    // the rasterizer's target limit) gives no mask. Throws std::bad_alloc.
    CClipDrawing(std::wstring commands, bool inverse, int32_t width, int32_t height, double scaleX,
                 double scaleY, int32_t x, int32_t y);
    ~CClipDrawing() override;

    std::unique_ptr<CLayoutItem> Duplicate() const override;

    // The mask when it was made for a target of this size, else null (a
    // mask of another size must not be read with the target's pitch).
    const uint8_t* MaskFor(const PictureBuffer& target) const;
    const uint8_t* MaskFor(int32_t width, int32_t height) const;

    int32_t maskWidth = 0;  // target pixels
    int32_t maskHeight = 0;
    bool inverse = false;
    int32_t maskX = 0;      // 1/8 pixel
    int32_t maskY = 0;
    std::vector<uint8_t> mask; // maskWidth * maskHeight bytes, empty when none
};

} // namespace sl
