// The row interpolation of the 2x upscaler: every odd row becomes the
// average of the rows above and below it, the last row of an even count a
// copy of the one above.
#include <emmintrin.h>
#include <mmintrin.h>

#include <cstring>

#include "convert/rgb16_fields.h"
#include "convert/simd_byte_ops.h"
#include "convert/upscale_2x.h"
#include "platform/simd_flags.h"

namespace sl {

namespace {

using AverageRowFn = void (*)(uint8_t* out, const uint8_t* above, const uint8_t* below, int rowBytes);

void AverageBytesRounding(uint8_t* out, const uint8_t* above, const uint8_t* below, int from, int rowBytes)
{
    for (int i = from; i < rowBytes; ++i)
        out[i] = static_cast<uint8_t>((above[i] + below[i] + 1) >> 1);
}

void AverageRowPlain(uint8_t* out, const uint8_t* above, const uint8_t* below, int rowBytes)
{
    AverageBytesRounding(out, above, below, 0, rowBytes);
}

// 16 bytes per step with the rounding byte average; the same bytes as the
// plain loop.
__attribute__((target("sse2"))) void AverageRowSse2(uint8_t* out, const uint8_t* above, const uint8_t* below,
                                                    int rowBytes)
{
    int bulk = rowBytes & ~15;
    for (int i = 0; i < bulk; i += 16) {
        __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(above + i));
        __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(below + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), _mm_avg_epu8(a, b));
    }
    AverageBytesRounding(out, above, below, bulk, rowBytes);
}

// 8 bytes per step, truncating (plain MMX has no byte average); the rest of
// the row rounds as elsewhere.
__attribute__((target("mmx"))) void AverageRowMmx(uint8_t* out, const uint8_t* above, const uint8_t* below,
                                                   int rowBytes)
{
    int bulk = rowBytes & ~7;
    for (int i = 0; i < bulk; i += 8) {
        StoreMmx(out + i, AverageDownMmx(LoadMmx(above + i), LoadMmx(below + i)));
    }
    _mm_empty();
    AverageBytesRounding(out, above, below, bulk, rowBytes);
}

template <const Rgb16Fields& Fields>
void AverageRowRgb16(uint8_t* out, const uint8_t* above, const uint8_t* below, int rowBytes)
{
    for (int i = 0; i + 2 <= rowBytes; i += 2) {
        uint16_t a, b;
        memcpy(&a, above + i, 2);
        memcpy(&b, below + i, 2);
        uint16_t average = AverageRgb16Fields(a, b, Fields);
        memcpy(out + i, &average, 2);
    }
}

// Four pixels per step, the same per-field average; the rest pixel by pixel.
template <const Rgb16Fields& Fields>
__attribute__((target("mmx"))) void AverageRowRgb16Mmx(uint8_t* out, const uint8_t* above, const uint8_t* below,
                                                        int rowBytes)
{
    int bulk = rowBytes & ~7;
    for (int i = 0; i < bulk; i += 8) {
        StoreMmx(out + i, AverageRgb16FieldsMmx(LoadMmx(above + i), LoadMmx(below + i), FieldBits(Fields),
                                                FieldBitsAboveLowest(Fields)));
    }
    _mm_empty();
    AverageRowRgb16<Fields>(out + bulk, above + bulk, below + bulk, rowBytes - bulk);
}

template <const Rgb16Fields& Fields>
AverageRowFn Rgb16RowAverage()
{
    return (g_simdFlags & kSimdMmx) ? AverageRowRgb16Mmx<Fields> : AverageRowRgb16<Fields>;
}

void InterpolateOddRows(uint8_t* plane, int rows, int pitch, int rowBytes, AverageRowFn average)
{
    if (rows <= 1 || rowBytes <= 0)
        return;
    for (int e = 0; e < rows - 2; e += 2) {
        uint8_t* row = plane + static_cast<ptrdiff_t>(e) * pitch;
        average(row + pitch, row, row + 2 * static_cast<ptrdiff_t>(pitch), rowBytes);
    }
    if (rows % 2 == 0) {
        uint8_t* last = plane + static_cast<ptrdiff_t>(rows - 1) * pitch;
        memmove(last, last - pitch, static_cast<size_t>(rowBytes));
    }
}

} // namespace

__attribute__((force_align_arg_pointer)) void InterpolateOddRows8(uint8_t* plane, int rows, int pitch, int rowBytes)
{
    bool aligned16 = (reinterpret_cast<uintptr_t>(plane) % 16) == 0 && pitch % 16 == 0;
    AverageRowFn average = AverageRowPlain;
    if ((g_simdFlags & kSimdSse2) && aligned16)
        average = AverageRowSse2;
    else if (g_simdFlags & kSimdMmx)
        average = AverageRowMmx;
    InterpolateOddRows(plane, rows, pitch, rowBytes, average);
}

void InterpolateOddRowsRgb555(uint8_t* plane, int rows, int pitch, int rowBytes)
{
    InterpolateOddRows(plane, rows, pitch, rowBytes, Rgb16RowAverage<kRgb555Fields>());
}

void InterpolateOddRowsRgb565(uint8_t* plane, int rows, int pitch, int rowBytes)
{
    InterpolateOddRows(plane, rows, pitch, rowBytes, Rgb16RowAverage<kRgb565Fields>());
}

} // namespace sl
