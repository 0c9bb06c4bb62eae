// The blitter tables' entry into the conversion graph, for every pair of
// layouts without a direct kernel.
#pragma once

#include "convert/blitter_table.h"
#include "convert/image_desc.h"

namespace sl {

// A BlitFn: builds a converter for the pair at the clipped size (the
// smallest of width, height and both images' sizes), converts the top-left
// rectangle of that size and deletes the converter. Throws CConversionError
// when the pair has no route or memory runs out.
bool ConvertWithGraph(const ImageDesc& dst, const ImageDesc& src, int width, int height);

// Sets ConvertWithGraph for every source Pal1..Nv12 and destination
// Rgb555..Nv12 whose route the graph builds, where the table (holding the
// direct converters) has no entry and no row route through two of them;
// pairs the graph refuses keep no entry.
void RegisterGraphConverters(BlitterTable& table);

} // namespace sl
