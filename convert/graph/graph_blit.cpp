#include "convert/graph/graph_blit.h"

#include <algorithm>

#include "convert/graph/route_search.h"

namespace sl {

namespace {

// An odd size, so that a probe also builds the rounding-up chroma sizes.
constexpr int32_t kProbeWidth = 7;
constexpr int32_t kProbeHeight = 5;

bool GraphBuildsPair(PixelFormat source, PixelFormat destination)
{
    try {
        ImageDesc src;
        src.format = source;
        src.width = kProbeWidth;
        src.height = kProbeHeight;
        ImageDesc dst = src;
        dst.format = destination;
        return CreatePixelConverter(dst, src) != nullptr;
    } catch (...) {
        // A refused route (or no memory while building the table): the pair
        // keeps whatever other route BlitImage has.
        return false;
    }
}

} // namespace

bool ConvertWithGraph(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    width = std::min({width, src.width, dst.width});
    height = std::min({height, src.height, dst.height});
    if (width <= 0 || height <= 0)
        return width == 0 || height == 0;
    // Built at the clipped size, so that no row is computed past a narrower
    // destination.
    ImageDesc clipped = src;
    clipped.width = width;
    clipped.height = height;
    std::unique_ptr<IPixelConverter> converter = CreatePixelConverter(dst, clipped);
    ConvertRect rect{0, 0, width, height};
    return converter->Convert(dst, &rect, src);
}

void RegisterGraphConverters(BlitterTable& table)
{
    for (uint32_t s = static_cast<uint32_t>(PixelFormat::Pal1); s < kPixelFormatCount; ++s) {
        for (uint32_t d = static_cast<uint32_t>(PixelFormat::Rgb555); d < kPixelFormatCount; ++d) {
            auto source = static_cast<PixelFormat>(s);
            auto destination = static_cast<PixelFormat>(d);
            if (s != d && GraphBuildsPair(source, destination))
                RegisterConverterPairs(table, {source}, {destination}, ConvertWithGraph);
        }
    }
}

} // namespace sl
