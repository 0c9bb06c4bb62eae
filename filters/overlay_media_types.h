// The video layouts of the overlay transform filter: its table of offered
// output types, which subtypes it takes as input, and the checked reading of
// video format blocks (media types come from other filters and are not
// trusted).
#pragma once

#include "convert/pixel_format.h"

#include <windows.h>
#include <dshow.h>

#include <cstdint>

namespace sl {

// MEDIASUBTYPE_I420, which <uuids.h> lacks.
extern const GUID kSubtypeI420;

// The largest frame side accepted: beyond the 8K formats, and small enough
// that stride x height x 4 stays far inside 32 bits.
constexpr int kMaxVideoSide = 8192;

enum class VideoLayoutKind { None, Planar420, Yuy2, Rgb };

// One offered output type: subtype, bitmap planes, bits per pixel and
// compression (a FourCC, BI_RGB or BI_BITFIELDS).
struct OverlayMediaTypeEntry {
    const GUID* subtype;
    WORD planes;
    WORD bitCount;
    DWORD compression;
};

// The offered output types in order of preference.
extern const OverlayMediaTypeEntry g_overlayMediaTypes[];
extern const int g_overlayMediaTypeCount;

VideoLayoutKind LayoutKindOf(const GUID& subtype);
// The RGB pixel layout of an RGB subtype, PixelFormat::None for others.
PixelFormat RgbFormatOf(const GUID& subtype);
// The subtypes accepted as input (planar 4:2:0, YUY2, RGB 5-6-5, 24, 32 and
// ARGB32).
bool IsOverlayInputSubtype(const GUID& subtype);

// The bitmap header of a video-info or video-info-2 type whose block holds
// the whole structure; false for any other format, a short block, or a
// width or |height| outside 1 .. kMaxVideoSide.
bool ReadVideoHeader(const AM_MEDIA_TYPE& type, BITMAPINFOHEADER* header);

// Bytes from one row to the next of a frame of that layout and width in
// pixels: DWORD-aligned for RGB bitmaps, the width (planar luma) or twice the
// width (YUY2) otherwise. 0 for another layout.
long FrameStride(const GUID& subtype, int width);
// Bytes of a whole frame of that layout (4:2:0 with its two chroma planes).
long FrameBytes(const GUID& subtype, int width, int rows);

} // namespace sl
