// The box blur of one overlay plane: the plain pass and the passes that
// compute only next to non-zero pixels.
#include <algorithm>
#include <cstring>

#include "platform/simd_flags.h"
#include "render/raster/overlay_blur.h"
#include "render/raster/overlay_blur_reach.h"
#include "render/raster/overlay_blur_spans.h"
#include "render/raster/scratch_pool.h"

namespace sl {

namespace {

// The box blur's working memory, kept between overlays (scratch_pool.h).
struct BoxBlurScratch {
    std::vector<PixelSpan> nonZero; // each row's non-zero pixels before a pass
    std::vector<PixelSpan> next;    // and after it
    std::vector<PixelSpan> spans;   // the pixels each row blurs
    std::vector<PixelSpan> held;    // the pixels each copy row holds
    std::vector<size_t> offsets;    // where each copy row starts in copy
    std::vector<uint8_t> copy;

    size_t Bytes() const
    {
        return (nonZero.capacity() + next.capacity() + spans.capacity() + held.capacity()) * sizeof(PixelSpan) +
               offsets.capacity() * sizeof(size_t) + copy.capacity();
    }
};

// Enough sets for the drawing thread and the preparation workers; a set
// that grew beyond 2 MiB (a huge blurred shape) is freed.
using CBoxBlurScratchPool = CScratchPool<BoxBlurScratch, 8, size_t(2) << 20>;

CBoxBlurScratchPool& BoxBlurScratchPool()
{
    static CBoxBlurScratchPool pool;
    return pool;
}

// One pass of BoxBlurPlane: the rows between firstRow and lastRow whose
// neighbours hold non-zero pixels (scratch.nonZero), from a copy of just the
// pixels they read. Leaves the rows' non-zero spans after the pass in
// scratch.nonZero (a span may hold zeros).
void BoxBlurPassNearCoverage(const OverlayPlane& plane, int32_t firstRow, int32_t lastRow, BoxBlurScratch& scratch,
                             BoxBlurRowSpanFunction rowSpan)
{
    const int32_t s = plane.pixelStep;
    const std::vector<PixelSpan>& nonZero = scratch.nonZero;
    const size_t height = static_cast<size_t>(plane.height);
    // The pixels each row blurs: next to its own or its neighbours'.
    std::vector<PixelSpan>& spans = scratch.spans;
    spans.assign(height, PixelSpan());
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        const PixelSpan near = HullOf(HullOf(nonZero[y - 1], nonZero[y]), nonZero[y + 1]);
        if (!near.Empty())
            spans[y] = {std::max(1, near.begin - 1), std::min(plane.width - 1, near.end + 1)};
    }
    // Each copy row holds the pixels its three output rows read, one on
    // either side of their spans, in 2-pixel-wide slots of the plane's
    // bytes.
    std::vector<PixelSpan>& held = scratch.held;
    std::vector<size_t>& offsets = scratch.offsets;
    held.assign(height, PixelSpan());
    offsets.assign(height, 0);
    size_t bytes = 0;
    for (int32_t q = firstRow - 1; q <= lastRow + 1; ++q) {
        PixelSpan read;
        for (int32_t y = std::max(firstRow, q - 1); y <= std::min(lastRow, q + 1); ++y)
            read = HullOf(read, spans[y]);
        if (read.Empty())
            continue;
        held[q] = {read.begin - 1, read.end + 1};
        offsets[q] = bytes;
        bytes += static_cast<size_t>(held[q].end - held[q].begin) * s;
    }
    // The SSE2 loads read a byte past a slot's last pixel.
    uint8_t* const copy = ScratchRoom(scratch.copy, bytes + 16);
    for (int32_t q = firstRow - 1; q <= lastRow + 1; ++q) {
        if (!held[q].Empty())
            std::memcpy(copy + offsets[q], plane.bytes + q * plane.rowStride + held[q].begin * s,
                        static_cast<size_t>(held[q].end - held[q].begin - 1) * s + 1);
    }
    std::vector<PixelSpan>& next = scratch.next;
    next.assign(nonZero.begin(), nonZero.end());
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        const PixelSpan span = spans[y];
        if (span.Empty())
            continue;
        const int32_t first = span.begin - 1;
        const auto rowAt = [&](int32_t q) { return copy + offsets[q] + (first - held[q].begin) * s; };
        rowSpan({rowAt(y - 1), rowAt(y), rowAt(y + 1), first}, plane.bytes + y * plane.rowStride, s, plane.width,
                span);
        next[y] = HullOf(span, nonZero[y]); // the row's end pixels keep their values
    }
    scratch.nonZero.swap(next);
}

} // namespace

uint8_t BoxBlurPixel(const uint8_t* a, const uint8_t* c, const uint8_t* b, int32_t s)
{
    int32_t v = 4 * c[0] + 2 * (c[-s] + c[s] + a[0] + b[0]) + a[-s] + a[s] + b[-s] + b[s];
    return static_cast<uint8_t>(v >> 4);
}

void BoxBlurRowSpan(const BoxCopyRows& copy, uint8_t* out, int32_t step, int32_t /*width*/, PixelSpan span)
{
    for (int32_t x = span.begin; x < span.end; ++x) {
        const ptrdiff_t at = ptrdiff_t(x - copy.first) * step;
        out[x * step] = BoxBlurPixel(copy.above + at, copy.centre + at, copy.below + at, step);
    }
}

void BoxBlurPass(const OverlayPlane& copy, const OverlayPlane& plane)
{
    if ((g_simdFlags & kSimdSse2) && copy.pixelStep == 2 && plane.pixelStep == 2)
        return BoxBlurPassSse2(copy, plane);
    for (int32_t y = 1; y < plane.height - 1; ++y) {
        const uint8_t* centre = copy.bytes + y * copy.rowStride;
        BoxBlurRowSpan({centre - copy.rowStride, centre, centre + copy.rowStride, 0},
                       plane.bytes + y * plane.rowStride, copy.pixelStep, plane.width, {1, plane.width - 1});
    }
}

void BoxBlurPlane(const OverlayPlane& plane, int32_t passes) { BoxBlurPlane(plane, passes, nullptr); }

void BoxBlurPlane(const OverlayPlane& plane, int32_t passes, const OverlayRowExtent* nonZeroRows)
{
    if (passes <= 0 || plane.width < 3 || plane.height < 3)
        return;
    const BoxBlurRowSpanFunction rowSpan =
        (g_simdFlags & kSimdSse2) && plane.pixelStep == 2 ? BoxBlurRowSpanSse2 : BoxBlurRowSpan;
    CBoxBlurScratchPool::CLease scratch(BoxBlurScratchPool());
    std::vector<PixelSpan>& nonZero = scratch->nonZero;
    NonZeroPixelsOfRows(plane, nonZero, nonZeroRows);
    for (int32_t pass = 0; pass < passes; ++pass) {
        int32_t top = 0;
        while (top < plane.height && nonZero[top].Empty())
            ++top;
        if (top == plane.height)
            return; // all 0 stays 0
        int32_t bottom = plane.height - 1;
        while (nonZero[bottom].Empty())
            --bottom;
        // A pixel whose 3 x 3 neighbours are all 0 stays 0.
        const int32_t firstRow = std::max(1, top - 1);
        const int32_t lastRow = std::min(plane.height - 2, bottom + 1);
        if (firstRow > lastRow)
            return;
        BoxBlurPassNearCoverage(plane, firstRow, lastRow, *scratch, rowSpan);
    }
}

} // namespace sl
