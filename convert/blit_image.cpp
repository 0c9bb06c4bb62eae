/*
 * Copies or converts the overlap of two images. BlitImage clips the size and turns exceptions into
 * false, then BlitWithFallback picks the route: a plane copy for equal layouts, a single table
 * converter, or two converters joined by a one-row buffer. The steps after BlitImage do not check
 * the size again and rely on it being positive and within both images. ConvertPaletteThenBlit
 * reuses the direct route to convert a palette as if it were a one-row picture.
 */
#include "convert/blit_image.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "convert/scratch_buffer.h"
#include "platform/copy_primitives.h"

namespace sl {

namespace {

// Rows below this width convert through a row on the stack, wider ones
// through a heap row.
constexpr int kStackRowPixels = 1024;

// The palette bytes ConvertPaletteThenBlit can hold: 256 entries of up to
// 3 bytes (4-byte destinations read the source palette directly).
constexpr uint32_t kConvertedPaletteBytes = 768;

// Layouts that need no entries pass even with a null palette. Same-layout copies never ask, so
// paletted images can be copied without one.
bool HasFullPalette(const ImageDesc& desc)
{
    uint32_t needed = PaletteEntriesOf(desc.format);
    return needed == 0 || (desc.palette && desc.paletteEntries >= needed);
}

// Runs a table converter after the checks every converter relies on.
bool RunConverter(BlitFn converter, const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    if (!HasFullPalette(src))
        return false;
    return converter(dst, src, width, height);
}

// Copies one plane of rows rows of rowBytes bytes; false when the row is
// too large for a pitch to span.
bool CopyPlane(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int64_t rowBytes,
               int64_t rows)
{
    if (rowBytes > INT32_MAX || rows > INT32_MAX)
        return false;
    CopyImageRect(dst, dstPitch, src, srcPitch, static_cast<size_t>(rowBytes), static_cast<size_t>(rows));
    return true;
}

} // namespace

bool CopyImagePlanes(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    // Two images of layout None compare as equal in BlitDirect and so arrive here, where they are
    // refused.
    if (PixelFormatIndex(dst.format) == 0)
        return false;
    const PixelFormatInfo& info = GetPixelFormatInfo(dst.format);
    int64_t units = width;
    int64_t rows = height;
    if (info.blockFlag) {
        // A partly covered block still counts as a whole one: width 5 with blocks of 2 gives (5 +
        // 1) / 2 = 3 units. The sum is 64-bit so that widths near INT_MAX do not overflow.
        units = (int64_t{width} + info.blockWidth - 1) / info.blockWidth;
        rows = ShiftRoundingUp(height, info.rowShift);
    }
    int64_t chromaRowBytes = int64_t{info.chromaBytesPerSample} * ShiftRoundingUp(width, info.chromaShiftX);
    int64_t chromaRows = ShiftRoundingUp(height, info.chromaShiftY);
    // Computed in 64 bits so the limit test sees the true size: 1000000000 units of 4 bytes are
    // 4000000000, above INT32_MAX, and are refused instead of wrapping.
    int64_t rowBytes = int64_t{info.bytesPerUnit} * units;
    if (rowBytes > INT32_MAX || chromaRowBytes > INT32_MAX)
        return false; // checked before any plane is written
    if (info.extraPlanes == 2 && !CopyPlane(dst.plane2, dst.pitch2, src.plane2, src.pitch2, chromaRowBytes, chromaRows))
        return false;
    if (info.extraPlanes >= 1 && !CopyPlane(dst.plane1, dst.pitch1, src.plane1, src.pitch1, chromaRowBytes, chromaRows))
        return false;
    return CopyPlane(dst.plane0, dst.pitch0, src.plane0, src.pitch0, rowBytes, rows);
}

bool BlitDirect(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    if (PixelFormatIndex(dst.format) == PixelFormatIndex(src.format))
        return CopyImagePlanes(dst, src, width, height);
    BlitFn converter = GetBlitterTable().Find(src.format, dst.format);
    return converter && RunConverter(converter, dst, src, width, height);
}

PixelFormat FindRowRouteMiddle(const BlitterTable& table, PixelFormat source, PixelFormat destination)
{
    const PixelFormatInfo& srcInfo = GetPixelFormatInfo(source);
    const PixelFormatInfo& dstInfo = GetPixelFormatInfo(destination);
    // The row route advances only plane0 and hands over one row at a time, so layouts with extra
    // planes and sources whose blocks span several rows cannot use it.
    if (srcInfo.extraPlanes || dstInfo.extraPlanes || srcInfo.blockHeight > 1 || srcInfo.rowSourceExcluded)
        return PixelFormat::None;
    for (PixelFormat candidate : {PixelFormat::PackedYuv32, PixelFormat::Rgb32}) {
        // Both halves must exist. A source that reaches PackedYuv32 still moves on to Rgb32 when
        // PackedYuv32 has no converter to the destination.
        if (table.Find(source, candidate) && table.Find(candidate, destination))
            return candidate;
    }
    return PixelFormat::None;
}

bool BlitViaIntermediate(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    const BlitterTable& table = GetBlitterTable();
    PixelFormat middle = FindRowRouteMiddle(table, src.format, dst.format);
    if (middle == PixelFormat::None)
        return false;
    BlitFn toMiddle = table.Find(src.format, middle);
    BlitFn fromMiddle = table.Find(middle, dst.format);

    uint32_t stackRow[kStackRowPixels];
    uint32_t* row = stackRow;
    // Width 1023 stays on the stack and asks for 0 heap bytes; width 1024 asks for 1025 * 4 =
    // 4100. Either way at least one spare entry follows the row.
    uint64_t heapBytes = width < kStackRowPixels ? 0 : (uint64_t{static_cast<uint32_t>(width)} + 1) * sizeof(uint32_t);
    // Where size_t is 32 bits, a width of 1073741824 needs 4294967300 bytes, which the cast below
    // would cut to 4. BlitImage turns the throw into false.
    if (heapBytes > SIZE_MAX)
        ThrowConversionError(); // a row no allocation can hold, not a size that wraps around
    // Declared at function level because row may point into it until the last row is converted.
    CScratchBuffer heapRow(static_cast<size_t>(heapBytes));
    if (width >= kStackRowPixels)
        row = static_cast<uint32_t*>(heapRow.Data());

    // One row, overwritten for each y. Its pitch is not set because no second row is ever stepped
    // to.
    ImageDesc middleRow;
    middleRow.plane0 = reinterpret_cast<uint8_t*>(row);
    middleRow.width = width;
    middleRow.height = 1;
    middleRow.format = middle;
    // The copies keep the palette, which RunConverter checks again for each row, and leave the
    // caller's records unchanged while plane0 advances.
    ImageDesc srcRow = src;
    ImageDesc dstRow = dst;
    srcRow.height = dstRow.height = 1;
    for (int y = 0; y < height; ++y) {
        // Each row passes through both converters before the next begins, so a failure at y = 10
        // leaves rows 0 to 9 already written.
        if (!RunConverter(toMiddle, middleRow, srcRow, width, 1) || !RunConverter(fromMiddle, dstRow, middleRow, width, 1))
            return false;
        srcRow.plane0 += srcRow.pitch0;
        dstRow.plane0 += dstRow.pitch0;
    }
    return true;
}

bool BlitWithFallback(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    // A pair with a direct route reports that route's result; the row route
    // is only for pairs that have none (it would redo a failed conversion).
    bool sameLayout = PixelFormatIndex(dst.format) == PixelFormatIndex(src.format);
    if (sameLayout || GetBlitterTable().Find(src.format, dst.format))
        return BlitDirect(dst, src, width, height);
    return BlitViaIntermediate(dst, src, width, height);
}

bool BlitImage(const ImageDesc& dst, const ImageDesc& src) noexcept
{
    try {
        int width = std::min(dst.width, src.width);
        int height = std::min(dst.height, src.height);
        // Tested before the zero case, so -1 x 0 is false. An empty overlap is true even for a
        // pair without a converter, as no layout has been looked at yet.
        if (width < 0 || height < 0)
            return false;
        if (width == 0 || height == 0)
            return true;
        return BlitWithFallback(dst, src, width, height);
    } catch (...) {
        // CConversionError, bad_alloc or anything a converter throws: the
        // callers are streaming and presenter threads.
        return false;
    }
}

bool ConvertPaletteThenBlit(const ImageDesc& dst, const ImageDesc& src, int width, int height,
                            PaletteKernelFn kernel)
{
    uint32_t entries = PaletteEntriesOf(src.format);
    // HasFullPalette also passes layouts without a palette, so zero entries must be refused
    // separately.
    if (entries == 0 || !HasFullPalette(src))
        return false;
    const PixelFormatInfo& dstInfo = GetPixelFormatInfo(dst.format);
    // 256 entries of 3 bytes fill the 768-byte buffer exactly; 4-byte layouts would need 1024 and
    // are refused.
    if (dstInfo.blockFlag || dstInfo.extraPlanes || dstInfo.bytesPerUnit == 0 ||
        dstInfo.bytesPerUnit * entries > kConvertedPaletteBytes)
        return false;

    alignas(16) uint8_t converted[kConvertedPaletteBytes];
    // The palette is viewed as an Rgb32 image one row high and as wide as its entry count, so the
    // Rgb32 converter for the destination layout does the work.
    ImageDesc paletteImage;
    paletteImage.plane0 = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(src.palette));
    paletteImage.width = static_cast<int32_t>(entries);
    paletteImage.height = 1;
    paletteImage.pitch0 = static_cast<int32_t>(entries * 4);
    paletteImage.format = PixelFormat::Rgb32;
    ImageDesc convertedImage;
    convertedImage.plane0 = converted;
    convertedImage.width = static_cast<int32_t>(entries);
    convertedImage.height = 1;
    convertedImage.pitch0 = static_cast<int32_t>(entries * dstInfo.bytesPerUnit);
    convertedImage.format = dst.format;
    if (!BlitDirect(convertedImage, paletteImage, static_cast<int>(entries), 1))
        return false;
    // The converted palette lives on this stack frame, so kernel may use it only until it returns.
    return kernel(dst.plane0, dst.pitch0, src.plane0, src.pitch0, width, height, converted);
}

} // namespace sl
