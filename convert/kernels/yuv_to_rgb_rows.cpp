/*
 * Produces RGB or packed 4:2:2 from YUV, by two separate kinds of arithmetic. The planar rows, the
 * 4:2:2 frames and the grey frames look up luma and chroma terms in g_yuvTables, add them and let
 * the store clamp the sums. The Fixed16 functions instead compute each pixel with 16-bit style
 * multiplications, and their results can differ slightly from the table route. The templates hold
 * the loops, and the named functions at the end fix their layout and byte order.
 */
#include "convert/kernels/yuv_to_rgb_rows.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "convert/kernels/yuv_pixels.h"

namespace sl {

namespace {

// Looks up chroma terms for each pixel without averaging. Y = 235 gives luma 255 and Cb = Cr = 128
// gives terms of 0, so that pixel is full white.
template <RgbLayout L>
void PlanarRow(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    for (int x = 0; x < count; ++x)
        StoreYuvPixel<L>(dst, x, y[x], ChromaTermsOf(cb[x], cr[x]));
}

template <Packed422Order kOrder>
void PlanarRowTo422(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        uint8_t* pair = dst + 2 * x;
        pair[kOrder.y0] = y[x];
        pair[kOrder.y1] = y[x + 1];
        pair[kOrder.cb] = cb[x / 2];
        pair[kOrder.cr] = cr[x / 2];
    }
    // For count 5 this writes bytes 8 and 9, the end of a 10-byte row. The last Cr sample is
    // dropped, as its place would be byte 10.
    if (x < count) {
        uint8_t* unit = dst + 2 * x;
        unit[kOrder.y0] = y[x];
        unit[kOrder.cb] = cb[x / 2];
    }
}

// Halves go up for negative terms too, since the shift is arithmetic: 10 and 13 give 12, -3 and -2
// give -2.
inline int AverageUp(int a, int b) { return (a + b + 1) >> 1; }

// Walks each row one pair ahead, because an odd pixel needs the chroma terms of its own pair and
// of the next. The terms are averaged after the table lookup, not the Cb and Cr samples before it.
template <Packed422Order kOrder, RgbLayout L>
void Packed422ToRgb(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                    int height)
{
    int pairs = (width + 1) / 2;
    ForEachRow(dst, dstPitch, src, srcPitch, height, [=](uint8_t* d, const uint8_t* s) {
        // The chroma of pair j; the Cr of a lone last pixel is outside the row.
        auto termsOfPair = [&](int j, int previousCr) {
            const uint8_t* pair = s + 4 * j;
            // Pixel 2 * j + 1 exists only in a full pair; without it the Cr byte lies past the row
            // and the caller's value stands in.
            int cr = 2 * j + 1 < width ? pair[kOrder.cr] : previousCr;
            return std::pair{ChromaTermsOf(pair[kOrder.cb], cr), cr};
        };
        // The 128 is neutral Cr and takes effect only in a row of one pixel.
        auto [terms, cr] = termsOfPair(0, 128);
        for (int j = 0; j < pairs; ++j) {
            const uint8_t* pair = s + 4 * j;
            ChromaTerms next = terms;
            int nextCr = cr;
            // The last pair keeps next equal to its own terms, and AverageUp(a, a) is a, so its
            // odd pixel needs no special case. Passing cr hands the current pair's Cr to a lone
            // pixel that follows.
            if (j + 1 < pairs)
                std::tie(next, nextCr) = termsOfPair(j + 1, cr);
            StoreYuvPixel<L>(d, 2 * j, pair[kOrder.y0], terms);
            if (2 * j + 1 < width) {
                ChromaTerms odd = {AverageUp(terms.r, next.r), AverageUp(terms.g, next.g),
                                   AverageUp(terms.b, next.b)};
                StoreYuvPixel<L>(d, 2 * j + 1, pair[kOrder.y1], odd);
            }
            // Moves the looked-ahead terms into place, so each pair is looked up once.
            terms = next;
            cr = nextCr;
        }
    });
}

template <RgbLayout L>
void GreyToRgb(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
               int height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height, [width](uint8_t* d, const uint8_t* s) {
        for (int x = 0; x < width; ++x) {
            // The table value may lie outside 0..255 and is clamped by the store: grey 0 gives -19
            // and is stored as 0, grey 255 gives 278 and is stored as 255.
            int y = g_yuvTables.y[s[x]];
            StoreRgbSums<L>(d, x, y, y, y);
        }
    });
}

// The upper 16 bits of a signed 32-bit product, rounded toward minus infinity. The operands used
// here all fit in 16 signed bits.
inline int MulHi(int a, int b) { return (a * b) >> 16; }
inline uint8_t SaturateByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

