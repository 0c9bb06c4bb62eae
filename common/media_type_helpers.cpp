/*
 * Reads picture size, frame time and aspect ratio out of the format block of a DirectShow video
 * media type, and appends colour masks to RGB formats. FindLayout maps the format type to a row of
 * offsets, and ReadFormat copies fields from the block only after checking them against cbFormat.
 * GetDisplayAspectRatio combines the sources: header fields first, then the picture size as
 * fallback, and finally an MPEG sequence header, which overrides both. AddColorMasksFromTemplate
 * is the one function that changes the media type, by replacing its format block.
 */
#include "common/media_type_helpers.h"

#include <dshow.h>
#include <dvdmedia.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <numeric>

namespace sl {

namespace {

enum class SequenceHeaderKind { None, Mpeg1, Mpeg2 };

// Where the parts of each recognised video format block lie.
struct VideoFormatLayout {
    const GUID* formatType;
    // Offsets are in bytes from the start of pbFormat.
    uint32_t bitmapHeaderOffset;
    bool hasFrameTime;
    bool hasPictureAspect;   // dwPictAspectRatioX/Y of the video-info-2 header
    SequenceHeaderKind sequenceKind;
    // The two sequence offsets mean something only when sequenceKind is not None; the other rows
    // hold 0.
    uint32_t sequenceLengthOffset;
    uint32_t sequenceOffset;
};

constexpr uint32_t kFrameTimeOffset = offsetof(VIDEOINFOHEADER, AvgTimePerFrame);
constexpr uint32_t kAspectXOffset = offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX);
constexpr uint32_t kAspectYOffset = offsetof(VIDEOINFOHEADER2, dwPictAspectRatioY);
// The frame time lies at the same place in both header versions, and the MPEG blocks begin with
// one of these headers, so one constant serves all four formats.
static_assert(kFrameTimeOffset == 40 && offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40);
static_assert(kAspectXOffset == 56 && kAspectYOffset == 60);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48 && offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
// The table below writes these offsets as plain numbers; the assertions stop the build if the
// platform structures ever disagree with them.
static_assert(offsetof(MPEG1VIDEOINFO, cbSequenceHeader) == 92 &&
              offsetof(MPEG1VIDEOINFO, bSequenceHeader) == 96);
static_assert(offsetof(MPEG2VIDEOINFO, cbSequenceHeader) == 116 &&
              offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);

const VideoFormatLayout kVideoFormats[] = {
    {&FORMAT_VideoInfo, 48, true, false, SequenceHeaderKind::None, 0, 0},
    {&FORMAT_MPEGVideo, 48, true, false, SequenceHeaderKind::Mpeg1, 92, 96},
    {&FORMAT_VideoInfo2, 72, true, true, SequenceHeaderKind::None, 0, 0},
    {&FORMAT_MPEG2Video, 72, true, true, SequenceHeaderKind::Mpeg2, 116, 132},
};

// The media type must not be null; the public functions check that before they call. A null result
// means the format type is not one of the four in the table.
const VideoFormatLayout* FindLayout(const AM_MEDIA_TYPE* mediaType)
{
    for (const auto& layout : kVideoFormats)
        if (IsEqualGUID(mediaType->formattype, *layout.formatType))
            return &layout;
    return nullptr;
}

// Copies size bytes at offset of the format block into out, when the block
// holds them.
bool ReadFormat(const AM_MEDIA_TYPE* mediaType, uint32_t offset, uint32_t size, void* out)
{
    // The sum is formed in 64 bits so a large offset cannot wrap round and pass the test. A
    // 40-byte bitmap header at offset 72 needs cbFormat of at least 112. On failure out is left
    // untouched, which callers rely on for their preset zeros.
    if (!mediaType->pbFormat || static_cast<uint64_t>(offset) + size > mediaType->cbFormat)
        return false;
    memcpy(out, mediaType->pbFormat + offset, size);
    return true;
}

// The picture size and pel aspect code of an MPEG sequence header (ISO/IEC
// 11172-2 and 13818-2: start code 00 00 01 B3, 12-bit width, 12-bit height,
// then the 4-bit aspect code).
struct SequenceHeaderInfo {
    int width;
    int height;
    int aspectCode;
};

bool ReadSequenceHeader(const AM_MEDIA_TYPE* mediaType, const VideoFormatLayout& layout,
                        SequenceHeaderInfo* info)
{
    uint32_t length = 0;
    // Eight bytes are the start code, the two 12-bit sizes and the byte holding the aspect code,
    // so a shorter header cannot supply all the fields.
    if (layout.sequenceKind == SequenceHeaderKind::None ||
        !ReadFormat(mediaType, layout.sequenceLengthOffset, 4, &length) || length < 8)
        return false;
    uint8_t b[8];
    // The whole declared header must lie inside the block, not just the
    // eight bytes read here: a peer that overstates it is not believed.
    if (static_cast<uint64_t>(layout.sequenceOffset) + length > mediaType->cbFormat ||
        !ReadFormat(mediaType, layout.sequenceOffset, 8, b))
        return false;
    if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0xB3)
        return false;
    // The middle byte is shared: its high half ends the width and its low half begins the height.
    // Bytes 16 01 20 (hexadecimal) give 0x160 = 352 and 0x120 = 288.
    info->width = (b[4] << 4) | (b[5] >> 4);
    info->height = ((b[5] & 0x0F) << 8) | b[6];
    info->aspectCode = b[7] >> 4;
    // A zero size is a broken header; the bitmap header is kept then.
    return info->width > 0 && info->height > 0;
}

