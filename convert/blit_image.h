// BlitImage: the one entry through which the system copies or converts an
// image into another image.
#pragma once

#include "convert/blitter_table.h"
#include "convert/image_desc.h"

namespace sl {

// Copies (same layout) or converts the overlap of the two images: the top
// left min(widths) x min(heights) pixels. Returns true when that was done;
// an overlap of 0 pixels does nothing and is true. False, with the
// destination untouched or (when a converter fails midway) partly written:
// a negative size, a layout out of range or None, no converter for the
// pair, a paletted source without its full palette, a row too large to
// address, a converter that failed, or an allocation failure. Never throws.
bool BlitImage(const ImageDesc& dst, const ImageDesc& src) noexcept;

// The steps behind BlitImage, for the converters and tests. width and
// height are positive and within both images. They may throw
// CConversionError.

// BlitDirect, then BlitViaIntermediate when that found nothing to do.
bool BlitWithFallback(const ImageDesc& dst, const ImageDesc& src, int width, int height);
// The same-layout plane copy, or the table's converter for the pair (its
// result); false when there is none.
bool BlitDirect(const ImageDesc& dst, const ImageDesc& src, int width, int height);
// Two table converters joined by a one-row PackedYuv32 or Rgb32 image, for
// single-plane layouts that convert row by row; false when no such route.
bool BlitViaIntermediate(const ImageDesc& dst, const ImageDesc& src, int width, int height);
// The middle layout of that route in table (PackedYuv32 first, then Rgb32),
// or None when the pair has no row route.
PixelFormat FindRowRouteMiddle(const BlitterTable& table, PixelFormat source, PixelFormat destination);
// Same-layout copy of every plane of the rectangle. False for None or a row
// of more bytes than a pitch can span.
bool CopyImagePlanes(const ImageDesc& dst, const ImageDesc& src, int width, int height);

// A palette kernel: writes width x height pixels of the destination layout
// from the source indices, looking each up in palette (entries already in
// the destination layout, or Rgb32 entries for Rgb32 destinations).
using PaletteKernelFn = bool (*)(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                                 int height, const void* palette);

// For paletted sources and destinations of at most 3 bytes per pixel:
// converts the source palette into the destination layout, then runs kernel
// with it. False for a null or short palette or a wider destination.
bool ConvertPaletteThenBlit(const ImageDesc& dst, const ImageDesc& src, int width, int height,
                            PaletteKernelFn kernel);

} // namespace sl
