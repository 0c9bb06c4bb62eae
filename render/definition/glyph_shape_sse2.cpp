// The SSE2 twin of OffsetPoints: a scalar lead-in to 16-byte alignment, eight
// points per step, the rest scalar. Wrapping 32-bit adds, as the plain loop.
#include "render/definition/glyph_shape.h"

#include <emmintrin.h>

namespace sl {

__attribute__((target("sse2"), force_align_arg_pointer)) void OffsetPointsSse2(POINT* points, size_t count,
                                                                                int32_t dx, int32_t dy)
{
    size_t i = 0;
    // POINTs are 8 bytes: one step of lead-in reaches 16-byte alignment when
    // the array is 8-byte aligned; otherwise the whole run stays scalar.
    if ((reinterpret_cast<uintptr_t>(points) & 7) != 0) {
        OffsetPoints(points, count, dx, dy);
        return;
    }
    if ((reinterpret_cast<uintptr_t>(points) & 15) != 0 && count > 0) {
        OffsetPoints(points, 1, dx, dy);
        i = 1;
    }
    const __m128i delta = _mm_set_epi32(dy, dx, dy, dx);
    for (; i + 8 <= count; i += 8) {
        auto* p = reinterpret_cast<__m128i*>(points + i);
        _mm_store_si128(p + 0, _mm_add_epi32(_mm_load_si128(p + 0), delta));
        _mm_store_si128(p + 1, _mm_add_epi32(_mm_load_si128(p + 1), delta));
        _mm_store_si128(p + 2, _mm_add_epi32(_mm_load_si128(p + 2), delta));
        _mm_store_si128(p + 3, _mm_add_epi32(_mm_load_si128(p + 3), delta));
    }
    OffsetPoints(points + i, count - i, dx, dy);
}

} // namespace sl
