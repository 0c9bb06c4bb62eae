// The placement matrix that can turn the video quad in space, its 4 x 4
// helpers, and the perspective projection of a rectangle's corners through
// it. Matrices are row-major and used with row vectors: a point
// (x, y, z, 1) is multiplied from the left, so the translation sits in
// elements 12, 13 and 14.
#pragma once

#include <windows.h>

namespace sl {

struct Vec3 {
    float x, y, z;
};

struct PlacementMatrix {
    float m[16];
    // 0: rotation about z, then x, then y (the only order the presenters
    // use); any other value: y, then x, then z.
    int order = 0;
};

// Elements of a product whose magnitude is below this are stored as 0, so
// that rotations by 0 or by quarter turns give exact matrices instead of
// rounding residues of cos and sin.
constexpr float kMatrixEpsilon = 1e-6f;

void Mat4SetIdentity(PlacementMatrix& m);
// a x b, each element below kMatrixEpsilon flushed to 0; keeps a's order.
PlacementMatrix Mat4Multiply(const PlacementMatrix& a, const PlacementMatrix& b);
// m = m x diag(scale.x, scale.y, scale.z, 1).
void Mat4ApplyScale(PlacementMatrix& m, Vec3 scale);
// m = m x translation(offset).
void Mat4ApplyTranslation(PlacementMatrix& m, Vec3 offset);
// m = m x Rz x Rx x Ry for order 0 (m x Ry x Rx x Rz otherwise); angles in
// radians about x, y and z.
void Mat4ApplyRotationXYZ(PlacementMatrix& m, Vec3 angles);
// x, y, z of (p.x, p.y, p.z, 1) x m, without the perspective divide.
Vec3 Mat4TransformPoint(const PlacementMatrix& m, Vec3 p);
float Vec3Length(Vec3 v);

// The matrix of a rotation by the three angles (radians) about the
// rectangle's centre: identity, unit scale, rotation, no translation.
PlacementMatrix RotationPlacement(float angleX, float angleY, float angleZ);

// The corners of rectangle in the order top-left, top-right, bottom-left,
// bottom-right, turned by matrix about the rectangle's centre and projected
// with perspective back onto the plane. With the identity matrix the
// corners come back exactly.
void ComputeQuadVertices(const PlacementMatrix& matrix, const RECT& rectangle, Vec3 out[4]);

} // namespace sl
