/*
 * Places a source plane in a working plane and fills what it leaves open with a border value.
 * CopyWithBorders first settles the split into left border, picture and right border, then the
 * vertical one, and only then writes: the picture by memcpy or UpscaleImage2x, the borders after
 * it through FillBorder. CentredLeftBorder supplies the left border when the caller gives none.
 */
#include "filters/overlay_frame_borders.h"

#include "convert/upscale_2x.h"
#include "platform/fill_primitives.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// The border value over bytes bytes, the last partial word included, in
// the value's byte order (its low byte first).
void FillBorder(uint8_t* dst, uint32_t value, size_t bytes)
{
    FillDwords(dst, value, bytes);
    // With 7 bytes the loop runs for 4, 5 and 6 and writes the value's lowest three bytes, so the
    // pattern stays in step with the words before it.
    for (size_t i = bytes & ~size_t{3}; i < bytes; ++i)
        dst[i] = static_cast<uint8_t>(value >> (8 * (i & 3)));
}

} // namespace

// Clearing the low bit keeps half the border whole for a 4:2:0 chroma plane: a margin of 10 gives
// 5, then 4, and the right side takes the other 6.
int CentredLeftBorder(int dstWidth, int copiedWidth)
{
    int margin = dstWidth - copiedWidth;
    return margin > 0 ? (margin / 2) & ~1 : 0;
}

bool CopyWithBorders(const PlaneCopy& c)
{
    if (!c.dst || !c.src || c.dstWidth <= 0 || c.dstRows <= 0 || c.srcWidth <= 0 || c.srcRows <= 0 ||
        c.bytesPerPixel <= 0 || c.bytesPerPixel > 4)
        return false;
    int scale = c.doubled ? 2 : 1;
    int copiedWidth = c.srcWidth * scale;
    if (copiedWidth > c.dstWidth)
        return false;
    int left = c.leftBorder >= 0 ? c.leftBorder : CentredLeftBorder(c.dstWidth, copiedWidth);
    // A border passed in can push the picture past the right edge; this check also keeps the
    // unsigned rightBytes from wrapping.
    if (left + copiedWidth > c.dstWidth)
        return false;
    size_t pitch = static_cast<size_t>(c.dstWidth) * static_cast<size_t>(c.bytesPerPixel);
    size_t leftBytes = static_cast<size_t>(left) * static_cast<size_t>(c.bytesPerPixel);
    size_t copiedBytes = static_cast<size_t>(copiedWidth) * static_cast<size_t>(c.bytesPerPixel);
    size_t rightBytes = pitch - leftBytes - copiedBytes;

    // Rows: the source covers srcRows * scale rows; a taller source keeps its
    // middle rows, a shorter one is centred between whole border rows.
    long long covered = static_cast<long long>(c.srcRows) * scale;
    int top = covered < c.dstRows ? static_cast<int>((c.dstRows - covered) / 2) : 0;
    // Counted in source rows: 300 rows doubled cover 600, so a plane of 576 skips 24 / 2 / 2 = 6.
    int skippedSourceRows = covered > c.dstRows ? static_cast<int>((covered - c.dstRows) / 2 / scale) : 0;
    // With an odd number of output rows the doubled picture can end one row short, and the border
    // loop fills that row.
    int sourceRows =
        static_cast<int>(std::min<long long>(c.srcRows - skippedSourceRows, (c.dstRows - top) / scale));
    int contentRows = sourceRows * scale;
    const uint8_t* source = c.src + static_cast<ptrdiff_t>(skippedSourceRows) * c.srcPitch;
    uint8_t* content = c.dst + static_cast<size_t>(top) * pitch;

    if (c.doubled) {
        if (!c.subtype || !UpscaleImage2x(source, *c.subtype, content + leftBytes, static_cast<int>(pitch),
                                          c.srcPitch, c.srcWidth, sourceRows))
            return false;
    } else {
        for (int row = 0; row < sourceRows; ++row)
            std::memcpy(content + static_cast<size_t>(row) * pitch + leftBytes,
                        source + static_cast<ptrdiff_t>(row) * c.srcPitch, copiedBytes);
    }
    for (int row = 0; row < c.dstRows; ++row) {
        uint8_t* line = c.dst + static_cast<size_t>(row) * pitch;
        if (row < top || row >= top + contentRows) {
            FillBorder(line, c.border, pitch);
            continue;
        }
        FillBorder(line, c.border, leftBytes);
        FillBorder(line + leftBytes + copiedBytes, c.border, rightBytes);
    }
    return true;
}

} // namespace sl
