// The points of a flattened cubic piece by SSE2 double sums, where they can
// be vouched for: the scan converter's points are defined by sums in the
// x87's extended precision (see FlattenCurve in rasterizer_spans.cpp), and a
// double evaluation gives the same truncated point whenever no whole number
// lies within the error bound of both evaluations.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sl {

// One cubic per axis (0 x, 1 y): ((a t + b) t + c) t + d, in path units.
struct CubicCoefficients {
    double a[2];
    double b[2];
    double c[2];
    double d[2];
};

// For each i below count: the point at parameter t[i] (0 <= t[i] < 1: the
// double nearest the extended parameter of the x87 evaluation), truncated
// toward zero, into points[i], with exact[i] = 1 when it is certainly the
// point the extended evaluation gives. exact[i] = 0 where a whole number lies
// within the error bound (the caller evaluates those points in extended
// precision); points[i] is then unspecified. Requires SSE2 (g_simdFlags).
void CubicPointsSse2(const CubicCoefficients& curve, const double* t, int32_t count, POINT* points,
                     uint8_t* exact);

// The smallest parameter step StepCurveParametersSse2 takes: 2^-10, over a
// thousand points per curve piece.
constexpr double kMinDoubleParameterStep = 0x1p-10;

// The flattening's parameter chain in double sums: stored[0] = start, then
// stored[i + 1] = stored[i] + dt while the extended sum stored[i] + dt is
// below 1, at most capacity values (capacity >= 1). Returns the number of
// values written; *next is the double of the sum after the last one, and
// *more whether that sum is below 1 (the values went on past capacity).
//
// The x87 chain rounds each parameter to double and adds dt in extended
// precision. With dt >= kMinDoubleParameterStep and 0 <= start <= 1, the
// exponents of the two addends differ by at most 10, so the exact sum has at
// most 64 significant bits: the extended sum is exact, and the double of it
// is the SSE2 sum. Requires SSE2 (g_simdFlags).
int32_t StepCurveParametersSse2(double start, double dt, int32_t capacity, double* stored, double* next,
                                bool* more);

} // namespace sl
