/*
 * Turns planar YUV frames into RGB or packed 4:2:2 rows, and converts between planar layouts.
 * ConvertPlanarYuvFrame goes output row by output row: it blends two neighbouring chroma rows,
 * filters the result across, and lets a row kernel join it with luma. ConvertPlanarToPlanar copies
 * luma and hands chroma to ResampleChromaPlane, which works the other way round, filtering across
 * first and then down. Both routes take their vertical filter from the subsampling shifts and the
 * CPU feature word, and repeat the edge row where a filter reaches past the plane.
 */
#include "convert/kernels/planar_yuv_frames.h"

#include <cstring>

#include "convert/kernels/yuv_to_rgb_rows.h"
#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"
#include "platform/fill_primitives.h"

namespace sl {

namespace {

// The row kernel for a target: the SSE2 or MMX fixed-point rows when the
// active word allows them (all give the same bytes), else the tables.
PlanarRowKernel RowKernelFor(YuvFrameTarget target, CpuFeatureFlags features)
{
    struct Choice {
        PlanarRowKernel plain, mmx, sse2;
    };
    // The order of these entries is tied to the indices in the switch below.
    static constexpr Choice kRgb[3] = {
        {ConvertPlanarRowToRgb555, ConvertPlanarRowToRgb555Mmx, ConvertPlanarRowToRgb555Sse2},
        {ConvertPlanarRowToRgb565, ConvertPlanarRowToRgb565Mmx, ConvertPlanarRowToRgb565Sse2},
        {ConvertPlanarRowToRgb32, ConvertPlanarRowToRgb32Mmx, ConvertPlanarRowToRgb32Sse2},
    };
    auto pick = [features](const Choice& c) {
        // SSE2 wins when both bits are set. Rgb24 and the 4:2:2 targets do not come through here
        // and have one kernel each.
        return (features & kCpuSse2) ? c.sse2 : (features & kCpuMmx) ? c.mmx : c.plain;
    };
    switch (target) {
    case YuvFrameTarget::Rgb555: return pick(kRgb[0]);
    case YuvFrameTarget::Rgb565: return pick(kRgb[1]);
    case YuvFrameTarget::Rgb24: return ConvertPlanarRowToRgb24;
    case YuvFrameTarget::Rgb32: return pick(kRgb[2]);
    case YuvFrameTarget::Uyvy: return ConvertPlanarRowToUyvy;
    default: return ConvertPlanarRowToYuy2;
    }
}

// The two-row blend for a vertical chroma shift, with its start phase and
// step per row in eighths of a chroma row: halved rows sit between the
// luma rows at 3/4 and 1/4 of the way, quartered rows at 5/8, 7/8, 1/8, 3/8.
struct PhaseBlend {
    RowBlendFn fn;
    int start;
    int step;
};
// The start phases of 5 and 6 place the first luma row above the centre of chroma row 0. The start
// of 8 for unshifted chroma wraps to phase 0 on each row, so current simply follows the output
// row.
PhaseBlend PhaseBlendFor(int vShift, FilterPath path)
{
    switch (vShift) {
    case 0: return {nullptr, 8, 8};
    case 1: return {BlendRowsQuarterFor(path), 6, 4};
    default: return {BlendRowsEighths, 5, 2};
    }
}

} // namespace

void ConvertPlanarYuvFrame(uint8_t* dst, ptrdiff_t dstPitch, YuvFrameTarget target, const PlanarImage& src,
                           PlanarYuvLayout srcLayout, int width, int height)
{
    // Returning here also keeps a negative width out of the buffer size below.
    if (width <= 0 || height <= 0)
        return;
    CpuFeatureFlags features = GetCpuFeatures();
    bool mmx = (features & kCpuMmx) != 0;
    FilterPath path = FilterPathFor(features);
    bool rgb = target != YuvFrameTarget::Uyvy && target != YuvFrameTarget::Yuy2;

    int chromaWidth = ShiftUp(width, srcLayout.hShift);
    int chromaRows = ShiftUp(height, srcLayout.vShift);
    // RGB needs a chroma sample per pixel, 4:2:2 one per pair; an odd width still gets a sample
    // for its last, half-filled pair.
    int filteredCount = rgb ? width : (width + 1) / 2;
    ChromaRowFilter across = ChooseChromaRowFilter(
        SitingOf(srcLayout), rgb ? ChromaRowSiting{0, false} : ChromaRowSiting{1, false}, path);
    PhaseBlend down = PhaseBlendFor(srcLayout.vShift, path);
    PlanarRowKernel rowKernel = RowKernelFor(target, features);

    // Blended Cb and Cr rows, then filtered Cb and Cr rows.
    auto round16 = [](int n) { return (n + 15) & ~15; };
    int blendedBytes = round16(chromaWidth), filteredBytes = round16(filteredCount);
    // Four rows back to back, each rounded up to 16 bytes. A width of 100 with hShift 1 gives
    // blended rows of 64 bytes and filtered rows of 112.
    std::vector<uint8_t> buffer(2 * (blendedBytes + filteredBytes) + 1);
    uint8_t* blended[2] = {buffer.data(), buffer.data() + blendedBytes};
    uint8_t* filtered[2] = {blended[1] + blendedBytes, blended[1] + blendedBytes + filteredBytes};

    // Both rows start at 0, so the output rows above the centre of the first chroma row blend it
    // with itself.
    int current = 0, next = 0, phase = down.start;
    for (int r = 0; r < height; ++r) {
        // Crossing a whole chroma row moves the pair down by one. For vShift 1 and height 4 the
        // (current, next, phase) triples are (0,0,6), (0,1,2), (0,1,6), (1,1,2); the limit on next
        // repeats the last row at the bottom.
        if (phase >= 8) {
            phase -= 8;
            current = next;
            next = std::min(next + 1, chromaRows - 1);
        }
        const uint8_t* chroma[2];
        for (int p = 0; p < 2; ++p) {
            const uint8_t* rows[2] = {RowAt(src.plane[p + 1], src.pitch[p + 1], current),
                                      RowAt(src.plane[p + 1], src.pitch[p + 1], next)};
            // Each stage replaces this pointer only when it runs, so with neither needed the row
            // kernel reads the source plane directly.
            chroma[p] = rows[0];
            if (phase != 0 && down.fn) {
                // The shift turns eighths into 1/256: phase 6 becomes 192. Phase is below 8 here,
                // so the result fits a byte.
                down.fn(blended[p], rows, chromaWidth, static_cast<uint8_t>(phase << 5));
                chroma[p] = blended[p];
            }
            if (across) {
                across(filtered[p], chroma[p], chromaWidth, filteredCount);
                chroma[p] = filtered[p];
            }
        }
        rowKernel(RowAt(dst, dstPitch, r), RowAt(src.plane[0], src.pitch[0], r), chroma[0], chroma[1], width);
        phase += down.step;
    }
    if (mmx)
        EndSimd();
}

namespace {

// The vertical filter between two chroma row counts, by the difference of
// the vertical shifts: how many source rows it combines, and the position
// of the first destination row and the step, in 1/256 of a source row.
struct PositionFilter {
    RowBlendFn fn;
    int rows;
    int start;
    int step;
};
// The position names the newest row of the window, not its centre. For case -2, 1280 is row 5, so
// the first window is rows -2 to 5, centred on source rows 0 to 3 that the output row replaces.
// The two-row cases use the same phases as PhaseBlendFor.
PositionFilter PositionFilterFor(int shiftDifference, FilterPath path)
{
    switch (shiftDifference) {
    case -2: return {IgnoringPhase<FilterRows8Tap>, 8, 1280, 1024};
    case -1: return {IgnoringPhase<FilterRows4Tap>, 4, 512, 512};
    case 0: return {nullptr, 1, 0, 256};
    case 1: return {BlendRowsQuarterFor(path), 2, 192, 128};
    default: return {BlendRowsEighths, 2, 160, 64};
    }
}

} // namespace

void ResampleChromaPlane(uint8_t* dst, ptrdiff_t dstPitch, PlanarYuvLayout dstLayout, const uint8_t* src,
                         ptrdiff_t srcPitch, PlanarYuvLayout srcLayout, int width, int height)
{
    // An empty image would leave no rows, and the clamp in sourceRow needs at least one.
    if (width <= 0 || height <= 0)
        return;
    FilterPath path = FilterPathFor(GetCpuFeatures());
    int srcWidth = ShiftUp(width, srcLayout.hShift), srcRows = ShiftUp(height, srcLayout.vShift);
    int dstWidth = ShiftUp(width, dstLayout.hShift), dstRows = ShiftUp(height, dstLayout.vShift);
    ChromaRowFilter across = ChooseChromaRowFilter(SitingOf(srcLayout), SitingOf(dstLayout), path);
    PositionFilter down = PositionFilterFor(srcLayout.vShift - dstLayout.vShift, path);

    // Windows reach above the first row and below the last, so indices are clamped to the plane.
    auto sourceRow = [&](int index) { return RowAt(src, srcPitch, std::clamp(index, 0, srcRows - 1)); };
    if (!down.fn) {
        for (int k = 0; k < dstRows; ++k) {
            if (across)
                across(RowAt(dst, dstPitch, k), sourceRow(k), srcWidth, dstWidth);
            else
                memcpy(RowAt(dst, dstPitch, k), sourceRow(k), dstWidth);
        }
    } else {
        // One slot per row of the window is enough, because positions only move down and a row is
        // never needed again once it leaves the window.
        CChromaRowRing ring(down.rows, (dstWidth + 15) & ~15, 1);
        const uint8_t* rows[8];
        for (int k = 0; k < dstRows; ++k) {
            int pos = down.start + k * down.step, last = pos >> 8;
            if (across) {
                // Must come before ring.Row, which can only return rows that have entered. Each
                // source row is filtered across once, even when several output rows use it.
                ring.Advance(last, srcRows, [&](int index, auto slot) {
                    across(slot(0), sourceRow(index), srcWidth, dstWidth);
                });
            }
            for (int t = 0; t < down.rows; ++t) {
                // Rows go oldest first. In the halved-to-full case, k = 1 gives pos 320: last is
                // 1, the rows are 0 and 1, and the phase is 64.
                int index = last - down.rows + 1 + t;
                rows[t] = across ? ring.Row(0, index) : sourceRow(index);
            }
            down.fn(RowAt(dst, dstPitch, k), rows, dstWidth, static_cast<uint8_t>(pos & 0xFF));
        }
    }
    if (path != FilterPath::Plain)
        EndSimd();
}

void ConvertPlanarToPlanar(const PlanarImage& dst, PlanarYuvLayout dstLayout, const PlanarImage& src,
                           PlanarYuvLayout srcLayout, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    CopyImageRect(dst.plane[0], dst.pitch[0], src.plane[0], src.pitch[0], width, height);
    // Grey output returns before its chroma plane pointers are looked at.
    if (dstLayout.grey)
        return;
    int chromaWidth = ShiftUp(width, dstLayout.hShift), chromaRows = ShiftUp(height, dstLayout.vShift);
    for (int p = 1; p < 3; ++p) {
        // A grey source has no chroma to resample, so its chroma planes are not read.
        if (srcLayout.grey)
            FillPlane(dst.plane[p], dst.pitch[p], 128, chromaWidth, chromaRows);
        else
            ResampleChromaPlane(dst.plane[p], dst.pitch[p], dstLayout, src.plane[p], src.pitch[p], srcLayout,
                                width, height);
    }
}

} // namespace sl
