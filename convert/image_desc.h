// ImageDesc: one image, or one rectangle of an image, as the conversion
// library sees it. Built on the caller's stack; it owns nothing.
#pragma once

#include <cstdint>

#include "convert/pixel_format.h"

namespace sl {

struct ImageDesc {
    // First byte of the first row to process of plane 0 (luma, or the only
    // plane). For a bottom-up bitmap that is its top row, the highest in
    // memory, with a negative pitch.
    uint8_t* plane0 = nullptr;
    // Pal1..Pal8 only: Rgb32 entries, at least PaletteEntriesOf(format) of
    // them (see paletteEntries); null for other layouts.
    const uint32_t* palette = nullptr;
    int32_t width = 0;  // pixels
    int32_t height = 0; // rows
    int32_t pitch0 = 0; // bytes from one row to the next (signed)
    PixelFormat format = PixelFormat::None;
    uint8_t* plane1 = nullptr; // Cb plane; the Cb/Cr pair plane of Nv12
    int32_t pitch1 = 0;
    uint8_t* plane2 = nullptr; // Cr plane
    int32_t pitch2 = 0;
    // Entries palette points to. A paletted source with fewer entries than
    // its layout indexes is refused rather than read past its end.
    uint32_t paletteEntries = 0;
};

// A copy of desc whose three plane addresses are reduced by base, so that
// they become offsets into the buffer at base (unused planes become
// meaningless offsets and stay unused). Returns out.
ImageDesc* MakeRelativeImageDesc(ImageDesc* out, const ImageDesc& desc, const uint8_t* base);

} // namespace sl
