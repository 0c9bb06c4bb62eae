// The SSE2 evaluation of flattened cubic points, both axes in one vector.
//
// Why the bound holds: with u = 2^-53 and S = |a| + |b| + |c| + |d|, the
// double Horner sums at t (0 <= t < 1) are within 6u S of the exact cubic at
// t; t is within u of the extended parameter T, which moves the cubic by at
// most (3|a| + 2|b| + |c|) u <= 3u S; the extended sums at T are within 6u S
// of the exact cubic at T (also with the FPU at 53-bit precision, as in an
// MSVC host). So both results lie within 15u S of each other, and when
// truncating v - M and v + M gives the same integer for a margin M above
// that, truncation (monotone) gives it for the extended result too. M is
// 2^-47 S = 64u S, which also covers the rounding of S and of v +- M.
#include "render/raster/cubic_points.h"

#include <emmintrin.h>

// Entry points realign the stack: callers may hold only 4 bytes of
// alignment and the loop spills vectors.
#define SL_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))

namespace sl {

SL_SSE2_ENTRY void CubicPointsSse2(const CubicCoefficients& curve, const double* t, int32_t count, POINT* points,
                                   uint8_t* exact)
{
    const __m128d a = _mm_loadu_pd(curve.a);
    const __m128d b = _mm_loadu_pd(curve.b);
    const __m128d c = _mm_loadu_pd(curve.c);
    const __m128d d = _mm_loadu_pd(curve.d);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set_epi32(0x7FFFFFFF, -1, 0x7FFFFFFF, -1));
    const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_and_pd(a, magnitude), _mm_and_pd(b, magnitude)),
                                   _mm_add_pd(_mm_and_pd(c, magnitude), _mm_and_pd(d, magnitude)));
    const __m128d margin = _mm_mul_pd(sum, _mm_set1_pd(0x1p-47));
    for (int32_t i = 0; i < count; ++i) {
        const __m128d at = _mm_set1_pd(t[i]);
        const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(a, at), b), at), c), at), d);
        const __m128i low = _mm_cvttpd_epi32(_mm_sub_pd(v, margin));
        const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(v, margin));
        // Both axes agree at both ends: the low 8 bytes compare equal.
        exact[i] = (_mm_movemask_epi8(_mm_cmpeq_epi32(low, high)) & 0xFF) == 0xFF;
        points[i].x = _mm_cvtsi128_si32(high);
        points[i].y = _mm_cvtsi128_si32(_mm_srli_si128(high, 4));
    }
}

SL_SSE2_ENTRY int32_t StepCurveParametersSse2(double start, double dt, int32_t capacity, double* stored,
                                              double* next, bool* more)
{
    const __m128d step = _mm_set_sd(dt);
    const __m128d one = _mm_set_sd(1.0);
    __m128d t = _mm_set_sd(start);
    int32_t n = 0;
    for (;;) {
        _mm_store_sd(stored + n, t);
        ++n;
        const __m128d sum = _mm_add_sd(t, step);
        t = sum;
        // A double sum below 1 is an exact sum below 1; one that rounded up
        // to 1 may come from an exact sum just below it, which the extended
        // add (exact here) tells apart.
        const bool below = _mm_comilt_sd(sum, one) ||
                           (_mm_comieq_sd(sum, one) && static_cast<long double>(stored[n - 1]) + dt < 1.0L);
        if (!below || n == capacity) {
            *more = below;
            break;
        }
    }
    *next = _mm_cvtsd_f64(t);
    return n;
}

} // namespace sl
