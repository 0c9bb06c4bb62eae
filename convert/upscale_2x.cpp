/*
 * Doubles an image in two passes over the destination. The media subtype is first mapped to a
 * layout, which selects the row widener, the pixel size and the vertical averaging. After the size
 * checks, each source row is widened into an even destination row; only then can the odd rows be
 * interpolated, since they are computed from the finished even ones.
 */
#include "convert/upscale_2x.h"

#include <uuids.h>

#include <cstring>

#include "convert/widen_rows.h"
#include "platform/simd_flags.h"

namespace sl {

namespace {

// MEDIASUBTYPE_I420, which <uuids.h> lacks: the FourCC form of "I420".
constexpr GUID kSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

enum class UpscaleLayout { None, Plane8, Yuy2, Rgb555, Rgb565, Rgb24, Rgb32 };

UpscaleLayout LayoutOfSubtype(const GUID& subtype)
{
    // These subtypes differ in the order of their chroma planes, which does not matter here
    // because each call handles a single plane.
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
    // Reached for None too, because UpscaleImage2x asks for the size before it rejects that
    // layout.
    default: return 0;
    }
}

void WidenRow(UpscaleLayout layout, uint8_t* out, const uint8_t* in, int width)
{
    bool mmx = (g_simdFlags & kSimdMmx) != 0;
    switch (layout) {
    case UpscaleLayout::Yuy2: (mmx ? WidenRowYuy2Mmx : WidenRowYuy2)(out, in, width); break;
    case UpscaleLayout::Rgb32: (mmx ? WidenRowRgb32Mmx : WidenRowRgb32)(out, in, width); break;
    case UpscaleLayout::Rgb555: (mmx ? WidenRowRgb16Mmx : WidenRowRgb16)(out, in, width, kRgb555Fields); break;
    case UpscaleLayout::Rgb565: (mmx ? WidenRowRgb16Mmx : WidenRowRgb16)(out, in, width, kRgb565Fields); break;
    // Plane8 and Rgb24 have no MMX twin and take the bytewise loop whatever the flags say.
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
    // Computed in 64 bits because a huge width would overflow int. Once it is known not to exceed
    // dstPitch, the narrowing to int below loses nothing.
    int64_t rowBytes = int64_t{2} * width * bytesPerPixel;
    if (rowBytes > dstPitch || int64_t{2} * rows > INT32_MAX)
        return false;

    // Three source rows land in rows 0, 2 and 4; the second pass then averages rows 1 and 3 and
    // copies row 4 into row 5. srcPitch is not checked, and a negative one walks upwards from src.
    for (int r = 0; r < rows; ++r)
        WidenRow(layout, dst + static_cast<ptrdiff_t>(2 * r) * dstPitch, src + static_cast<ptrdiff_t>(r) * srcPitch,
                 width);
    int outRows = 2 * rows;
    int outRowBytes = static_cast<int>(rowBytes);
    // Green straddles both bytes of a 16-bit pixel, so those layouts need averaging by field. In
    // the others, YUY2 included, a byte and the one two rows below hold the same component.
    switch (layout) {
    case UpscaleLayout::Rgb555: InterpolateOddRowsRgb555(dst, outRows, dstPitch, outRowBytes); break;
    case UpscaleLayout::Rgb565: InterpolateOddRowsRgb565(dst, outRows, dstPitch, outRowBytes); break;
    default: InterpolateOddRows8(dst, outRows, dstPitch, outRowBytes); break;
    }
    return true;
}

} // namespace sl
