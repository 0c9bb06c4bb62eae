/*
 * Validates a blend request, clips it to picture and frame, then walks the remaining rows and
 * hands each to the row routine for its layout. Every check comes before the first write, so a
 * refused call leaves the frame untouched. Rows are counted from the top of the image throughout,
 * and FrameRow alone turns them into memory rows. For the 4:2:0 layouts the main loop writes only
 * luma, and BlendChromaPlanes follows with the same clipped span.
 */
#include "pictures/memory_picture_blend.h"

#include "platform/simd_flags.h"
#include "pictures/memory_picture_blend_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace sl {

namespace {

// For the 4:2:0 layouts this is the size in the luma plane; the chroma planes use half the column
// instead. The default serves the 32-bit layouts, since unknown types are refused before the call.
int BytesPerPixel(int32_t type)
{
    switch (type) {
    case PictureBufferRgb24:
        return 3;
    case PictureBufferRgb565:
    case PictureBufferRgb555:
    case PictureBufferYuy2:
        return 2;
    case PictureBufferYv12:
    case PictureBufferI420:
        return 1;
    default:
        return 4;
    }
}

bool PairsColumns(int32_t type)
{
    return type == PictureBufferYuy2 || type == PictureBufferYv12 || type == PictureBufferI420;
}

// Yuy2 is absent because it stores chroma on every row and shares it only between columns.
bool PairsRows(int32_t type) { return type == PictureBufferYv12 || type == PictureBufferI420; }

int64_t RoundUpEven(int64_t value) { return (value + 1) & ~int64_t{1}; }

// The part of the source and destination that both lie inside their
// bitmaps, in picture pixels and display rows of the frame.
struct BlendSpan {
    // 64 bits keep sums and differences of extreme RECT edges from overflowing. Width and height
    // become zero or negative when nothing is left.
    int64_t sourceX, sourceY;
    int64_t frameX, frameY;
    int64_t width, height;
};

// Each side is cut by the larger of the two overhangs, and the same cut moves source and
// destination so that they stay in step. With source columns 0 to 10, destination -4 to 6 and a
// frame 5 wide, the left cut is 4 and the right cut 1, giving sourceX 4, frameX 0 and width 5. The
// right and bottom cuts are not rounded, so width and height can be odd even for paired layouts.
BlendSpan ClipSpan(int32_t type, const RECT& source, const RECT& destination, int64_t pictureWidth,
                   int64_t pictureHeight, int64_t frameWidth, int64_t frameHeight)
{
    int64_t cutLeft = std::max<int64_t>({0, -int64_t{destination.left}, -int64_t{source.left}});
    int64_t cutTop = std::max<int64_t>({0, -int64_t{destination.top}, -int64_t{source.top}});
    const int64_t cutRight = std::max<int64_t>(
        {0, destination.right - frameWidth, source.right - pictureWidth});
    const int64_t cutBottom = std::max<int64_t>(
        {0, destination.bottom - frameHeight, source.bottom - pictureHeight});
    if (PairsColumns(type))
        cutLeft = RoundUpEven(cutLeft);
    if (PairsRows(type))
        cutTop = RoundUpEven(cutTop);
    BlendSpan span;
    span.sourceX = source.left + cutLeft;
    span.sourceY = source.top + cutTop;
    span.frameX = destination.left + cutLeft;
    span.frameY = destination.top + cutTop;
    span.width = int64_t{source.right} - source.left - cutLeft - cutRight;
    span.height = int64_t{source.bottom} - source.top - cutTop - cutBottom;
    return span;
}

// Display row to memory: a bottom-up frame stores the top row last.
uint8_t* FrameRow(uint8_t* bits, int64_t pitch, int64_t rows, bool bottomUp, int64_t row)
{
    // rows must be the row count of the plane being addressed: in a bottom-up frame of 480 rows,
    // display row 0 is luma row 479 but chroma row 239.
    const int64_t memoryRow = bottomUp ? rows - 1 - row : row;
    return bits + static_cast<ptrdiff_t>(memoryRow * pitch);
}

void BlendChromaPlanes(const PictureBuffer& picture, const BlendSpan& span,
                       const PictureBuffer& target, bool bottomUp, int64_t frameHeight)
{
    const int64_t lumaPitch = std::abs(int64_t{target.pitch});
    const int64_t chromaPitch = target.chromaPitch != 0 ? target.chromaPitch : lumaPitch / 2;
    uint8_t* planeU;
    uint8_t* planeV;
    if (target.bitsU && target.bitsV) {
        planeU = target.bitsU;
        planeV = target.bitsV;
    } else {
        // With a luma pitch of 720, 480 rows and a chroma pitch of 360, the first plane starts at
        // byte 345600 and the second 86400 bytes later. One plane pointer alone is not enough:
        // unless both are set, both positions are derived here.
        uint8_t* first = target.bits + static_cast<ptrdiff_t>(lumaPitch * frameHeight);
        uint8_t* second = first + static_cast<ptrdiff_t>(chromaPitch * frameHeight / 2);
        planeU = target.type == PictureBufferI420 ? first : second;
        planeV = target.type == PictureBufferI420 ? second : first;
    }
    // Only whole 2 x 2 blocks carry chroma: the frame's chroma planes have
    // |height| / 2 rows and the span starts on even columns and rows.
    const int64_t chromaRows = frameHeight / 2;
    // The halving drops an odd last column, and the loop bound below drops an odd last row.
    const int pairs = static_cast<int>(span.width / 2);
    for (int64_t k = 0; k < span.height / 2; ++k) {
        // Chroma row frameY / 2 + k covers two luma rows: with frameY 10 and k 1, chroma row 6
        // takes its colour from the picture rows that land on frame rows 12 and 13.
        const int64_t chromaRow = span.frameY / 2 + k;
        const auto* top = reinterpret_cast<const uint32_t*>(
                              picture.bits +
                              static_cast<ptrdiff_t>((span.sourceY + 2 * k) * picture.pitch)) +
                          span.sourceX;
        const auto* bottom = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(top) + picture.pitch);
        uint8_t* u = FrameRow(planeU, chromaPitch, chromaRows, bottomUp, chromaRow) +
                     span.frameX / 2;
        uint8_t* v = FrameRow(planeV, chromaPitch, chromaRows, bottomUp, chromaRow) +
                     span.frameX / 2;
        BlendRowChroma(u, v, top, bottom, pairs);
    }
}

} // namespace

