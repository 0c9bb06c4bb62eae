// EntryMayReachTarget: whether an entry laid out at a place can paint any
// pixel of the target, judged from its items' boxes without their outlines.
#pragma once

#include <cstdint>

#include "render/styled_text/layout_line_entry.h"

namespace sl {

// Whether anything the entry's lines paint, drawn from top with anchorX
// (its alignment's anchor), can land on a target of width x height (all 1/8
// pixel). Unturned, unsheared glyphs stay near their advance boxes:
// overhangs (italics, accents, swashes) are allowed two line heights, and
// the border, blur and shadow their reach. Drawings (whose points need not
// lie in their boxes) and text with rotations, shears or negative spacing
// may go anywhere and count as reaching it. Cues pushed far off the picture
// (hundreds at once) so cost no outline and no blend.
bool EntryMayReachTarget(const CEntryLayout& layout, int32_t alignment, int64_t anchorX, int64_t top, int64_t width,
                         int64_t height);

} // namespace sl
