/*
 * Turns a video rectangle in space and projects its corners back to the screen with a simple
 * perspective. RotationPlacement builds the matrix, and ComputeQuadVertices applies it about the
 * rectangle's centre. Points are row vectors, so a matrix multiplied on the right acts after those
 * already there, and translation sits in elements 12 to 14.
 */
#include "presenters/placement_matrix.h"

#include <cmath>
#include <cstdint>

namespace sl {

namespace {

// The eye distance is 1 + 1.5 x the quad's diagonal: farther than any corner
// can come towards the eye under any rotation (a corner lies at most half a
// diagonal from the centre), so the perspective scale 2t stays positive.
constexpr float kEyeDistanceScale = -1.5f;
// The quad lies in the plane z = 0; with no depth offset the identity
// matrix projects every corner onto itself (t = 0.5 exactly).
constexpr float kDepthOffset = 0.0f;

PlacementMatrix Rows(float a00, float a01, float a02, float a10, float a11, float a12, float a20,
                     float a21, float a22)
{
    PlacementMatrix r;
    const float values[16] = {a00, a01, a02, 0, a10, a11, a12, 0, a20, a21, a22, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        r.m[i] = values[i];
    return r;
}

} // namespace

void Mat4SetIdentity(PlacementMatrix& m)
{
    for (int i = 0; i < 16; ++i)
        m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

PlacementMatrix Mat4Multiply(const PlacementMatrix& a, const PlacementMatrix& b)
{
    PlacementMatrix r;
    // The product keeps the left operand's rotation order; the Apply functions assign the product
    // back to their matrix and would otherwise lose it.
    r.order = a.order;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[row * 4 + k] * b.m[k * 4 + col];
            // Tiny sums become exact zeros, so rounding residue of sines and cosines does not
            // build up over chained products.
            r.m[row * 4 + col] = std::fabs(sum) < kMatrixEpsilon ? 0.0f : sum;
        }
    }
    return r;
}

void Mat4ApplyScale(PlacementMatrix& m, Vec3 scale)
{
    PlacementMatrix s = Rows(scale.x, 0, 0, 0, scale.y, 0, 0, 0, scale.z);
    m = Mat4Multiply(m, s);
}

void Mat4ApplyTranslation(PlacementMatrix& m, Vec3 offset)
{
    PlacementMatrix t;
    Mat4SetIdentity(t);
    t.m[12] = offset.x;
    t.m[13] = offset.y;
    t.m[14] = offset.z;
    m = Mat4Multiply(m, t);
}

void Mat4ApplyRotationXYZ(PlacementMatrix& m, Vec3 angles)
{
    const float cx = std::cos(angles.x), sx = std::sin(angles.x);
    const float cy = std::cos(angles.y), sy = std::sin(angles.y);
    const float cz = std::cos(angles.z), sz = std::sin(angles.z);
    const PlacementMatrix rx = Rows(1, 0, 0, 0, cx, -sx, 0, sx, cx);
    const PlacementMatrix ry = Rows(cy, 0, -sy, 0, 1, 0, sy, 0, cy);
    const PlacementMatrix rz = Rows(cz, -sz, 0, sz, cz, 0, 0, 0, 1);
    // Order 0 turns a point about z, then x, then y; any other value about y, then x, then z.
    // Rotations do not commute, so the two give different pictures.
    if (m.order == 0)
        m = Mat4Multiply(Mat4Multiply(Mat4Multiply(m, rz), rx), ry);
    else
        m = Mat4Multiply(Mat4Multiply(Mat4Multiply(m, ry), rx), rz);
}

Vec3 Mat4TransformPoint(const PlacementMatrix& m, Vec3 p)
{
    const float* e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12],
            p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

float Vec3Length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

PlacementMatrix RotationPlacement(float angleX, float angleY, float angleZ)
{
    PlacementMatrix m;
    Mat4SetIdentity(m);
    Mat4ApplyScale(m, {1, 1, 1});
    Mat4ApplyRotationXYZ(m, {angleX, angleY, angleZ});
    Mat4ApplyTranslation(m, {0, 0, 0});
    m.order = 0;
    return m;
}

void ComputeQuadVertices(const PlacementMatrix& matrix, const RECT& rectangle, Vec3 out[4])
{
    const RECT& r = rectangle;
    const Vec3 corners[4] = {{float(r.left), float(r.top), 0},
                             {float(r.right), float(r.top), 0},
                             {float(r.left), float(r.bottom), 0},
                             {float(r.right), float(r.bottom), 0}};
    // Wide sums: a rectangle near the int limits must not overflow.
    const float cx = float((int64_t(r.left) + r.right) / 2);
    const float cy = float((int64_t(r.top) + r.bottom) / 2);
    const float diagonal = Vec3Length(
        {float(int64_t(r.right) - r.left), float(int64_t(r.bottom) - r.top), 0});
    // The scale is negative, so the subtraction adds: a 400 x 300 rectangle has diagonal 500 and
    // eye distance 1 + 750 = 751. An empty rectangle still gives 1, never a division by zero.
    const float eyeDistance = 1.0f - std::trunc(diagonal * kEyeDistanceScale);
    for (int i = 0; i < 4; ++i) {
        Vec3 v = {corners[i].x - cx, corners[i].y - cy, corners[i].z - kDepthOffset};
        v = Mat4TransformPoint(matrix, v);
        // The divisor 2t is 1 + 2z / eyeDistance, so corners with positive z shrink towards the
        // centre. With eye distance 751, z = 200 gives t = 0.766, and an offset of -150 becomes
        // about -98. Under pure rotation t stays between 1/6 and 5/6.
        const float t = v.z / eyeDistance + 0.5f;
        // The centre is added back after the division, so the perspective converges on the
        // rectangle's middle; t itself goes out as the depth.
        out[i] = {v.x / (2 * t) + cx, v.y / (2 * t) + cy, t + kDepthOffset};
    }
}

} // namespace sl