// MPEG-1 pel aspect ratios (height / width of a pel), ISO/IEC 11172-2 table
// for pel_aspect_ratio; codes 0 (forbidden) and 15 (reserved) count as 1.
const double kMpeg1PelAspect[16] = {1.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                    0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015, 1.0};

// Stores x:y in lowest terms, with negative terms taken as 0. For example, 720:576 has the divisor
// 144 and becomes 5:4.
void ReduceAndStore(int64_t x, int64_t y, int* aspectX, int* aspectY)
{
    uint64_t ux = x > 0 ? static_cast<uint64_t>(x) : 0;
    uint64_t uy = y > 0 ? static_cast<uint64_t>(y) : 0;
    uint64_t divisor = std::gcd(ux, uy);
    // The divisor is 0 only when both terms are 0; the result is then 0:0 and the division is
    // skipped.
    if (divisor != 0) {
        ux /= divisor;
        uy /= divisor;
    }
    // Products of two 32-bit fields may still not fit after reduction: keep
    // the ratio as closely as 31 bits allow.
    while (ux > INT_MAX || uy > INT_MAX) {
        // Both terms are halved together to hold the ratio, but a term that has reached 1 stays
        // there, so a non-zero side does not vanish.
        if (ux > 1)
            ux >>= 1;
        if (uy > 1)
            uy >>= 1;
    }
    *aspectX = static_cast<int>(ux);
    *aspectY = static_cast<int>(uy);
}

} // namespace

// Each subtype has one row for BI_RGB and one for BI_BITFIELDS with the same masks, in the order
// red, green, blue. AddColorMasksFromTemplate needs both subtype and compression to match, so a
// new subtype needs a row for each compression it may arrive with.
const ColorMaskTemplate g_colorMaskTemplates[] = {
    {&MEDIASUBTYPE_RGB565, BI_RGB, {0xF800, 0x07E0, 0x001F}},
    {&MEDIASUBTYPE_RGB565, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {&MEDIASUBTYPE_RGB555, BI_RGB, {0x7C00, 0x03E0, 0x001F}},
    {&MEDIASUBTYPE_RGB555, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
    {&MEDIASUBTYPE_ARGB1555, BI_RGB, {0x7C00, 0x03E0, 0x001F}},
    {&MEDIASUBTYPE_ARGB1555, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
    {&MEDIASUBTYPE_RGB24, BI_RGB, {0x00FF0000, 0x0000FF00, 0x000000FF}},
    {&MEDIASUBTYPE_RGB24, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}},
    {&MEDIASUBTYPE_RGB32, BI_RGB, {0x00FF0000, 0x0000FF00, 0x000000FF}},
    {&MEDIASUBTYPE_RGB32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}},
    {&MEDIASUBTYPE_ARGB32, BI_RGB, {0x00FF0000, 0x0000FF00, 0x000000FF}},
    {&MEDIASUBTYPE_ARGB32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}},
    {&MEDIASUBTYPE_ARGB4444, BI_RGB, {0x0F00, 0x00F0, 0x000F}},
    {&MEDIASUBTYPE_ARGB4444, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}},
    {&MEDIASUBTYPE_A2R10G10B10, BI_RGB, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    {&MEDIASUBTYPE_A2R10G10B10, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}},
};
const size_t g_colorMaskTemplateCount = sizeof(g_colorMaskTemplates) / sizeof(g_colorMaskTemplates[0]);

