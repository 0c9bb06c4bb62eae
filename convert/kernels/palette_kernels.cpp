/*
 * Expands packed palette indices into pixels by copying one palette entry per index, with
 * GetPaletteKernel choosing the index width and KernelForBytes the pixel size, so that the
 * returned ConvertPaletteRows instance has both fixed at compile time.
 */
#include "convert/kernels/palette_kernels.h"

#include <cstring>

namespace sl {

namespace {

template <int kBits, int kBytes>
void ConvertPaletteRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                        int height, const void* palette)
{
    constexpr int kPerByte = 8 / kBits;
    constexpr unsigned kMask = (1u << kBits) - 1;
    const auto* entries = static_cast<const uint8_t*>(palette);
    ForEachRow(dst, dstPitch, src, srcPitch, height, [=](uint8_t* d, const uint8_t* s) {
        for (int x = 0; x < width; ++x) {
            // The first pixel of a byte is its high bits.
            int shift = 8 - kBits * (x % kPerByte + 1);
            // With 2-bit indices, x = 5 reads byte 1 with a shift of 4, which leaves bits 5 and 4.
            // The index is not range-checked, so the palette must hold an entry for every value
            // the source bits take.
            unsigned index = (s[x / kPerByte] >> shift) & kMask;
            memcpy(d + x * kBytes, entries + index * kBytes, kBytes);
        }
    });
}

template <int kBits>
PaletteKernel KernelForBytes(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1: return ConvertPaletteRows<kBits, 1>;
    case 2: return ConvertPaletteRows<kBits, 2>;
    case 3: return ConvertPaletteRows<kBits, 3>;
    case 4: return ConvertPaletteRows<kBits, 4>;
    default: return nullptr;
    }
}

} // namespace

PaletteKernel GetPaletteKernel(int bitsPerIndex, int bytesPerPixel)
{
    switch (bitsPerIndex) {
    case 1: return KernelForBytes<1>(bytesPerPixel);
    case 2: return KernelForBytes<2>(bytesPerPixel);
    case 4: return KernelForBytes<4>(bytesPerPixel);
    case 8: return KernelForBytes<8>(bytesPerPixel);
    default: return nullptr;
    }
}

} // namespace sl
