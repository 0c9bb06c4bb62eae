/*
 * Turns RGB rows into packed, grey or planar YUV, and splits packed 4:2:2 rows into planes without
 * changing a sample. An RGB pixel takes two steps: SumsAt decodes the source layout into three
 * weighted sums, and FromSums rounds them to Y, Cb and Cr, so the layouts differ in the first step
 * alone. The grey rows stop at the luma sum. The frame functions repeat a row function over the
 * height through ForEachRow, and no state passes from one row or call to the next.
 */
#include "convert/kernels/rgb_to_yuv_rows.h"

namespace sl {

namespace {

// The three sums of one pixel: the weighted luma sum S and the blue and red
// terms of Cb and Cr, each in the fixed point of the formulas above.
struct ColourSums {
    // Unsigned because red reaches 10507932 * 255 = 2679522660, which fits 32 bits but not a
    // signed int.
    uint32_t s, blue, red;
};

// Reads pixel x of the row; the layout is a template argument, so the choice of branch costs
// nothing per pixel.
template <RgbLayout L>
ColourSums SumsAt(const uint8_t* row, int x)
{
    // Both layouts store B, G, R in this order and differ only in the pixel step; the fourth byte
    // of a 32-bit pixel is not read.
    if constexpr (L == RgbLayout::Rgb24 || L == RgbLayout::Rgb32) {
        const uint8_t* p = row + x * BytesPerPixel(L);
        uint32_t b = p[0], g = p[1], r = p[2];
        return {1052 * r + 2065 * g + 401 * b, 8312025 * b, 10507932 * r};
    } else {
        uint32_t w = LoadU16(row + 2 * x);
        uint32_t b5 = w & 31;
        // The field factors are the 8-bit ones times 255/31 or 255/63, so a full field weighs
        // about as much as a full byte: 8652 * 31 = 268212 against 1052 * 255 = 268260. No
        // widening step is needed.
        if constexpr (L == RgbLayout::Rgb565) {
            uint32_t r5 = w >> 11, g6 = (w >> 5) & 63;
            return {8652 * r5 + 8358 * g6 + 3299 * b5, 68373108 * b5, 86436217 * r5};
        } else {
            // Red is masked here, unlike in 565, because bit 15 of the word may hold anything.
            uint32_t r5 = (w >> 10) & 31, g5 = (w >> 5) & 31;
            return {8652 * r5 + 16986 * g5 + 3299 * b5, 68373108 * b5, 86436217 * r5};
        }
    }
}

inline YuvSample FromSums(ColourSums c)
{
    // White has S = 3518 * 255 = 897090, so Y = 964674 >> 12 = 235; black has S = 0 and gives 16.
    // For white the blue term and 2363 * S nearly cancel, leaving 128.48 in 8.24 fixed point, so
    // Cb = 128. The differences may go below zero on the way; unsigned wrap-around makes that
    // harmless, which signed arithmetic would not.
    return {static_cast<uint8_t>((c.s + 67584) >> 12),
            static_cast<uint8_t>((c.blue - 2363 * c.s - 0x7F800000u) >> 24),
            static_cast<uint8_t>((c.red - 2987 * c.s - 0x7F800000u) >> 24)};
}

// Writes four bytes per pixel whatever the source layout, so out needs 4 * count bytes.
template <RgbLayout L>
void RowToPacked(uint8_t* out, const uint8_t* src, int count)
{
    for (int x = 0; x < count; ++x) {
        YuvSample v = FromSums(SumsAt<L>(src, x));
        StoreU32(out + 4 * x, v.cb | v.y << 8 | v.cr << 16);
    }
}

// Repeats the luma rounding of FromSums and skips the chroma work; the two must stay the same for
// grey output to match the Y of the other outputs.
template <RgbLayout L>
void RowToGrey(uint8_t* out, const uint8_t* src, int count)
{
    for (int x = 0; x < count; ++x)
        out[x] = static_cast<uint8_t>((SumsAt<L>(src, x).s + 67584) >> 12);
}

// Chroma is written for each pixel, unfiltered; a caller that wants fewer chroma samples has to
// reduce these rows afterwards.
template <RgbLayout L>
void RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count)
{
    for (int x = 0; x < count; ++x) {
        YuvSample v = FromSums(SumsAt<L>(src, x));
        y[x] = v.y;
        cb[x] = v.cb;
        cr[x] = v.cr;
    }
}

// The byte positions come from kOrder, so UYVY and YUY2 share one body.
template <Packed422Order kOrder>
void Packed422RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count)
{
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        const uint8_t* pair = src + 2 * x;
        y[x] = pair[kOrder.y0];
        y[x + 1] = pair[kOrder.y1];
        cb[x / 2] = pair[kOrder.cb];
        cr[x / 2] = pair[kOrder.cr];
    }
    // With count 5 the loop ends at x = 4: the last unit starts at byte 8, its Cb goes to cb[2],
    // and cr[2] copies cr[1], which the loop has just written. In both orders Y0 and Cb are the
    // first two bytes, so the read stays inside the row.
    if (x < count) {
        const uint8_t* unit = src + 2 * x;
        y[x] = unit[kOrder.y0];
        cb[x / 2] = unit[kOrder.cb];
        cr[x / 2] = x > 0 ? cr[x / 2 - 1] : 128;
    }
}