bool GetBitmapInfoHeader(const AM_MEDIA_TYPE* mediaType, BITMAPINFOHEADER* header)
{
    if (!header)
        return false;
    // Cleared before the other checks, so a caller that ignores the result sees a zero header and
    // not stale data.
    memset(header, 0, sizeof(*header));
    if (!mediaType)
        return false;
    const VideoFormatLayout* layout = FindLayout(mediaType);
    if (!layout || !ReadFormat(mediaType, layout->bitmapHeaderOffset, sizeof(*header), header)) {
        memset(header, 0, sizeof(*header));
        return false;
    }
    return true;
}

bool GetAvgTimePerFrame(const AM_MEDIA_TYPE* mediaType, int64_t* avgTimePerFrame)
{
    if (!avgTimePerFrame)
        return false;
    *avgTimePerFrame = 0;
    if (!mediaType)
        return false;
    const VideoFormatLayout* layout = FindLayout(mediaType);
    // A block too short for the field leaves the 0 stored above, because ReadFormat writes only on
    // success.
    return layout && layout->hasFrameTime &&
           ReadFormat(mediaType, kFrameTimeOffset, sizeof(*avgTimePerFrame), avgTimePerFrame);
}

bool GetDisplayAspectRatio(const AM_MEDIA_TYPE* mediaType, int* width, int* height, int* aspectX,
                           int* aspectY)
{
    if (!width || !height || !aspectX || !aspectY)
        return false;
    *width = *height = *aspectX = *aspectY = 0;
    if (!mediaType)
        return false;
    const VideoFormatLayout* layout = FindLayout(mediaType);
    BITMAPINFOHEADER bih;
    if (!layout || !GetBitmapInfoHeader(mediaType, &bih))
        return false;

    int64_t w = bih.biWidth;
    // A negative height marks a top-down bitmap. It is widened before the sign change because the
    // lowest 32-bit value has no positive counterpart in 32 bits; that case gives 2147483648 and
    // is then cut to INT_MAX.
    int64_t h = bih.biHeight < 0 ? -static_cast<int64_t>(bih.biHeight) : bih.biHeight;
    if (h > INT_MAX)
        h = INT_MAX;
    int64_t x = 0, y = 0;
    if (layout->hasPictureAspect) {
        DWORD fieldX = 0, fieldY = 0;
        // The results can be ignored: the bitmap header at offset 72 was already read, so the
        // block also holds the fields at 56 and 60.
        ReadFormat(mediaType, kAspectXOffset, 4, &fieldX);
        ReadFormat(mediaType, kAspectYOffset, 4, &fieldY);
        // Read as signed, a field with its top bit set turns negative and is rejected by the x <=
        // 0 test below.
        x = static_cast<int32_t>(fieldX);
        y = static_cast<int32_t>(fieldY);
    } else if (bih.biXPelsPerMeter > 0 && bih.biYPelsPerMeter > 0) {
        // Picture aspect = (width / x density) : (height / y density).
        x = static_cast<int64_t>(bih.biYPelsPerMeter) * w;
        // Multiplying crosswise avoids fractions. With 720x576 and densities of 45 across and 64
        // down, x is 46080 and y is 25920, which reduces to 16:9.
        y = static_cast<int64_t>(bih.biXPelsPerMeter) * h;
    }
    // One unusable term discards both, and the picture size becomes the ratio, as if pels were
    // square.
    if (x <= 0 || y <= 0) {
        x = w;
        y = h;
    }

    SequenceHeaderInfo sequence;
    // A readable sequence header takes precedence over the values gathered so far and replaces the
    // size as well as the ratio.
    if (ReadSequenceHeader(mediaType, *layout, &sequence)) {
        w = sequence.width;
        h = sequence.height;
        if (layout->sequenceKind == SequenceHeaderKind::Mpeg1) {
            // The pel aspect is height / width of one pel, so the display
            // width is width / ratio, rounded half up.
            y = h;
            // For 352x288 with code 8 (0.9157), 352 / 0.9157 is about 384.4 and rounds to 384;
            // 384:288 then reduces to 4:3. The 4-bit code cannot index outside the 16 entries.
            x = static_cast<int64_t>(static_cast<double>(w) / kMpeg1PelAspect[sequence.aspectCode] + 0.5);
        } else {
            // ISO/IEC 13818-2 aspect_ratio_information: display aspect codes.
            switch (sequence.aspectCode) {
            // These codes give the shape of the whole picture, so the coded size does not enter
            // into them. Other codes, among them 1 for square samples, use the coded size.
            case 2: x = 4, y = 3; break;
            case 3: x = 16, y = 9; break;
            case 4: x = 221, y = 100; break;
            default: x = w, y = h; break;
            }
        }
    }

    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    ReduceAndStore(x, y, aspectX, aspectY);
    return true;
}

