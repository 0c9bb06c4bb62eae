/*
 * Converts rows between 32-bit packed YUV, the two 4:2:2 byte orders and grey, one frame per call.
 * The public functions are thin: the 32-bit sources share a template that filters chroma over
 * pixel pairs, and the others pass a small per-pixel lambda to a common walker. Both routes step
 * through the rows with ForEachRow, and nothing carries over from one row to the next.
 */
#include "convert/kernels/packed_yuv_kernels.h"

namespace sl {

namespace {

// The byte order is a template argument, so one body serves both formats with constant offsets.
template <Packed422Order kOrder>
void PackedYuv32To422(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                      int height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height, [width](uint8_t* d, const uint8_t* s) {
        // Seeding with the first pixel stands in for the missing left neighbour. The width test
        // avoids reading a row that has no pixels.
        uint32_t previousOdd = width > 0 ? LoadU32(s) : 0;
        int x = 0;
        for (; x + 2 <= width; x += 2) {
            uint32_t p = LoadU32(s + 4 * x), q = LoadU32(s + 4 * x + 4);
            // Weights are roughly 1/4, 1/2, 1/4 around the even pixel: Cb values 10, 20, 40 give
            // avg(10, 40) = 25, then avg(20, 25) = 23. The luma lane is averaged too but not used;
            // luma comes straight from p and q.
            uint32_t chroma = AverageBytes3(previousOdd, p, q);
            uint8_t* pair = d + 2 * x;
            pair[kOrder.y0] = static_cast<uint8_t>(p >> 8);
            pair[kOrder.y1] = static_cast<uint8_t>(q >> 8);
            pair[kOrder.cb] = static_cast<uint8_t>(chroma);
            pair[kOrder.cr] = static_cast<uint8_t>(chroma >> 16);
            previousOdd = q;
        }
        // For width 5 the loop stops at x = 4, and this writes bytes 8 and 9, the last of the
        // row's 10.
        if (x < width) {
            // The lone pixel's unit holds its luma and its Cb; the Cr byte of
            // the pair lies outside the row.
            uint32_t p = LoadU32(s + 4 * x);
            uint8_t* unit = d + 2 * x;
            unit[kOrder.y0] = static_cast<uint8_t>(p >> 8);
            unit[kOrder.cb] = static_cast<uint8_t>(p);
        }
    });
}

// Walks every 16-bit unit of a 4:2:2 row: unit(d, s, x) for pixel x.
template <class Unit>
void ForEachPixel(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                  int height, Unit unit)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height, [&](uint8_t* d, const uint8_t* s) {
        // Each unit covers one pixel's two 4:2:2 bytes, so odd widths need no special case.
        for (int x = 0; x < width; ++x)
            unit(d, s, x);
    });
}

} // namespace

void ConvertPackedYuv32ToUyvy(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                              int width, int height)
{
    PackedYuv32To422<kUyvyOrder>(dst, dstPitch, src, srcPitch, width, height);
}

void ConvertPackedYuv32ToYuy2(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                              int width, int height)
{
    PackedYuv32To422<kYuy2Order>(dst, dstPitch, src, srcPitch, width, height);
}

void SwapUyvyYuy2(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                  int height)
{
    ForEachPixel(dst, dstPitch, src, srcPitch, width, height, [](uint8_t* d, const uint8_t* s, int x) {
        // Saving the first byte lets dst be src with the same pitch. Cb and Cr keep their pixels,
        // as both orders put Cb in the even unit and Cr in the odd one.
        uint8_t first = s[2 * x];
        d[2 * x] = s[2 * x + 1];
        d[2 * x + 1] = first;
    });
}

void ConvertUyvyToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height)
{
    // Luma is the second byte of a UYVY unit; the chroma byte is dropped.
    ForEachPixel(dst, dstPitch, src, srcPitch, width, height,
                 [](uint8_t* d, const uint8_t* s, int x) { d[x] = s[2 * x + 1]; });
}

void ConvertYuy2ToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height)
{
    ForEachPixel(dst, dstPitch, src, srcPitch, width, height,
                 [](uint8_t* d, const uint8_t* s, int x) { d[x] = s[2 * x]; });
}

void ConvertGreyToUyvy(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height)
{
    ForEachPixel(dst, dstPitch, src, srcPitch, width, height, [](uint8_t* d, const uint8_t* s, int x) {
        // 128 is the zero point of both Cb and Cr, so the same byte suits even and odd units and
        // the result has no colour. dst must not be src: pixel 0 already overwrites the grey byte
        // of pixel 1.
        d[2 * x] = 128;
        d[2 * x + 1] = s[x];
    });
}

void ConvertGreyToYuy2(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height)
{
    // Same widening as for UYVY with the bytes exchanged, so here too the source row must be
    // separate from the destination.
    ForEachPixel(dst, dstPitch, src, srcPitch, width, height, [](uint8_t* d, const uint8_t* s, int x) {
        d[2 * x] = s[x];
        d[2 * x + 1] = 128;
    });
}

} // namespace sl