// Takes the row function as a template argument and binds the width, giving ForEachRow a callable
// that needs just the two row pointers.
template <void (*kRow)(uint8_t*, const uint8_t*, int)>
void EveryRow(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width, int height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8_t* d, const uint8_t* s) { kRow(d, s, width); });
}

} // namespace

YuvSample RgbToYuv(int r, int g, int b)
{
    // Blue comes first to match the byte order SumsAt reads. The casts keep the low 8 bits, so
    // arguments must be in 0..255; 256 would count as 0.
    uint8_t pixel[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
    return FromSums(SumsAt<RgbLayout::Rgb24>(pixel, 0));
}

// The named entry points: each RGB layout's rows and frames.
#define SL_RGB_ROWS(layout)                                                                                  \
    void layout##RowToPackedYuv32(uint8_t* out, const uint8_t* src, int count)                               \
    {                                                                                                        \
        RowToPacked<RgbLayout::layout>(out, src, count);                                                     \
    }                                                                                                        \
    void layout##RowToGrey(uint8_t* out, const uint8_t* src, int count)                                      \
    {                                                                                                        \
        RowToGrey<RgbLayout::layout>(out, src, count);                                                       \
    }                                                                                                        \
    void layout##RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count)            \
    {                                                                                                        \
        RowToPlanar<RgbLayout::layout>(y, cb, cr, src, count);                                               \
    }                                                                                                        \
    void Convert##layout##ToPackedYuv32(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src,                \
                                        ptrdiff_t srcPitch, int width, int height)                           \
    {                                                                                                        \
        EveryRow<layout##RowToPackedYuv32>(dst, dstPitch, src, srcPitch, width, height);                     \
    }                                                                                                        \
    void Convert##layout##ToGrey(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,   \
                                 int width, int height)                                                      \
    {                                                                                                        \
        EveryRow<layout##RowToGrey>(dst, dstPitch, src, srcPitch, width, height);                            \
    }

// The argument is pasted into the function names and also names the RgbLayout enumerator, so its
// spelling must match both. Each use defines three row functions and two frame functions.
SL_RGB_ROWS(Rgb555)
SL_RGB_ROWS(Rgb565)
SL_RGB_ROWS(Rgb24)
SL_RGB_ROWS(Rgb32)

#undef SL_RGB_ROWS

void UyvyRowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count)
{
    Packed422RowToPlanar<kUyvyOrder>(y, cb, cr, src, count);
}
void Yuy2RowToPlanar(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* src, int count)
{
    Packed422RowToPlanar<kYuy2Order>(y, cb, cr, src, count);
}

} // namespace sl
