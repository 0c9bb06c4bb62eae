#include "convert/upscale_2x.h"

#include <uuids.h>

#include <cstring>

#include "convert/rgb16_fields.h"

namespace sl {

namespace {

// MEDIASUBTYPE_I420, which <uuids.h> lacks: the FourCC form of "I420".
constexpr GUID kSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

enum class UpscaleLayout { None, Plane8, Yuy2, Rgb555, Rgb565, Rgb24, Rgb32 };

UpscaleLayout LayoutOfSubtype(const GUID& subtype)
{
    if (IsEqualGUID(subtype, MEDIASUBTYPE_YV12) || IsEqualGUID(subtype, kSubtypeI420) ||
        IsEqualGUID(subtype, MEDIASUBTYPE_IYUV))
        return UpscaleLayout::Plane8;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2))
        return UpscaleLayout::Yuy2;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB555))
        return UpscaleLayout::Rgb555;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB565))
        return UpscaleLayout::Rgb565;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24))
        return UpscaleLayout::Rgb24;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB32) || IsEqualGUID(subtype, MEDIASUBTYPE_ARGB32))
        return UpscaleLayout::Rgb32;
    return UpscaleLayout::None;
}

int BytesPerPixel(UpscaleLayout layout)
{
    switch (layout) {
    case UpscaleLayout::Plane8: return 1;
    case UpscaleLayout::Yuy2:
    case UpscaleLayout::Rgb555:
    case UpscaleLayout::Rgb565: return 2;
    case UpscaleLayout::Rgb24: return 3;
    case UpscaleLayout::Rgb32: return 4;
    default: return 0;
    }
}

// Pixels of bytesPerPixel bytes, each byte averaged with the same byte of the
// next pixel for the pixel between them; the last pixel is written twice.
void WidenRowBytes(uint8_t* out, const uint8_t* in, int width, int bytesPerPixel)
{
    for (int i = 0; i < width; ++i) {
        const uint8_t* pixel = in + i * bytesPerPixel;
        const uint8_t* next = i + 1 < width ? pixel + bytesPerPixel : pixel;
        uint8_t* even = out + 2 * i * bytesPerPixel;
        uint8_t* odd = even + bytesPerPixel;
        for (int c = 0; c < bytesPerPixel; ++c) {
            even[c] = pixel[c];
            odd[c] = static_cast<uint8_t>((pixel[c] + next[c]) >> 1);
        }
    }
}

void WidenRowRgb16(uint8_t* out, const uint8_t* in, int width, const Rgb16Fields& fields)
{
    for (int i = 0; i < width; ++i) {
        uint16_t pixel, next;
        memcpy(&pixel, in + 2 * i, 2);
        memcpy(&next, in + 2 * (i + 1 < width ? i + 1 : i), 2);
        uint16_t between = i + 1 < width ? AverageRgb16Fields(pixel, next, fields) : pixel;
        memcpy(out + 4 * i, &pixel, 2);
        memcpy(out + 4 * i + 2, &between, 2);
    }
}

// YUY2 pairs Y0 Cb Y1 Cr: each becomes two pairs, the new luma and the
// second pair's chroma averaged toward the next pair; the last pair repeats
// its own chroma and its Y1.
void WidenRowYuy2(uint8_t* out, const uint8_t* in, int width)
{
    int pairs = width / 2;
    for (int j = 0; j < pairs; ++j) {
        const uint8_t* p = in + 4 * j;
        uint8_t* o = out + 8 * j;
        o[0] = p[0];
        o[1] = p[1];
        o[2] = static_cast<uint8_t>((p[0] + p[2]) >> 1);
        o[3] = p[3];
        o[4] = p[2];
        if (j + 1 < pairs) {
            const uint8_t* n = p + 4;
            o[5] = static_cast<uint8_t>((p[1] + n[1]) >> 1);
            o[6] = static_cast<uint8_t>((p[2] + n[0]) >> 1);
            o[7] = static_cast<uint8_t>((p[3] + n[3]) >> 1);
        } else {
            o[5] = p[1];
            o[6] = p[2];
            o[7] = p[3];
        }
    }
}

void WidenRow(UpscaleLayout layout, uint8_t* out, const uint8_t* in, int width)
{
    switch (layout) {
    case UpscaleLayout::Yuy2: WidenRowYuy2(out, in, width); break;
    case UpscaleLayout::Rgb555: WidenRowRgb16(out, in, width, kRgb555Fields); break;
    case UpscaleLayout::Rgb565: WidenRowRgb16(out, in, width, kRgb565Fields); break;
    default: WidenRowBytes(out, in, width, BytesPerPixel(layout)); break;
    }
}

} // namespace

bool UpscaleImage2x(const uint8_t* src, const GUID& subtype, uint8_t* dst, int dstPitch, int srcPitch, int width,
                    int rows)
{
    UpscaleLayout layout = LayoutOfSubtype(subtype);
    int bytesPerPixel = BytesPerPixel(layout);
    if (layout == UpscaleLayout::None || width <= 0 || rows <= 0 || dstPitch <= 0)
        return false;
    if (layout == UpscaleLayout::Yuy2 && (width & 1))
        return false;
    int64_t rowBytes = int64_t{2} * width * bytesPerPixel;
    if (rowBytes > dstPitch || int64_t{2} * rows > INT32_MAX)
        return false;

    for (int r = 0; r < rows; ++r)
        WidenRow(layout, dst + static_cast<ptrdiff_t>(2 * r) * dstPitch, src + static_cast<ptrdiff_t>(r) * srcPitch,
                 width);
    int outRows = 2 * rows;
    int outRowBytes = static_cast<int>(rowBytes);
    switch (layout) {
    case UpscaleLayout::Rgb555: InterpolateOddRowsRgb555(dst, outRows, dstPitch, outRowBytes); break;
    case UpscaleLayout::Rgb565: InterpolateOddRowsRgb565(dst, outRows, dstPitch, outRowBytes); break;
    default: InterpolateOddRows8(dst, outRows, dstPitch, outRowBytes); break;
    }
    return true;
}

} // namespace sl
