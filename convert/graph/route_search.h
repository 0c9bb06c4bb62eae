// The route search: which stages a pair of pixel formats needs (splitting
// packed sources into planes, resampling chroma between sitings, changing
// the colour family, changing the layout), built on the graph builder into
// a converter for images of the source's size.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/graph/graph_builder.h"
#include "convert/graph/pixel_converter.h"
#include "convert/image_desc.h"

namespace sl {

// Widths and heights above this are refused: every row size of every stage
// (at most 16 bytes per pixel) then fits 32 bits, and no real video frame
// comes close.
constexpr int32_t kMaxGraphDimension = 1 << 24;

// A converter between images of dst's format and of src's format and size
// (addresses are handed to it on every Convert). Throws CConversionError
// for a pair or size no route covers (null or palette destinations, sizes
// of 0 or more than kMaxGraphDimension, missing stages) and when memory
// runs out.
std::unique_ptr<IPixelConverter> CreatePixelConverter(const ImageDesc& dst, const ImageDesc& src);
// The same without the relative copies of the two records.
std::unique_ptr<IPixelConverter> BuildConverterGraph(const ImageDesc& dst, const ImageDesc& src);

// Resamples both chroma planes of the three-plane image on the stack from
// the siting of from to that of to; returns the new code.
PixelCode AddChromaResampleStages(CConversionGraphBuilder& builder, PixelCode from, PixelCode to, int32_t width,
                                  int32_t height);
// Adds stages until the code's layout is the target's; returns the new code.
PixelCode AddLayoutRoute(CConversionGraphBuilder& builder, PixelCode code, PixelCode target, int32_t width,
                         int32_t height);

} // namespace sl
