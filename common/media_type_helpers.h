// Readers of DirectShow video media types: the bitmap header, the frame
// time, the display aspect ratio (with MPEG sequence headers) and the
// completion of RGB formats with their colour masks.
//
// Media types come from upstream filters and are not trusted: every read
// checks pbFormat and cbFormat against the bytes it reads, and a format block
// too short for a field is treated as not having it.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

namespace sl {

// Zeroes *header, then copies the 40-byte bitmap header of a video-info,
// MPEG-1 video-info, video-info-2 or MPEG-2 video-info format block. False
// for a null argument, another format type or a block too short.
bool GetBitmapInfoHeader(const AM_MEDIA_TYPE* mediaType, BITMAPINFOHEADER* header);

// The average frame time (100 ns) of the four video-info format types; false
// otherwise (*avgTimePerFrame is then 0).
bool GetAvgTimePerFrame(const AM_MEDIA_TYPE* mediaType, int64_t* avgTimePerFrame);

// The frame size and the display aspect ratio reduced to lowest terms. The
// aspect comes from the pixels-per-metre fields (video-info), the picture
// aspect fields (video-info-2) or the MPEG sequence header when the format
// carries one (which also gives the size); it falls back to width : height.
// Non-positive fields are ignored. All outputs are 0 when it returns false
// (a null argument, another format type or a block too short).
bool GetDisplayAspectRatio(const AM_MEDIA_TYPE* mediaType, int* width, int* height, int* aspectX,
                           int* aspectY);

// For a video-info or video-info-2 RGB media type whose subtype and
// compression (BI_RGB or BI_BITFIELDS) have a row in g_colorMaskTemplates:
// replaces the format block (CoTaskMem, owned by the media type) by the
// media type's own header followed by the row's three colour masks. Other
// media types, and a block shorter than the header, are left as they are.
void AddColorMasksFromTemplate(AM_MEDIA_TYPE* mediaType);

// One row of the colour-mask completion: the public bit-field masks of an RGB
// subtype, red, green, blue.
struct ColorMaskTemplate {
    const GUID* subtype;
    DWORD compression;
    DWORD masks[3];
};

extern const ColorMaskTemplate g_colorMaskTemplates[];
extern const size_t g_colorMaskTemplateCount;

} // namespace sl
