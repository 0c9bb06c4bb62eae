#include "convert/graph/graph_blit.h"

#include <algorithm>

#include "convert/blit_image.h"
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
    // Decided on the direct entries alone, before any graph entry is added:
    // a pair that BlitImage's row route joins from two direct kernels keeps
    // that route, which is faster than a graph and what its callers get now.
    bool take[kPixelFormatCount][kPixelFormatCount] = {};
    for (uint32_t s = static_cast<uint32_t>(PixelFormat::Pal1); s < kPixelFormatCount; ++s) {
        for (uint32_t d = static_cast<uint32_t>(PixelFormat::Rgb555); d < kPixelFormatCount; ++d) {
            auto source = static_cast<PixelFormat>(s);
            auto destination = static_cast<PixelFormat>(d);
            take[s][d] = s != d && !table.Find(source, destination) &&
                         FindRowRouteMiddle(table, source, destination) == PixelFormat::None &&
                         GraphBuildsPair(source, destination);
        }
    }
    for (uint32_t s = 0; s < kPixelFormatCount; ++s) {
        for (uint32_t d = 0; d < kPixelFormatCount; ++d) {
            if (take[s][d])
                RegisterConverterPairs(table, {static_cast<PixelFormat>(s)}, {static_cast<PixelFormat>(d)},
                                       ConvertWithGraph);
        }
    }
}

} // namespace sl
