/*
 * Converts an RGB or packed 4:2:2 frame to planar YUV in one pass over the source. A row function
 * splits each row into luma and chroma; the chroma then passes through an optional horizontal
 * filter and, for vertically subsampled layouts, a ring of recent rows feeding a vertical filter.
 * Luma is written as a side effect of converting a row, so all rows must be converted even where
 * their chroma is no longer needed.
 */
#include "convert/kernels/to_planar_yuv_frame.h"

#include <cstring>

#include "convert/kernels/rgb_to_yuv_rows.h"
#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"

namespace sl {

namespace {

// The functions share a signature but not a chroma width: the RGB ones write width samples, the
// 4:2:2 ones (width + 1) / 2.
RgbRowToPlanarFn RowFunctionFor(YuvFrameSource source)
{
    switch (source) {
    case YuvFrameSource::Rgb555: return Rgb555RowToPlanar;
    case YuvFrameSource::Rgb565: return Rgb565RowToPlanar;
    case YuvFrameSource::Rgb24: return Rgb24RowToPlanar;
    case YuvFrameSource::Rgb32: return Rgb32RowToPlanar;
    case YuvFrameSource::Uyvy: return UyvyRowToPlanar;
    default: return Yuy2RowToPlanar;
    }
}

} // namespace

void ConvertToPlanarYuvFrame(const PlanarImage& dst, PlanarYuvLayout dstLayout, const uint8_t* src,
                             ptrdiff_t srcPitch, YuvFrameSource source, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    CpuFeatureFlags features = GetCpuFeatures();
    bool packed422 = source == YuvFrameSource::Uyvy || source == YuvFrameSource::Yuy2;
    ChromaRowSiting from = packed422 ? ChromaRowSiting{1, false} : ChromaRowSiting{0, false};
    // A lone last pixel still has a chroma sample, so width 5 gives 3.
    int sourceChroma = packed422 ? (width + 1) / 2 : width;
    int chromaWidth = ShiftUp(width, dstLayout.hShift);
    ChromaRowFilter across = ChooseChromaRowFilter(from, SitingOf(dstLayout), FilterPathFor(features));
    RgbRowToPlanarFn rowFunction = RowFunctionFor(source);

    // Converts source row r: luma into the destination, chroma into cb and cr
    // (of chromaWidth), through the temporary rows when it is filtered.
    std::vector<uint8_t> temporary(across ? 2 * static_cast<size_t>(sourceChroma) : 0);
    // Each call overwrites the temporary rows, so their content must be filtered before the next
    // row is converted.
    auto convertRow = [&](int r, uint8_t* cb, uint8_t* cr) {
        uint8_t* y = RowAt(dst.plane[0], dst.pitch[0], r);
        // No horizontal filter is needed, so the row function writes straight to the target rows.
        if (!across) {
            rowFunction(y, cb, cr, RowAt(src, srcPitch, r), width);
            return;
        }
        uint8_t* tcb = temporary.data();
        uint8_t* tcr = tcb + sourceChroma;
        rowFunction(y, tcb, tcr, RowAt(src, srcPitch, r), width);
        across(cb, tcb, sourceChroma, chromaWidth);
        across(cr, tcr, sourceChroma, chromaWidth);
    };

    if (dstLayout.vShift == 0) {
        for (int r = 0; r < height; ++r)
            convertRow(r, RowAt(dst.plane[1], dst.pitch[1], r), RowAt(dst.plane[2], dst.pitch[2], r));
    } else {
        // The window is centred on the source rows that one chroma row covers. Halved: k = 0 ends
        // at row 2 and takes rows -1..2, centred between 0 and 1. Quartered: it ends at 5 and
        // takes -2..5, centred between 1 and 2.
        int taps = dstLayout.vShift == 1 ? 4 : 8;
        int start = dstLayout.vShift == 1 ? 2 : 5, step = 1 << dstLayout.vShift;
        // One ring row per tap for two planes, with the row width rounded up to a multiple of 16:
        // 20 becomes 32.
        CChromaRowRing ring(taps, (chromaWidth + 15) & ~15, 2);
        const uint8_t* rows[8];
        int chromaRows = ShiftUp(height, dstLayout.vShift);
        for (int k = 0; k < chromaRows; ++k) {
            int last = start + k * step;
            // Must come before ring.Row, as it converts the rows the window newly reaches.
            ring.Advance(last, height, [&](int r, auto slot) { convertRow(r, slot(0), slot(1)); });
            // Plane 0 of the ring is Cb and 1 is Cr, going to destination planes 1 and 2. The row
            // pointers run from the oldest row to the newest.
            for (int p = 0; p < 2; ++p) {
                for (int t = 0; t < taps; ++t)
                    rows[t] = ring.Row(p, last - taps + 1 + t);
                uint8_t* out = RowAt(dst.plane[p + 1], dst.pitch[p + 1], k);
                if (taps == 4)
                    FilterRows4Tap(out, rows, chromaWidth);
                else
                    FilterRows8Tap(out, rows, chromaWidth);
            }
        }
        // Rows below the last chroma row's reach still need their luma.
        ring.Advance(height - 1, height, [&](int r, auto slot) { convertRow(r, slot(0), slot(1)); });
    }
    // MMX code leaves the x87 registers marked as in use, so the state is released once all
    // filtering is done.
    if (features & kCpuMmx)
        EndSimd();
}

} // namespace sl
