// The rows and columns a separable blur can reach from a plane's coverage.
#include "render/raster/overlay_blur_reach.h"

#include <algorithm>

#include "platform/simd_flags.h"

namespace sl {

namespace {

// For each row y the hull of spans[y - h .. y + h], rows wrapped around the
// plane, into hulls; every row's hull when the window holds them all.
void HullsOfWindows(const std::vector<PixelSpan>& spans, int32_t h, std::vector<PixelSpan>& hulls)
{
    const int32_t rows = static_cast<int32_t>(spans.size());
    const auto widen = [](PixelSpan& hull, const PixelSpan& span) { hull = HullOf(hull, span); };
    // Such a window touches every row, so one hull serves them all. Past this test h is less than
    // rows, which is what lets a single add or subtract of rows below bring q back into range. The
    // 64-bit product cannot overflow for a large h.
    if (2 * int64_t(h) + 1 >= rows) {
        PixelSpan all;
        for (const PixelSpan& span : spans)
            widen(all, span);
        hulls.assign(spans.size(), all);
        return;
    }
    hulls.assign(spans.size(), PixelSpan());
    for (int32_t y = 0; y < rows; ++y) {
        // With 10 rows and h = 2, row 0 takes q = -2 .. 2, that is rows 8, 9, 0, 1 and 2.
        for (int32_t q = y - h; q <= y + h; ++q)
            widen(hulls[y], spans[q < 0 ? q + rows : (q >= rows ? q - rows : q)]);
    }
}

} // namespace

PixelSpan HullOf(PixelSpan a, PixelSpan b)
{
    // An empty span's bounds must stay out of the min and max: a default {0, 0} would pull begin
    // to 0.
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

PixelSpan NonZeroPixels(const uint8_t* row, int32_t count, int32_t step)
{
    int32_t first = 0;
    while (first < count && row[first * step] == 0)
        ++first;
    if (first == count)
        return {};
    int32_t last = count - 1;
    // Needs no lower bound, since the non-zero pixel at first stops it.
    while (row[last * step] == 0)
        --last;
    return {first, last + 1};
}

void NonZeroPixelsOfRows(const OverlayPlane& plane, std::vector<PixelSpan>& spans,
                         const OverlayRowExtent* nonZeroRows)
{
    spans.resize(static_cast<size_t>(plane.height));
    if (nonZeroRows) {
        for (int32_t y = 0; y < plane.height; ++y) {
            const PixelSpan cut = {std::max(nonZeroRows[y].first, 0), std::min(nonZeroRows[y].last, plane.width)};
            // An extent wholly outside the row comes out inverted, {12, 20} at width 10 as {12,
            // 10}, and is stored as {0, 0}.
            spans[y] = cut.Empty() ? PixelSpan() : cut;
        }
        return;
    }
    const bool sse2 = (g_simdFlags & kSimdSse2) && plane.pixelStep == 2;
    for (int32_t y = 0; y < plane.height; ++y) {
        const uint8_t* row = plane.bytes + y * plane.rowStride;
        spans[y] = sse2 ? NonZeroPixelsSse2(row, plane.width) : NonZeroPixels(row, plane.width, plane.pixelStep);
    }
}

std::vector<PixelSpan> NonZeroPixelsOfRows(const OverlayPlane& plane)
{
    std::vector<PixelSpan> spans;
    NonZeroPixelsOfRows(plane, spans);
    return spans;
}

void FindBlurReach(const OverlayPlane& plane, int32_t h, BlurReach& reach, const OverlayRowExtent* nonZeroRows)
{
    NonZeroPixelsOfRows(plane, reach.rowPass, nonZeroRows);
    for (PixelSpan& span : reach.rowPass) {
        // Widening an empty {0, 0} would give [-h, h) and so mark a blank row as fully covered.
        if (span.Empty())
            continue;
        span.begin -= h;
        span.end += h;
        // One span cannot hold a piece at either end. At width 20 and h = 3, [1, 5) widens to [-2,
        // 8), whose -2 and -1 are pixels 18 and 19.
        if (span.begin < 0 || span.end > plane.width)
            span = {0, plane.width};
    }
    HullsOfWindows(reach.rowPass, h, reach.columnPass);
    // Each window includes its own row, so scratchRead[y] contains columnPass[y], which contains
    // rowPass[y]. GaussianBlurPlane relies on this when it sizes the zero fills on either side of
    // rowPass[y].
    HullsOfWindows(reach.columnPass, h, reach.scratchRead);
}

BlurReach FindBlurReach(const OverlayPlane& plane, int32_t h)
{
    BlurReach reach;
    FindBlurReach(plane, h, reach);
    return reach;
}

} // namespace sl
