/*
 * Copies frame time, size and picture aspect out of a media type. Each check that fails returns
 * what was filled so far, so a frame time may come back with hasSize false. The rectangles take
 * precedence over the bitmap header, and the aspect is read from the second header version alone.
 */
#include "presenters/vmr9/vmr9_video_format.h"

#include "common/media_type_helpers.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <climits>
#include <cstddef>
#include <cstring>

namespace sl {

namespace {

// The leading rectangles are laid out alike in all four header kinds.
struct FormatRects {
    RECT source;
    RECT target;
};

bool ReadRects(const AM_MEDIA_TYPE& type, size_t headerSize, FormatRects* rects)
{
    if (!type.pbFormat || type.cbFormat < headerSize)
        return false;
    // Copied bytewise, since pbFormat is a plain byte block. The VIDEOINFOHEADER offsets serve
    // VIDEOINFOHEADER2 too, as both start with these rectangles.
    std::memcpy(&rects->source, type.pbFormat + offsetof(VIDEOINFOHEADER, rcSource), sizeof(RECT));
    std::memcpy(&rects->target, type.pbFormat + offsetof(VIDEOINFOHEADER, rcTarget), sizeof(RECT));
    return true;
}

LONG Extent(LONG low, LONG high)
{
    // Widened because high - low can overflow a LONG. An inverted or too large span gives 0, which
    // RectExtent treats as not set.
    const int64_t extent = static_cast<int64_t>(high) - low;
    return extent > 0 && extent <= LONG_MAX ? static_cast<LONG>(extent) : 0;
}

// The target's extent when positive, else the source's, else fallback.
LONG RectExtent(LONG targetExtent, LONG sourceExtent, LONG fallback)
{
    if (targetExtent > 0)
        return targetExtent;
    if (sourceExtent > 0)
        return sourceExtent;
    return fallback;
}

} // namespace

Vmr9VideoFormat ReadVmr9VideoFormat(const AM_MEDIA_TYPE* type)
{
    Vmr9VideoFormat format;
    if (!type)
        return format;
    GetAvgTimePerFrame(type, &format.frameDurationRt);

    const bool firstVersion = type->formattype == FORMAT_VideoInfo || type->formattype == FORMAT_MPEGVideo;
    const bool secondVersion = type->formattype == FORMAT_VideoInfo2 || type->formattype == FORMAT_MPEG2Video;
    if (!firstVersion && !secondVersion)
        return format;
    // ReadRects checks cbFormat against this size, which also covers the copy of the whole
    // second-version header further down.
    const size_t headerSize = firstVersion ? sizeof(VIDEOINFOHEADER) : sizeof(VIDEOINFOHEADER2);
    FormatRects rects = {};
    BITMAPINFOHEADER bitmap = {};
    if (!ReadRects(*type, headerSize, &rects) || !GetBitmapInfoHeader(type, &bitmap))
        return format;

    // Widened before negating: a biHeight of LONG_MIN becomes 2147483648, which no LONG holds, and
    // is then cut to LONG_MAX.
    const int64_t height = bitmap.biHeight < 0 ? -static_cast<int64_t>(bitmap.biHeight) : bitmap.biHeight;
    const LONG bitmapWidth = bitmap.biWidth > 0 ? bitmap.biWidth : 0;
    const LONG bitmapHeight = height > LONG_MAX ? LONG_MAX : static_cast<LONG>(height);
    // An empty pair of rectangles (the usual case) means the whole bitmap.
    format.size.cx = RectExtent(Extent(rects.target.left, rects.target.right),
                                Extent(rects.source.left, rects.source.right), bitmapWidth);
    format.size.cy = RectExtent(Extent(rects.target.top, rects.target.bottom),
                                Extent(rects.source.top, rects.source.bottom), bitmapHeight);
    format.hasSize = true;

    if (secondVersion) {
        VIDEOINFOHEADER2 header;
        std::memcpy(&header, type->pbFormat, sizeof header);
        // These fields are unsigned; a value above LONG_MAX would not fit the SIZE, so the aspect
        // then stays {0, 0}.
        if (header.dwPictAspectRatioX != 0 && header.dwPictAspectRatioY != 0 &&
            header.dwPictAspectRatioX <= LONG_MAX && header.dwPictAspectRatioY <= LONG_MAX)
            format.aspect = {static_cast<LONG>(header.dwPictAspectRatioX),
                             static_cast<LONG>(header.dwPictAspectRatioY)};
    }
    return format;
}

} // namespace sl
