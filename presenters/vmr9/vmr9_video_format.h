// What the Video Mixing Renderer 9 presenter reads from the media type of
// the renderer's input connection: the frame time and the frame's size and
// picture aspect. The type comes from an upstream filter, so every field is
// read only after the format block was checked to hold it.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

namespace sl {

// The frame time assumed when the media type has none: 1/23.976 s.
inline constexpr int64_t kDefaultVmr9FrameDurationRt = 417166;

struct Vmr9VideoFormat {
    int64_t frameDurationRt = 0; // 0: not in the type
    bool hasSize = false;        // one of the four video-info format types
    SIZE size = {};
    SIZE aspect = {}; // picture aspect; {0, 0} when the type has none
};

// Reads type (which may be null); a type of another format or a block too
// short for its header gives hasSize false. The size is the bitmap header's
// width and |height|, replaced dimension by dimension by the target
// rectangle's when positive, else by the source rectangle's when positive.
Vmr9VideoFormat ReadVmr9VideoFormat(const AM_MEDIA_TYPE* type);

} // namespace sl
