// The blitter tables: for every pair of layouts, the converter BlitImage
// runs when the two images differ in layout. Two tables exist, a plain one
// and one whose RGB kernels use MMX; each is built once, on first use, and
// only read afterwards, so any thread may convert at any time.
#pragma once

#include <initializer_list>

#include "convert/image_desc.h"
#include "convert/pixel_format.h"

namespace sl {

// A converter: writes the top-left width x height pixels of dst from src.
// BlitImage guarantees 0 < width <= both widths and 0 < height <= both
// heights, and a paletted source carries a palette of at least
// PaletteEntriesOf(src.format) entries. Returns false when it converted
// nothing (a refused size, a failed set-up); it may throw CConversionError,
// which BlitImage catches.
using BlitFn = bool (*)(const ImageDesc& dst, const ImageDesc& src, int width, int height);

struct BlitterTable {
    // Entry source * kPixelFormatCount + destination; null: no converter.
    BlitFn entries[kPixelFormatCount * kPixelFormatCount] = {};

    // The converter for the pair, or null (always null for out-of-range
    // formats, which count as None).
    BlitFn Find(PixelFormat source, PixelFormat destination) const
    {
        return entries[PixelFormatIndex(source) * kPixelFormatCount + PixelFormatIndex(destination)];
    }
};

// Sets converter for every (source, destination) of the two lists whose two
// formats differ; a later registration replaces an earlier one.
void RegisterConverterPairs(BlitterTable& table, std::initializer_list<PixelFormat> sources,
                            std::initializer_list<PixelFormat> destinations, BlitFn converter);

// The table for the active feature word: the MMX table when its MMX bit is
// set, else the plain one. Built on first use, once, with concurrent first
// callers waiting for the build.
const BlitterTable& GetBlitterTable();

// The builds behind the two tables, for tests that compare them:
// plain = FillBlitterTable; MMX = FillBlitterTable, then the MMX RGB kernels.
BlitterTable BuildPlainBlitterTable();
BlitterTable BuildMmxBlitterTable();

// The contents every table shares: RegisterFormatConverters, then the
// integer RGB-to-RGB kernels, which replace earlier entries of their pairs.
void FillBlitterTable(BlitterTable& table);
// The general converters and the direct colour kernels, in build order.
void RegisterFormatConverters(BlitterTable& table);

// Filled by the colour kernels (convert/kernels/), in this order, each
// replacing what the ones before wrote for the same pair:
// the direct converters (palette, packed 4:2:2, grey, RGB<->YUV, planar
// frames and planar-to-planar pairs);
void RegisterDirectConverters(BlitterTable& table);
// the ten integer RGB-to-RGB kernels;
void RegisterIntegerRgbConverters(BlitterTable& table);
// the MMX RGB-to-RGB kernels, in the MMX table only.
void RegisterMmxRgbConverters(BlitterTable& table);

} // namespace sl
