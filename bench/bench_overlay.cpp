// The overlay filter's first touch of every frame at 1920x1080: the copy
// into the working frame with its borders (a 1920x800 picture letterboxed
// to 1080 rows), per layout, against memcpy of the same bytes; and the SD
// doubled path (720x576 upscaled into 1440x1152).
#include <windows.h>

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "filters/overlay_frame_borders.h"

namespace {

using namespace sl;

constexpr int kRepeats = 15;

// Sizes are in pixels of the plane itself, so a 4:2:0 chroma plane has half the luma width and
// rows.
struct PlanePlan {
    int dstWidth, dstRows, srcWidth, srcRows, bytesPerPixel;
    uint32_t border;
};

// Returns the median of CopyWithBorders over all planes of one frame and stores that of the plain
// copy in memcpyMs, which must not be null. All buffers are allocated before the timing starts.
double CopyPlanesMs(const std::vector<PlanePlan>& planes, bool doubled, const GUID& subtype, double* memcpyMs)
{
    std::vector<std::vector<uint8_t>> sources, targets;
    for (const PlanePlan& p : planes) {
        sources.emplace_back(static_cast<size_t>(p.srcWidth) * p.srcRows * p.bytesPerPixel, 0x5A);
        targets.emplace_back(static_cast<size_t>(p.dstWidth) * p.dstRows * p.bytesPerPixel, 0);
    }
    double ms = slbench::MedianMs(kRepeats, [&] {
        for (size_t i = 0; i < planes.size(); ++i) {
            const PlanePlan& p = planes[i];
            PlaneCopy copy{targets[i].data(),
                           p.dstWidth,
                           p.dstRows,
                           sources[i].data(),
                           p.srcWidth * p.bytesPerPixel,
                           p.srcWidth,
                           p.srcRows,
                           p.bytesPerPixel,
                           p.border,
                           doubled,
                           &subtype};
            // Planes after the first are chroma, so the first must be luma. Their left border is
            // half the luma border rather than centred on its own, which keeps both lined up. The
            // luma width is doubled first when the picture is.
            if (i > 0)
                copy.leftBorder =
                    CentredLeftBorder(planes[0].dstWidth, planes[0].srcWidth * (doubled ? 2 : 1)) / 2;
            CopyWithBorders(copy);
        }
    });
    *memcpyMs = slbench::MedianMs(kRepeats, [&] {
        // The smaller size keeps the copy inside both buffers. In these cases that is the source:
        // 1920 x 800 of 1920 x 1080 luma bytes, or 720 x 576 of 1440 x 1152.
        for (size_t i = 0; i < planes.size(); ++i)
            std::memcpy(targets[i].data(), sources[i].data(), std::min(targets[i].size(), sources[i].size()));
    });
    return ms;
}

SL_BENCHMARK(OverlayWorkingFrameCopy)
{
    // A packed layout has one plane with its full pixel size; YV12 has three planes of one byte
    // per pixel, luma first.
    struct Case {
        const char* name;
        std::vector<PlanePlan> planes;
        bool doubled;
        GUID subtype;
    } cases[] = {
        {"YV12 1920x800 in 1920x1080",
         {{1920, 1080, 1920, 800, 1, kBorderLuma},
          {960, 540, 960, 400, 1, kBorderChroma},
          {960, 540, 960, 400, 1, kBorderChroma}},
         false,
         MEDIASUBTYPE_YV12},
        {"YUY2 1920x800 in 1920x1080", {{1920, 1080, 1920, 800, 2, kBorderYuy2}}, false, MEDIASUBTYPE_YUY2},
        {"RGB32 1920x800 in 1920x1080", {{1920, 1080, 1920, 800, 4, kBorderRgb}}, false, MEDIASUBTYPE_RGB32},
        {"YV12 720x576 doubled to 1440x1152",
         {{1440, 1152, 720, 576, 1, kBorderLuma},
          {720, 576, 360, 288, 1, kBorderChroma},
          {720, 576, 360, 288, 1, kBorderChroma}},
         true,
         MEDIASUBTYPE_YV12},
    };
    for (const Case& c : cases) {
        double memcpyMs = 0;
        double ms = CopyPlanesMs(c.planes, c.doubled, c.subtype, &memcpyMs);
        slbench::Report(std::string(c.name) + " ms per frame", ms, "ms");
        // For the doubled case the filter's copy writes four times the source bytes, so this
        // figure is a floor rather than an equal amount of work.
        slbench::Report(std::string(c.name) + " memcpy of the source bytes", memcpyMs, "ms");
    }
}

} // namespace
