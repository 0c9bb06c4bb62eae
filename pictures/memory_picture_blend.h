// BlendTo of a memory picture: its converted pixels (memory_picture_convert.h)
// blended into a frame of the same layout.
//
// Rectangles are in display rows counted from the top of the image, for
// top-down and bottom-up frames alike. A negative target height marks a
// bottom-up frame (display row r lives in memory row |height| - 1 - r, and
// chroma row c in row |height| / 2 - 1 - c), which receives the picture
// upright.
//
// Clipping: source and destination must have the same width and height;
// both are then cut by the same offsets until the source lies inside the
// picture buffer and the destination inside the frame (0, 0, width,
// |height|), so nothing outside either is read or written. Cuts on the left
// (and for the 4:2:0 layouts on the top) are rounded up to even so that
// chroma pairs stay aligned; a pair cut by the right edge, or a row pair by
// the bottom, gets its luma only.
//
// Frames: row addresses are bits + row x pitch with the layout's own
// bytes per pixel (Argb32, Ayuv32, StraightArgb 4; Rgb24 3; Rgb565, Rgb555,
// Yuy2 2; the 4:2:0 luma plane 1). Yv12 and I420 chroma planes: chromaPitch,
// or |pitch| / 2 when 0; bitsU and bitsV when both are set, else the first
// chroma plane follows the luma plane (bits + |pitch| x |height|) and the
// second starts (chroma pitch x |height|) / 2 bytes after it, U first for
// I420 and second for Yv12.
#pragma once

#include "pictures/picture_buffer.h"

#include <windows.h>

namespace sl {

// picture: the memory picture's own buffer record (full buffer size, 32-bit
// rows). Answers, writing nothing on failure:
//   E_INVALIDARG  target.type differs from picture.type; source and
//                 destination differ in width or height; for Yuy2, Yv12 and
//                 I420 an odd source or destination left, and for Yv12 and
//                 I420 an odd source or destination top (chroma pairs start
//                 on even columns and rows);
//   E_NOTIMPL     an unknown type, or a bottom-up StraightArgb frame;
//   E_POINTER     null pixels in the frame or picture;
//   S_OK          otherwise, also when nothing is left after clipping.
// The Yuy2 rows use the SIMD twin that g_simdFlags selects.
HRESULT BlendMemoryPicture(const PictureBuffer& picture, const RECT& source,
                           const RECT& destination, const PictureBuffer& target);

} // namespace sl
