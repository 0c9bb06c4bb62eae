/*
 * Wraps plain frame pointers, sizes and pitches in ImageDesc records and passes them to BlitImage,
 * whose result goes back to the caller unchanged. Planar and YUY2 images are described as given,
 * while RGB images are first turned from bottom-row form into top-down form. The RGB front ends
 * refuse unsuitable layouts before any record is built. Only planar to YUY2 can bypass BlitImage,
 * when g_simdFlags allows SSE2 and the size is positive.
 */
#include "convert/blit_front_ends.h"

#include "convert/blit_image.h"
#include "convert/image_desc.h"
#include "convert/yv12_to_yuy2.h"
#include "platform/simd_flags.h"

namespace sl {

namespace {

// Pal8 is left out because this guards conversion targets; CopyRgbImage admits it separately.
bool IsRgbFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565:
    case PixelFormat::Rgb24:
    case PixelFormat::Rgb32: return true;
    default: return false;
    }
}

// ImageDesc serves sources and destinations alike, so const is cast away here; callers must pass a
// source only as the src argument of BlitImage.
ImageDesc Planar420(int width, int height, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int pitch)
{
    ImageDesc desc;
    desc.format = PixelFormat::Yuv420P;
    desc.width = width;
    desc.height = height;
    desc.plane0 = const_cast<uint8_t*>(y);
    desc.pitch0 = pitch;
    desc.plane1 = const_cast<uint8_t*>(cb);
    desc.pitch1 = pitch / 2;
    desc.plane2 = const_cast<uint8_t*>(cr);
    desc.pitch2 = pitch / 2;
    return desc;
}

ImageDesc SinglePlane(PixelFormat format, int width, int height, const uint8_t* top, int pitch)
{
    ImageDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.plane0 = const_cast<uint8_t*>(top);
    desc.pitch0 = pitch;
    return desc;
}

// An RGB image given by its bottom row and the step upward, described from
// its top row downward.
ImageDesc RgbFromBottomRow(PixelFormat format, int width, int height, const uint8_t* bottom, int upPitch)
{
    // With height 480 and upPitch 1920 the top row lies 479 * 1920 = 919680 bytes above bottom,
    // and the negated pitch then walks back down to it. A negative upPitch works the same way in
    // the other direction. An empty or negative height keeps the address as given, since BlitImage
    // returns before touching a row.
    const uint8_t* top = height > 0 ? bottom + static_cast<ptrdiff_t>(height - 1) * upPitch : bottom;
    return SinglePlane(format, width, height, top, -upPitch);
}

} // namespace

PixelFormat BitmapFormatForBitCount(int bitCount)
{
    switch (bitCount) {
    case 8: return PixelFormat::Pal8;
    case 16: return PixelFormat::Rgb565;
    case 24: return PixelFormat::Rgb24;
    case 32: return PixelFormat::Rgb32;
    default: return PixelFormat::None;
    }
}

bool CopyPlanar420Image(int width, int height, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, int dstPitch,
                        const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, int srcPitch)
{
    return BlitImage(Planar420(width, height, dstY, dstCb, dstCr, dstPitch),
                     Planar420(width, height, srcY, srcCb, srcCr, srcPitch));
}

bool CopyYuy2Image(int width, int height, uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch)
{
    return BlitImage(SinglePlane(PixelFormat::Yuy2, width, height, dst, dstPitch),
                     SinglePlane(PixelFormat::Yuy2, width, height, src, srcPitch));
}

bool ConvertPlanar420ToRgb(int width, int height, uint8_t* dst, int dstPitch, PixelFormat dstFormat,
                           const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, int srcPitch)
{
    // Without this check a YUY2 or planar destination would be described from its bottom row,
    // which is wrong for layouts that run top-down.
    if (!IsRgbFormat(dstFormat))
        return false;
    return BlitImage(RgbFromBottomRow(dstFormat, width, height, dst, dstPitch),
                     Planar420(width, height, srcY, srcCb, srcCr, srcPitch));
}

bool ConvertPlanar420ToYuy2(int width, int height, uint8_t* dst, int dstPitch, const uint8_t* srcY,
                            const uint8_t* srcCb, const uint8_t* srcCr, int srcPitch)
{
    // Must come before both routes, since each derives the chroma pitch from srcPitch: width 640
    // gives 640 for luma and 320 for chroma.
    if (srcPitch == 0)
        srcPitch = width;
    // The SSE2 converter gives the portable route's bytes for every size and
    // alignment, so it is taken whenever SSE2 may be used.
    if ((g_simdFlags & kSimdSse2) && width > 0 && height > 0) {
        ConvertYv12ToYuy2Sse2({srcY, srcCb, srcCr, srcPitch, srcPitch / 2, dst, dstPitch, width, height});
        return true;
    }
    return BlitImage(SinglePlane(PixelFormat::Yuy2, width, height, dst, dstPitch),
                     Planar420(width, height, srcY, srcCb, srcCr, srcPitch));
}

bool CopyRgbImage(int width, int height, uint8_t* dst, int dstPitch, PixelFormat format, const uint8_t* src,
                  int srcPitch)
{
    // Pal8 works here without a palette because a same-layout copy moves only the index bytes.
    if (!IsRgbFormat(format) && format != PixelFormat::Pal8)
        return false;
    return BlitImage(RgbFromBottomRow(format, width, height, dst, dstPitch),
                     RgbFromBottomRow(format, width, height, src, srcPitch));
}

bool ConvertYuy2ToRgb(int width, int height, uint8_t* dst, int dstPitch, PixelFormat dstFormat,
                      const uint8_t* src, int srcPitch)
{
    if (!IsRgbFormat(dstFormat))
        return false;
    // YUY2 takes 2 bytes per pixel, so a width of 640 gives a pitch of 1280.
    if (srcPitch == 0)
        srcPitch = 2 * width;
    return BlitImage(RgbFromBottomRow(dstFormat, width, height, dst, dstPitch),
                     SinglePlane(PixelFormat::Yuy2, width, height, src, srcPitch));
}

} // namespace sl
