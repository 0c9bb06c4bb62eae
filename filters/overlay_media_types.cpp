/*
 * Answers what a subtype means to the filter and how many bytes its frames take. FindLayout looks
 * a GUID up in kLayouts, and the kind, RGB format and input checks all read the row it returns, so
 * a subtype missing there counts as no layout and gets a size of 0. FrameBytes builds on
 * FrameStride, which builds on LayoutKindOf. ReadVideoHeader stands apart and checks a format
 * block before its width and height are used.
 */
#include "filters/overlay_media_types.h"

#include "common/media_type_helpers.h"

#include <dvdmedia.h>
#include <uuids.h>

namespace sl {

const GUID kSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

namespace {

// The first character lands in the low byte: 'Y', 'V', '1', '2' gives 0x32315659. Going through
// uint8_t keeps a negative char from spreading its sign bits over the other bytes.
constexpr DWORD FourCc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<uint8_t>(a)) | static_cast<DWORD>(static_cast<uint8_t>(b)) << 8 |
           static_cast<DWORD>(static_cast<uint8_t>(c)) << 16 |
           static_cast<DWORD>(static_cast<uint8_t>(d)) << 24;
}

// The rgb field is PixelFormat::None for the YUV rows, and input marks what IsOverlayInputSubtype
// accepts.
struct LayoutRow {
    const GUID* subtype;
    VideoLayoutKind kind;
    PixelFormat rgb;
    bool input;
};

// Every subtype the filter knows. RGB 5-5-5 is offered as output only, as
// the working frame has no 5-5-5 layout of its own.
const LayoutRow kLayouts[] = {
    {&MEDIASUBTYPE_YV12, VideoLayoutKind::Planar420, PixelFormat::None, true},
    {&kSubtypeI420, VideoLayoutKind::Planar420, PixelFormat::None, true},
    {&MEDIASUBTYPE_IYUV, VideoLayoutKind::Planar420, PixelFormat::None, true},
    {&MEDIASUBTYPE_YUY2, VideoLayoutKind::Yuy2, PixelFormat::None, true},
    {&MEDIASUBTYPE_RGB565, VideoLayoutKind::Rgb, PixelFormat::Rgb565, true},
    {&MEDIASUBTYPE_RGB555, VideoLayoutKind::Rgb, PixelFormat::Rgb555, false},
    {&MEDIASUBTYPE_RGB24, VideoLayoutKind::Rgb, PixelFormat::Rgb24, true},
    {&MEDIASUBTYPE_RGB32, VideoLayoutKind::Rgb, PixelFormat::Rgb32, true},
    {&MEDIASUBTYPE_ARGB32, VideoLayoutKind::Rgb, PixelFormat::Rgb32, true},
};

// The pointer goes into the static table, so it stays valid and nobody frees it; an unknown
// subtype gives nullptr, which the callers test.
const LayoutRow* FindLayout(const GUID& subtype)
{
    for (const LayoutRow& row : kLayouts)
        if (IsEqualGUID(*row.subtype, subtype))
            return &row;
    return nullptr;
}

} // namespace

// YUV first (no conversion for YUV decoders), then RGB from the deepest.
// Every entry is a valid bitmap header: biPlanes is 1 for every layout, and
// 16-bit 5-6-5 needs BI_BITFIELDS (16-bit BI_RGB means 5-5-5).
const OverlayMediaTypeEntry g_overlayMediaTypes[] = {
    {&MEDIASUBTYPE_YV12, 1, 12, FourCc('Y', 'V', '1', '2')},
    {&kSubtypeI420, 1, 12, FourCc('I', '4', '2', '0')},
    {&MEDIASUBTYPE_IYUV, 1, 12, FourCc('I', 'Y', 'U', 'V')},
    {&MEDIASUBTYPE_YUY2, 1, 16, FourCc('Y', 'U', 'Y', '2')},
    {&MEDIASUBTYPE_ARGB32, 1, 32, BI_RGB},
    {&MEDIASUBTYPE_ARGB32, 1, 32, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB32, 1, 32, BI_RGB},
    {&MEDIASUBTYPE_RGB32, 1, 32, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB24, 1, 24, BI_RGB},
    {&MEDIASUBTYPE_RGB565, 1, 16, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB555, 1, 16, BI_RGB},
    {&MEDIASUBTYPE_RGB555, 1, 16, BI_BITFIELDS},
};
// Counted here, where the array's size is known; the header declares it without a bound, so other
// files need this number to loop over it.
const int g_overlayMediaTypeCount = sizeof(g_overlayMediaTypes) / sizeof(g_overlayMediaTypes[0]);

VideoLayoutKind LayoutKindOf(const GUID& subtype)
{
    const LayoutRow* row = FindLayout(subtype);
    return row ? row->kind : VideoLayoutKind::None;
}

PixelFormat RgbFormatOf(const GUID& subtype)
{
    const LayoutRow* row = FindLayout(subtype);
    return row ? row->rgb : PixelFormat::None;
}

bool IsOverlayInputSubtype(const GUID& subtype)
{
    const LayoutRow* row = FindLayout(subtype);
    return row && row->input;
}

bool ReadVideoHeader(const AM_MEDIA_TYPE& type, BITMAPINFOHEADER* header)
{
    *header = BITMAPINFOHEADER{};
    ULONG needed = 0;
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo))
        needed = sizeof(VIDEOINFOHEADER);
    else if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2))
        needed = sizeof(VIDEOINFOHEADER2);
    else
        return false;
    if (!type.pbFormat || type.cbFormat < needed || !GetBitmapInfoHeader(&type, header))
        return false;
    // Widened before negating, since the lowest LONG has no positive counterpart in 32 bits.
    long long height = header->biHeight < 0 ? -static_cast<long long>(header->biHeight) : header->biHeight;
    return header->biWidth > 0 && header->biWidth <= kMaxVideoSide && height > 0 && height <= kMaxVideoSide;
}

long FrameStride(const GUID& subtype, int width)
{
    if (width <= 0 || width > kMaxVideoSide)
        return 0;
    switch (LayoutKindOf(subtype)) {
    case VideoLayoutKind::Planar420: return width;
    case VideoLayoutKind::Yuy2: return width * 2;
    case VideoLayoutKind::Rgb:
        // Rounds up to a multiple of 4: five pixels of 3 bytes make 15, and (15 + 3) & ~3 gives
        // 16.
        return static_cast<long>(
            (static_cast<long long>(width) * GetPixelFormatInfo(RgbFormatOf(subtype)).bytesPerUnit + 3) &
            ~3LL);
    case VideoLayoutKind::None: break;
    }
    return 0;
}

long FrameBytes(const GUID& subtype, int width, int rows)
{
    if (rows <= 0 || rows > kMaxVideoSide)
        return 0;
    long stride = FrameStride(subtype, width);
    long bytes = stride * rows;
    // Chroma rows are half the stride and half as many, halves rounded down: 720 x 480 gives
    // 345600 + 2 * 360 * 240 = 518400 bytes.
    if (LayoutKindOf(subtype) == VideoLayoutKind::Planar420)
        bytes += 2 * (stride / 2) * (rows / 2);
    return bytes;
}

} // namespace sl
