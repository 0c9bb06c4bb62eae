// The fade-away edges of banners and scrolls, multiplied into the entry's
// clip mask. Weights are 14-bit fixed point (16384 = 1).
#include <algorithm>
#include <cstdint>
#include <string>

#include "render/styled_text/layout_line_entry.h"

namespace sl {

namespace {

constexpr int64_t kWeightOne = 16384;

// The clamp keeps the product within the old value, so it fits the byte, and the shift rounds
// down: a mask value of 64 at weight 8192 becomes 32.
void Weigh(uint8_t& value, int64_t weight)
{
    weight = std::clamp<int64_t>(weight, 0, kWeightOne);
    value = static_cast<uint8_t>((value * weight) >> 14);
}

} // namespace

void CEntryLayout::BuildClipMask(int32_t targetWidth, int32_t targetHeight)
{
    const EntryEffect* banner = Effect(kEffectBanner);
    const EntryEffect* scroll = Effect(kEffectScroll);
    const bool bannerFade = banner && banner->p[2] > 0;
    // A banner's fade takes precedence; a scroll's is applied only when there is none.
    const bool scrollFade = !bannerFade && scroll && scroll->p[4] > 0;
    if (!bannerFade && !scrollFade)
        return;

    const int32_t w = targetWidth >> 3;
    const int32_t h = targetHeight >> 3;
    if (!clip) {
        // The path traces the whole target in pixels; 640 by 360 gives "m 0 0 l 640 0 640 360 0
        // 360".
        const std::wstring whole = L"m 0 0 l " + std::to_wstring(w) + L" 0 " + std::to_wstring(w) + L" " +
                                   std::to_wstring(h) + L" 0 " + std::to_wstring(h);
        clip = std::make_unique<CClipDrawing>(whole, false, w, h, 1.0, 1.0, 0, 0);
    }
    // The mask of an existing clip has the size it was made with.
    const int64_t mw = clip->maskWidth;
    const int64_t mh = clip->maskHeight;
    // The loops below write through a raw pointer by row and column, so the buffer must hold
    // exactly mw * mh bytes.
    if (clip->mask.size() != static_cast<size_t>(mw * mh) || mw <= 0 || mh <= 0)
        return;
    uint8_t* const mask = clip->mask.data();

    if (bannerFade) {
        const int64_t fadeWidth = banner->p[2];
        // The division rounds down: a fade of 100 columns has step 163, so the left edge rises
        // from 0 to 16137 at column 99, then full weight follows.
        const int64_t step = kWeightOne / fadeWidth;
        for (int64_t row = 0; row < mh; ++row) {
            uint8_t* line = mask + row * mw;
            for (int64_t x = 0; x < std::min(fadeWidth, mw); ++x)
                Weigh(line[x], x * step);
            // Negative when the fade is wider than the mask; the loop then starts at column 0, but
            // the weight still counts from here. Columns in both fades are weighed twice, so their
            // weights multiply.
            const int64_t from = mw - fadeWidth;
            for (int64_t x = std::max<int64_t>(from, 0); x < mw; ++x)
                Weigh(line[x], kWeightOne - (x - from) * step);
        }
        return;
    }

    const int64_t fadeHeight = scroll->p[4];
    const int64_t step = kWeightOne / fadeHeight;
    // The area's edges come in 1/8 pixel and become mask rows; the fade height already is in rows.
    const int64_t top = scroll->p[0] >> 3;
    const int64_t bottom = scroll->p[1] >> 3;
    auto weighRow = [&](int64_t row, int64_t weight) {
        uint8_t* line = mask + row * mw;
        for (int64_t x = 0; x < mw; ++x)
            Weigh(line[x], weight);
    };
    for (int64_t row = 0; row < std::min(top, mh); ++row)
        weighRow(row, 0);
    for (int64_t row = std::max<int64_t>(top, 0); row < std::min(top + fadeHeight, mh); ++row)
        weighRow(row, (row - top) * step);
    // Falls from full weight to nearly nothing at the row above bottom: 16384 - 99 * 163 = 247 for
    // a height of 100.
    for (int64_t row = std::max<int64_t>(bottom - fadeHeight, 0); row < std::min(bottom, mh); ++row)
        weighRow(row, kWeightOne - (row - (bottom - fadeHeight)) * step);
    for (int64_t row = std::max<int64_t>(bottom, 0); row < mh; ++row)
        weighRow(row, 0);
}

} // namespace sl