HRESULT BlendMemoryPicture(const PictureBuffer& picture, const RECT& source,
                           const RECT& destination, const PictureBuffer& target)
{
    const int32_t type = picture.type;
    if (target.type != type)
        return E_INVALIDARG;
    // The range test treats these two values as the ends of the known types. A new type between
    // them would pass it and needs a case in the switch below, which has no default and would
    // blend nothing.
    if (type < PictureBufferArgb32 || type > PictureBufferStraightArgb)
        return E_NOTIMPL;
    const bool bottomUp = target.height < 0;
    if (bottomUp && type == PictureBufferStraightArgb)
        return E_NOTIMPL;
    if (!target.bits || !picture.bits)
        return E_POINTER;

    // The sizes are compared in 64 bits, where the differences cannot overflow. Equal sizes are
    // required because pixels are copied one to one, without scaling.
    const int64_t width = int64_t{source.right} - source.left;
    const int64_t height = int64_t{source.bottom} - source.top;
    if (width != int64_t{destination.right} - destination.left ||
        height != int64_t{destination.bottom} - destination.top)
        return E_INVALIDARG;
    // The OR has its low bit set when either edge is odd, negative edges included: -4 passes and
    // -3 is refused.
    if (PairsColumns(type) && ((source.left | destination.left) & 1))
        return E_INVALIDARG;
    if (PairsRows(type) && ((source.top | destination.top) & 1))
        return E_INVALIDARG;

    // A negative width counts as an empty frame, whereas a negative height only marks the row
    // order. Its negation is done in 64 bits because the lowest 32-bit value has no positive
    // counterpart.
    const int64_t frameWidth = std::max<int32_t>(target.width, 0);
    const int64_t frameHeight = bottomUp ? -int64_t{target.height} : int64_t{target.height};
    const BlendSpan span =
        ClipSpan(type, source, destination, std::max<int32_t>(picture.width, 0),
                 std::max<int32_t>(picture.height, 0), frameWidth, frameHeight);
    if (span.width <= 0 || span.height <= 0)
        return S_OK;

    // Clipping has limited the width to that of the frame, so it fits an int.
    const int count = static_cast<int>(span.width);
    const int64_t columnOffset = span.frameX * BytesPerPixel(type);
    const BlendRowPacked422Fn blendPacked422 = PickBlendRowPacked422(g_simdFlags);
    for (int64_t k = 0; k < span.height; ++k) {
        const auto* from = reinterpret_cast<const uint32_t*>(
                               picture.bits +
                               static_cast<ptrdiff_t>((span.sourceY + k) * picture.pitch)) +
                           span.sourceX;
        uint8_t* to = FrameRow(target.bits, target.pitch, frameHeight, bottomUp, span.frameY + k) +
                      static_cast<ptrdiff_t>(columnOffset);
        switch (type) {
        case PictureBufferArgb32:
            BlendRowRgb32(to, from, count);
            break;
        case PictureBufferRgb24:
            BlendRowRgb24(to, from, count);
            break;
        case PictureBufferRgb565:
            BlendRowRgb565(to, from, count);
            break;
        case PictureBufferRgb555:
            BlendRowRgb555(to, from, count);
            break;
        case PictureBufferYuy2:
            // A clipped count of 5 gives two pairs, which fill 8 bytes; the last pixel then goes
            // to to + 8 and is read from from + 4.
            blendPacked422(to, from, count / 2);
            if (count & 1)
                BlendLonePacked422(to + 4 * (count / 2), from + 2 * (count / 2));
            break;
        case PictureBufferYv12:
        case PictureBufferI420:
            BlendRowLuma(to, from, count);
            break;
        case PictureBufferAyuv32:
            BlendRowAyuv(to, from, count);
            break;
        case PictureBufferStraightArgb:
            BlendRowStraightArgb(to, from, count);
            break;
        }
    }
    // One chroma row needs two picture rows, so chroma gets a pass of its own after the luma.
    if (PairsRows(type))
        BlendChromaPlanes(picture, span, target, bottomUp, frameHeight);
    return S_OK;
}

} // namespace sl
