/*
 * Doubles one row by writing each source pixel followed by its average with the next. These plain
 * loops also finish the rows the MMX twins begin. They run forwards and write twice as fast as
 * they read, so out must not overlap in.
 */
#include "convert/widen_rows.h"

#include <cstring>

namespace sl {

void WidenRowBytes(uint8_t* out, const uint8_t* in, int width, int bytesPerPixel)
{
    for (int i = 0; i < width; ++i) {
        const uint8_t* pixel = in + i * bytesPerPixel;
        // The last pixel is its own neighbour: (p + p) >> 1 gives p, and nothing past the row is
        // read.
        const uint8_t* next = i + 1 < width ? pixel + bytesPerPixel : pixel;
        uint8_t* even = out + 2 * i * bytesPerPixel;
        uint8_t* odd = even + bytesPerPixel;
        for (int c = 0; c < bytesPerPixel; ++c) {
            even[c] = pixel[c];
            odd[c] = static_cast<uint8_t>((pixel[c] + next[c]) >> 1);
        }
    }
}

void WidenRowRgb16(uint8_t* out, const uint8_t* in, int width, const Rgb16Fields& fields)
{
    for (int i = 0; i < width; ++i) {
        uint16_t pixel, next;
        memcpy(&pixel, in + 2 * i, 2);
        memcpy(&next, in + 2 * (i + 1 < width ? i + 1 : i), 2);
        // Averaging clears bits outside the fields, while the last pixel is copied with them
        // intact.
        uint16_t between = i + 1 < width ? AverageRgb16Fields(pixel, next, fields) : pixel;
        memcpy(out + 4 * i, &pixel, 2);
        memcpy(out + 4 * i + 2, &between, 2);
    }
}

void WidenRowYuy2(uint8_t* out, const uint8_t* in, int width)
{
    int pairs = width / 2;
    for (int j = 0; j < pairs; ++j) {
        const uint8_t* p = in + 4 * j;
        // The last pair has no successor, so its final chroma and luma values are repeated.
        const uint8_t* n = j + 1 < pairs ? p + 4 : nullptr;
        uint8_t* o = out + 8 * j;
        o[0] = p[0];
        o[1] = p[1];
        o[2] = static_cast<uint8_t>((p[0] + p[2]) >> 1);
        o[3] = p[3];
        o[4] = p[2];
        o[5] = n ? static_cast<uint8_t>((p[1] + n[1]) >> 1) : p[1];
        o[6] = n ? static_cast<uint8_t>((p[2] + n[0]) >> 1) : p[2];
        o[7] = n ? static_cast<uint8_t>((p[3] + n[3]) >> 1) : p[3];
    }
}

void WidenRowRgb32(uint8_t* out, const uint8_t* in, int width) { WidenRowBytes(out, in, width, 4); }

} // namespace sl
