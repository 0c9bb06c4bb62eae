// The memory of one glyph overlay, and its reuse from one build to the next.
//
// A block holds width x height pixels of 2 bytes (fill, widened), then, from
// the next multiple of 16 bytes, the row extents of plane 0 and of plane 1
// (height records each, overlay_row_extents.h). The extents hold every
// nonzero byte of their plane, so a block whose last use is known can be made
// all zero again by clearing those bytes and the extents: the cost goes with
// the coverage drawn, not with the overlay's area (a turned line covers a
// small band of its box). An animated item builds a new overlay every frame;
// the block of the one before is taken again instead of a fresh allocation
// and a clear of the whole area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/raster/overlay_row_extents.h"

namespace sl {

// The shape of one use of a block: pixels per row and rows (both >= 0).
struct OverlayBlockUse {
    int32_t width = 0;
    int32_t height = 0;
};

// Where the row extents start in a block used as use: the pixel bytes
// rounded up to a multiple of 16.
size_t OverlayExtentsOffset(const OverlayBlockUse& use);

// Bytes a block needs for use: pixels, padding and both planes' extents.
size_t OverlayBlockBytes(const OverlayBlockUse& use);

// The extents of plane (0 or 1) of block used as use: height records.
OverlayRowExtent* OverlayBlockExtents(uint8_t* block, const OverlayBlockUse& use, int32_t plane);

// An owned, 16-byte aligned block with its size. A block handed out by Take
// is zero over its whole size.
struct OverlayBlock {
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
};

// A zeroed block of at least bytes for a new overlay. recycled (owned, may be
// empty) is the block of an earlier overlay, last used as lastUse, and zero
// apart from the pixel bytes its extents name and the extents themselves:
// it is cleared and returned when it is large enough and not so much larger
// that keeping it wastes memory; otherwise it is kept for other overlays
// (KeepOverlayBlock), and a kept block that fits is taken, or a fresh block
// is allocated (a little larger than asked, so that an overlay growing by a
// few rows per frame does not allocate every frame). Empty when memory runs
// out.
OverlayBlock TakeZeroedOverlayBlock(OverlayBlock recycled, const OverlayBlockUse& lastUse, size_t bytes);

// Keeps the block of an overlay that is done with it (an item that is
// destroyed, a spare that is not taken again) for the next overlay of any
// thread that needs one of its size, or frees it when the kept blocks are at
// their budget. block was last used as lastUse and is in the state
// TakeZeroedOverlayBlock asks of a recycled block; it is emptied. Turning text
// makes new items every frame, whose fresh blocks would otherwise be
// allocated, faulted in and cleared whole every frame.
void KeepOverlayBlock(OverlayBlock& block, const OverlayBlockUse& lastUse);

// The bytes of the blocks kept now (for tests of the budget).
size_t KeptOverlayBlockBytes();

// Frees block (empty is ignored) and empties it.
void FreeOverlayBlock(OverlayBlock& block);

} // namespace sl