// Rebuilds the format block as the fixed header followed by the three masks. Nothing is reported
// back: an unsupported format type, a short block, an unlisted subtype or a failed allocation
// leaves the media type as it was.
void AddColorMasksFromTemplate(AM_MEDIA_TYPE* mediaType)
{
    if (!mediaType)
        return;
    uint32_t headerBytes, bitmapOffset;
    if (IsEqualGUID(mediaType->formattype, FORMAT_VideoInfo)) {
        headerBytes = sizeof(VIDEOINFOHEADER);
        bitmapOffset = offsetof(VIDEOINFOHEADER, bmiHeader);
    } else if (IsEqualGUID(mediaType->formattype, FORMAT_VideoInfo2)) {
        headerBytes = sizeof(VIDEOINFOHEADER2);
        bitmapOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    } else {
        return;
    }
    static_assert(sizeof(VIDEOINFOHEADER) == 88 && sizeof(VIDEOINFOHEADER2) == 112);
    if (!mediaType->pbFormat || mediaType->cbFormat < headerBytes)
        return;
    DWORD compression;
    // Copied bytewise because pbFormat is a plain byte pointer.
    memcpy(&compression, mediaType->pbFormat + bitmapOffset + offsetof(BITMAPINFOHEADER, biCompression), 4);
    for (size_t i = 0; i < g_colorMaskTemplateCount; ++i) {
        const ColorMaskTemplate& row = g_colorMaskTemplates[i];
        if (row.compression != compression || !IsEqualGUID(*row.subtype, mediaType->subtype))
            continue;
        // Whatever followed the header in the old block is not carried over, so a second call
        // produces the same block and does not append the masks twice.
        uint32_t length = headerBytes + sizeof(row.masks);
        // Format blocks belong to the COM task allocator: whoever frees the media type uses
        // CoTaskMemFree, so memory from new or malloc would not do here.
        auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
        if (!block)
            return;
        memcpy(block, mediaType->pbFormat, headerBytes);
        memcpy(block + headerBytes, row.masks, sizeof(row.masks));
        // The old block is freed only after its header has been copied, and pbFormat and cbFormat
        // are then changed together so the length matches the block.
        CoTaskMemFree(mediaType->pbFormat);
        mediaType->pbFormat = block;
        mediaType->cbFormat = length;
        return;
    }
}

} // namespace sl