// These wrappers give each layout a plain function of the PlanarRowKernel shape.
void ConvertPlanarRowToRgb555(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    PlanarRow<RgbLayout::Rgb555>(dst, y, cb, cr, count);
}
void ConvertPlanarRowToRgb565(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    PlanarRow<RgbLayout::Rgb565>(dst, y, cb, cr, count);
}
void ConvertPlanarRowToRgb24(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    PlanarRow<RgbLayout::Rgb24>(dst, y, cb, cr, count);
}
void ConvertPlanarRowToRgb32(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    PlanarRow<RgbLayout::Rgb32>(dst, y, cb, cr, count);
}
void ConvertPlanarRowToUyvy(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    PlanarRowTo422<kUyvyOrder>(dst, y, cb, cr, count);
}
void ConvertPlanarRowToYuy2(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count)
{
    PlanarRowTo422<kYuy2Order>(dst, y, cb, cr, count);
}

RgbBytes YuvToRgbFixed16(int y, int cb, int cr)
{
    // The shift by 7 and the factor 32 leave the product scaled by 8. The 4 is half a unit at that
    // scale: Y = 235 gives 2039 + 4 = 2043, and 2043 >> 3 = 255, where 2039 >> 3 would be 254.
    int luma = MulHi((y - 16) << 7, 149 * 32) + 4;
    int u = (cb - 128) << 7, v = (cr - 128) << 7;
    // Saturation comes last, so a chroma term can still bring a luma sum above 255 back into
    // range.
    return {SaturateByte((luma + MulHi(v, 204 * 32)) >> 3),
            SaturateByte((luma + MulHi(u, -50 * 32) + MulHi(v, -104 * 32)) >> 3),
            SaturateByte((luma + MulHi(u, 258 * 32)) >> 3)};
}

// The pointers stay at the start of the row and from indexes all of them, so a caller finishing a
// row passes the number of pixels already done. Nothing happens when from is not below count.
void ConvertPlanarRowFixed16(RgbLayout layout, uint8_t* dst, const uint8_t* y, const uint8_t* cb,
                             const uint8_t* cr, int from, int count)
{
    for (int x = from; x < count; ++x) {
        RgbBytes p = YuvToRgbFixed16(y[x], cb[x], cr[x]);
        if (layout == RgbLayout::Rgb32) {
            StoreU32(dst + 4 * x, p.b | p.g << 8 | p.r << 16);
        } else {
            // White packs to 0xF800 | 0x07E0 | 0x001F = 0xFFFF in 565 and to 0x7C00 | 0x03E0 |
            // 0x001F = 0x7FFF in 555. The low bits are cut off, not rounded.
            Pack16 k = Pack16Of(layout);
            StoreU16(dst + 2 * x,
                     (p.r & 0xF8) << k.redShift | (p.g & k.greenMask) << k.greenShift | p.b >> 3);
        }
    }
}

#define SL_FRAME_KERNEL(name, body)                                                                          \
    void name(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,           \
              int height)                                                                                    \
    {                                                                                                        \
        body(dst, dstPitch, src, srcPitch, width, height);                                                   \
    }

// The extra parentheses keep the comma between the template arguments from splitting the macro
// argument; the grey lines have one template argument and need none.
SL_FRAME_KERNEL(ConvertUyvyToRgb555, (Packed422ToRgb<kUyvyOrder, RgbLayout::Rgb555>))
SL_FRAME_KERNEL(ConvertUyvyToRgb565, (Packed422ToRgb<kUyvyOrder, RgbLayout::Rgb565>))
SL_FRAME_KERNEL(ConvertUyvyToRgb24, (Packed422ToRgb<kUyvyOrder, RgbLayout::Rgb24>))
SL_FRAME_KERNEL(ConvertUyvyToRgb32, (Packed422ToRgb<kUyvyOrder, RgbLayout::Rgb32>))
SL_FRAME_KERNEL(ConvertYuy2ToRgb555, (Packed422ToRgb<kYuy2Order, RgbLayout::Rgb555>))
SL_FRAME_KERNEL(ConvertYuy2ToRgb565, (Packed422ToRgb<kYuy2Order, RgbLayout::Rgb565>))
SL_FRAME_KERNEL(ConvertYuy2ToRgb24, (Packed422ToRgb<kYuy2Order, RgbLayout::Rgb24>))
SL_FRAME_KERNEL(ConvertYuy2ToRgb32, (Packed422ToRgb<kYuy2Order, RgbLayout::Rgb32>))
SL_FRAME_KERNEL(ConvertGreyToRgb555, GreyToRgb<RgbLayout::Rgb555>)
SL_FRAME_KERNEL(ConvertGreyToRgb565, GreyToRgb<RgbLayout::Rgb565>)
SL_FRAME_KERNEL(ConvertGreyToRgb24, GreyToRgb<RgbLayout::Rgb24>)
SL_FRAME_KERNEL(ConvertGreyToRgb32, GreyToRgb<RgbLayout::Rgb32>)

#undef SL_FRAME_KERNEL

} // namespace sl
