// Overlay blocks and their reuse (overlay_block.h).
#include "render/raster/overlay_block.h"

#include <algorithm>
#include <cstring>

#include "platform/aligned_memory.h"
#include "render/raster/kept_blocks.h"

namespace sl {

namespace {

// A recycled block that does not serve what is asked (KeptBlockServes: more
// than four times larger, and larger than kKeptSmallBlockBytes) is given
// back: an item that shrank keeps no memory it will not use.
constexpr size_t kKeptSmallBlockBytes = size_t(64) << 10;
// A fresh block is this much larger than asked, up to kMaxHeadroomBytes.
constexpr size_t kHeadroomDivisor = 4;
constexpr size_t kMaxHeadroomBytes = size_t(1) << 20;

// Zeroes the pixel bytes and the extents one use of block wrote, so that the
// whole block is zero again.
void ClearOverlayBlockUse(uint8_t* block, const OverlayBlockUse& use)
{
    const OverlayRowExtent* fill = OverlayBlockExtents(block, use, 0);
    const OverlayRowExtent* widened = OverlayBlockExtents(block, use, 1);
    const size_t rowBytes = static_cast<size_t>(use.width) * 2;
    for (int32_t y = 0; y < use.height; ++y) {
        int32_t first = use.width, last = 0;
        for (const OverlayRowExtent& extent : {fill[y], widened[y]}) {
            if (extent.first < extent.last) {
                first = std::min(first, extent.first);
                last = std::max(last, extent.last);
            }
        }
        // Extents come from this block's own fill; kept inside the row all
        // the same, as a clear past it would hit the next row or the extents.
        first = std::max(first, 0);
        last = std::min(last, use.width);
        if (first < last)
            std::memset(block + y * rowBytes + static_cast<size_t>(first) * 2, 0, static_cast<size_t>(last - first) * 2);
    }
    std::memset(block + OverlayExtentsOffset(use), 0, 2 * static_cast<size_t>(use.height) * sizeof(OverlayRowExtent));
}

// Whether a block of capacity bytes may serve a use of bytes: large enough,
// and not so much larger that it wastes memory.
bool Serves(size_t capacity, size_t bytes) { return KeptBlockServes(capacity, bytes, kKeptSmallBlockBytes); }

// A block that no overlay holds, with the use that last drew into it.
struct KeptOverlayBlock {
    OverlayBlock block;
    OverlayBlockUse lastUse;
};

struct KeptOverlayBlockTraits {
    static size_t Bytes(const KeptOverlayBlock& kept) { return kept.block.capacity; }
    static void Free(KeptOverlayBlock& kept) { FreeOverlayBlock(kept.block); }
};

// The blocks kept for the next overlays of every thread (KeepOverlayBlock),
// oldest first. Enough for a frame of forty turned 1080p lines; a block kept
// when the budget is full pushes the oldest ones out (they are freed): a
// turning line's overlay grows frame by frame, so the blocks of long ago
// would no longer serve. At most 16 MiB stay with the process.
using CKeptOverlayBlocks = CKeptBlocks<KeptOverlayBlock, KeptOverlayBlockTraits, 64, size_t(16) << 20>;

// The process's kept blocks, made on first use.
CKeptOverlayBlocks& KeptOverlayBlocks()
{
    static CKeptOverlayBlocks kept;
    return kept;
}

} // namespace

size_t OverlayExtentsOffset(const OverlayBlockUse& use)
{
    const size_t pixelBytes = static_cast<size_t>(use.width) * static_cast<size_t>(use.height) * 2;
    return (pixelBytes + 15) & ~size_t(15);
}

size_t OverlayBlockBytes(const OverlayBlockUse& use)
{
    return OverlayExtentsOffset(use) + 2 * static_cast<size_t>(use.height) * sizeof(OverlayRowExtent);
}

OverlayRowExtent* OverlayBlockExtents(uint8_t* block, const OverlayBlockUse& use, int32_t plane)
{
    return reinterpret_cast<OverlayRowExtent*>(block + OverlayExtentsOffset(use)) +
           static_cast<size_t>(plane) * static_cast<size_t>(use.height);
}

OverlayBlock TakeZeroedOverlayBlock(OverlayBlock recycled, const OverlayBlockUse& lastUse, size_t bytes)
{
    const bool fits = recycled.bytes && OverlayBlockBytes(lastUse) <= recycled.capacity;
    if (fits && Serves(recycled.capacity, bytes)) {
        ClearOverlayBlockUse(recycled.bytes, lastUse);
        return recycled;
    }
    KeepOverlayBlock(recycled, lastUse);
    // Small blocks are not handed to any item of any size: a tiny item
    // holding one would keep the waste for its whole life.
    const auto serves = [bytes](const KeptOverlayBlock& k) { return KeptBlockServes(k.block.capacity, bytes, 0); };
    KeptOverlayBlock kept;
    if (KeptOverlayBlocks().TakeSmallest(serves, kept)) {
        ClearOverlayBlockUse(kept.block.bytes, kept.lastUse);
        return kept.block;
    }
    OverlayBlock fresh;
    const size_t capacity = bytes + std::min(bytes / kHeadroomDivisor, kMaxHeadroomBytes);
    fresh.bytes = static_cast<uint8_t*>(AlignedMalloc(capacity, 16));
    if (!fresh.bytes)
        return fresh;
    std::memset(fresh.bytes, 0, capacity);
    fresh.capacity = capacity;
    return fresh;
}

void KeepOverlayBlock(OverlayBlock& block, const OverlayBlockUse& lastUse)
{
    if (!block.bytes)
        return;
    // A use the block cannot hold says nothing of what is in it.
    KeptOverlayBlock kept = {block, lastUse};
    block = OverlayBlock();
    if (OverlayBlockBytes(lastUse) > kept.block.capacity || !KeptOverlayBlocks().Keep(kept))
        FreeOverlayBlock(kept.block);
}

size_t KeptOverlayBlockBytes() { return KeptOverlayBlocks().Bytes(); }

void FreeOverlayBlock(OverlayBlock& block)
{
    AlignedFree(block.bytes);
    block = OverlayBlock();
}

} // namespace sl
