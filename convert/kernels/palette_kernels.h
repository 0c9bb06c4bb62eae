// Palette indices (1, 2, 4 or 8 bits, sub-byte indices most significant bits
// first) to pixels of 1, 2, 3 or 4 bytes: each pixel is palette[index], the
// palette already in the destination's pixel size. A row of width pixels
// reads (width * bits + 7) / 8 source bytes.
#pragma once

#include "convert/kernels/kernel_types.h"

namespace sl {

// The kernel for indices of bitsPerIndex (1, 2, 4, 8) bits to pixels of
// bytesPerPixel (1 to 4) bytes; null for any other pair.
PaletteKernel GetPaletteKernel(int bitsPerIndex, int bytesPerPixel);

} // namespace sl
