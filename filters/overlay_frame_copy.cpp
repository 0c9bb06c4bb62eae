// The last step of every frame: the working frame written into the output
// sample in the output layout, through the conversion library's front ends.
//
// Orientation: the source rows are given top-down (a negative height asks
// for them bottom-up), YUV outputs are top-down, and an RGB output is
// bottom-up when its height is positive. The front ends take RGB images by
// their bottom row and the step to the row above, so every combination ends
// upright.
#include "filters/overlay_transform_filter.h"

#include "convert/blit_front_ends.h"
#include "platform/lock_scope.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// Fills a frame of the layout with black (YUV black is luma 16, chroma 128;
// RGB black is zero bytes).
void FillBlack(BYTE* data, long bytes, VideoLayoutKind kind, long lumaBytes)
{
    switch (kind) {
    case VideoLayoutKind::Yuy2:
        for (long i = 0; i + 1 < bytes; i += 2) {
            data[i] = 16;
            data[i + 1] = 128;
        }
        break;
    case VideoLayoutKind::Planar420:
        std::memset(data, 16, static_cast<size_t>(std::min(lumaBytes, bytes)));
        if (bytes > lumaBytes)
            std::memset(data + lumaBytes, 128, static_cast<size_t>(bytes - lumaBytes));
        break;
    default: std::memset(data, 0, static_cast<size_t>(bytes)); break;
    }
}

bool IsYv12(const GUID& subtype) { return IsEqualGUID(subtype, MEDIASUBTYPE_YV12) != 0; }

} // namespace

HRESULT COverlayTransformFilter::CopyInputFrame(IMediaSample* output, const BYTE* const planes[3], int width,
                                                int height, int pitch, const GUID& layout)
{
    if (!output || !planes || !planes[0])
        return E_POINTER;
    CMediaType outType;
    {
        CLockScope lock(m_filterLock);
        outType = m_output->CurrentMediaType();
    }
    BITMAPINFOHEADER header;
    if (!ReadVideoHeader(outType, &header))
        return VFW_E_TYPE_NOT_ACCEPTED;
    VideoLayoutKind outKind = LayoutKindOf(outType.subtype);
    VideoLayoutKind inKind = LayoutKindOf(layout);
    int outRows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    long outStride = FrameStride(outType.subtype, header.biWidth);
    long outBytes = FrameBytes(outType.subtype, header.biWidth, outRows);
    BYTE* out = nullptr;
    if (outKind == VideoLayoutKind::None || outBytes <= 0 || FAILED(output->GetPointer(&out)) || !out)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (output->GetSize() < outBytes)
        return VFW_E_BUFFER_OVERFLOW;

    // Only what both frames hold is copied: a frame of another size (a
    // renegotiation downstream refused) is cropped, never overrun.
    bool flipSource = height < 0;
    int rows = std::min(flipSource ? -height : height, outRows);
    int columns = std::min(
        {width, static_cast<int>(header.biWidth), m_outputSize.width > 0 ? m_outputSize.width : width});
    if (rows <= 0 || columns <= 0)
        return E_INVALIDARG;
    const BYTE* y = planes[0];
    const BYTE* firstChroma = planes[1];
    const BYTE* secondChroma = planes[2];
    int step = pitch;
    if (flipSource) {
        y += static_cast<long long>(rows - 1) * pitch;
        if (firstChroma)
            firstChroma += static_cast<long long>(rows / 2 - 1) * (pitch / 2);
        if (secondChroma)
            secondChroma += static_cast<long long>(rows / 2 - 1) * (pitch / 2);
        step = -pitch;
    }
    // RGB images go by their bottom row and the step up from it.
    BYTE* outBottom = header.biHeight > 0 ? out : out + static_cast<long long>(outRows - 1) * outStride;
    int outUp = header.biHeight > 0 ? static_cast<int>(outStride) : -static_cast<int>(outStride);
    PixelFormat outRgb = RgbFormatOf(outType.subtype);
    // Plain RGB with bit fields keeps its masks; 16-bit BI_RGB means 5-5-5.
    if (outRgb == PixelFormat::Rgb565 && header.biCompression == BI_RGB)
        outRgb = PixelFormat::Rgb555;

    bool written = false;
    switch (inKind) {
    case VideoLayoutKind::Yuy2:
        if (outKind == VideoLayoutKind::Yuy2)
            written = CopyYuy2Image(columns, rows, out, static_cast<int>(outStride), y, step);
        else if (outKind == VideoLayoutKind::Rgb)
            written = ConvertYuy2ToRgb(columns, rows, outBottom, outUp, outRgb, y, step);
        break;
    case VideoLayoutKind::Rgb: {
        const BYTE* sourceBottom = y + static_cast<long long>(rows - 1) * step;
        if (outKind == VideoLayoutKind::Rgb && RgbFormatOf(layout) == RgbFormatOf(outType.subtype))
            written = CopyRgbImage(columns, rows, outBottom, outUp, outRgb, sourceBottom, -step);
        break;
    }
    case VideoLayoutKind::Planar420: {
        const BYTE* cb = IsYv12(layout) ? secondChroma : firstChroma;
        const BYTE* cr = IsYv12(layout) ? firstChroma : secondChroma;
        if (!cb || !cr)
            return E_POINTER;
        if (outKind == VideoLayoutKind::Rgb) {
            written = ConvertPlanar420ToRgb(columns, rows, outBottom, outUp, outRgb, y, cb, cr, step);
        } else if (outKind == VideoLayoutKind::Planar420) {
            BYTE* first = out + outStride * outRows;
            BYTE* second = first + (outStride / 2) * (outRows / 2);
            BYTE* outCb = IsYv12(outType.subtype) ? second : first;
            BYTE* outCr = IsYv12(outType.subtype) ? first : second;
            written = CopyPlanar420Image(columns, rows, out, outCb, outCr, static_cast<int>(outStride), y, cb,
                                         cr, step);
        } else if (outKind == VideoLayoutKind::Yuy2) {
            written =
                ConvertPlanar420ToYuy2(columns, rows, out, static_cast<int>(outStride), y, cb, cr, step);
        }
        break;
    }
    case VideoLayoutKind::None: return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (!written)
        FillBlack(out, outBytes, outKind, outStride * outRows);
    output->SetActualDataLength(outBytes);
    return S_OK;
}

} // namespace sl
