// CLayoutLine: one line of an entry, the duplicates of the items on it, its
// metrics, and the three paint passes that draw it: shadow, border, and the
// fill with the karaoke colour split.
//
// Positions and sizes are 1/8 pixel; painted rectangles target pixels.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pictures/picture_buffer.h"
#include "render/styled_text/text_item_base.h"

namespace sl {

// Where, when and within what one line is painted: what every paint pass
// of the line is given.
struct LinePaintArgs {
    RECT clip = {};                // target pixels
    const uint8_t* mask = nullptr; // the entry's clip mask (one byte 0..64 per
                                   // target pixel, rows of target.width bytes) or null
    int32_t cueTimeMs = 0;         // time from the cue start
    int32_t fade = 0;              // 0 none .. 255 invisible
    int32_t xEighths = 0;          // the line's start, 1/8 target pixel
    int32_t yEighths = 0;
    int32_t originXEighths = 0; // the rotation origin, 1/8 target pixel
    int32_t originYEighths = 0;
};

class CLayoutLine {
public:
    CLayoutLine() = default;
    virtual ~CLayoutLine(); // deletes every item of the line
    CLayoutLine(const CLayoutLine&) = delete;
    CLayoutLine& operator=(const CLayoutLine&) = delete;

    // Drops whitespace items at both ends (taking their widths off), merges
    // each item into the one before it where TryMerge allows and keeps the
    // others as they are, then takes ascent, descent and the borders
    // again from the kept items. A line without items keeps its metrics (an
    // empty line is half a line high). Throws on allocation failure.
    void TrimAndMerge();
    // The same for copies of source[first, last) as the line's items (any
    // items the line held are dropped): only the items kept are copied, the
    // ones merged into them are read where they are. Throws on allocation
    // failure.
    void TakeItems(const std::vector<std::unique_ptr<CLayoutItem>>& source, size_t first, size_t last);

    // The paint passes. Each walks the items from the line's start, stops
    // at the first line-break item, draws each item at (x, y + line ascent -
    // item ascent) and returns the union of what was painted (target pixels,
    // empty when nothing). The target holds 32-bit pixels. Never throw.
    RECT DrawShadowPass(const PictureBuffer& target, const LinePaintArgs& args);
    RECT DrawBorderPass(const PictureBuffer& target, const LinePaintArgs& args);
    RECT DrawFillPass(const PictureBuffer& target, const LinePaintArgs& args);

    // Prepares every item the passes draw as the three passes will ask for
    // them (the shadow's position, then the border's and fill's), so that
    // the passes find their overlays made; the clip and mask are not used.
    // Lines of different entries may be prepared on different threads at
    // once. Never throws.
    void PrepareItems(const PictureBuffer& target, const LinePaintArgs& args);
    // Whether an item of the line has no spans yet (its shape is to be
    // built).
    bool NeedsShapes() const;

    std::vector<std::unique_ptr<CLayoutItem>> items;
    int32_t width = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t borderX = 0;
    int32_t borderY = 0;

private:
    // After a trim and merge: ascent, descent and borders of the kept items.
    void TakeMetricsOfItems();
};

// The karaoke split of one fill: colour A left of and including the switch
// column, colour B right of it; r is the sweep ratio 0..1.
struct KaraokeSplit {
    double ratio = 1.0;
    bool swapped = false; // the item is turned around: colours exchanged
};

// Ratio and swap for an item at cueTimeMs from its cue's start (see
// DrawFillPass).
KaraokeSplit ComputeKaraokeSplit(const CLayoutItem& item, int32_t cueTimeMs);

// Switch column (overlay pixels) for an overlay of overlayWidth pixels at
// ratio r: -1 (no column of colour A) at r = 0, so a syllable that has not
// started shows no primary colour.
int32_t ComputeSwitchColumn(const CLayoutItem& item, int32_t overlayWidth, double ratio);

} // namespace sl
