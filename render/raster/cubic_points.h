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

} // namespace sl
