// The memory of span arrays (fill and widened spans), kept from one item to
// the next.
//
// A turned line is a new item every frame: its fill and widened spans are
// new arrays of tens to hundreds of kilobytes each, and the item of the frame
// before frees arrays of about the same sizes. Arrays an item is done with are
// kept here, empty, and the next items take them instead of asking the heap
// (whose one lock every preparation thread would queue on, see
// scratch_pool.h). An array is only ever kept by its one owner, when nothing
// else reads it (spans shared between items are kept when the last reader
// lets go), and is handed out empty, so nothing of its former contents can be
// read again.
#pragma once

#include <cstddef>
#include <vector>

#include "render/raster/glyph_rasterizer.h"

namespace sl {

// Makes spans hold at least count spans: its own memory when that is enough,
// else (when spans is empty) the smallest kept array that serves count (not
// much larger, so a small item does not hold a large block; its own smaller
// memory is kept for others), else new memory. Throws std::bad_alloc (spans
// is then unchanged).
void ReserveSpanArray(std::vector<Span>& spans, size_t count);

// Keeps the memory of spans for ReserveSpanArray of any thread, or frees it
// (too small to be worth keeping, or the kept arrays are at their budget,
// which pushes the oldest out). spans is left empty without memory. Never
// throws.
void KeepSpanArray(std::vector<Span>& spans) noexcept;

// The bytes of the arrays kept now (for tests of the budget).
size_t KeptSpanArrayBytes();

// Frees every kept array (for tests that want a fresh start).
void DropKeptSpanArrays();

} // namespace sl
