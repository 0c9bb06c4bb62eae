// Border shapes, paths, transforms and rasterization of CTextFragment.
#include "render/definition/text_fragment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "subtitles/definition/definition_style_vocabulary.h"

namespace sl {

using definition_words::kBorderBoxWord;
using definition_words::kBorderOffsetWord;
using definition_words::kBorderWidenedWord;

namespace {

// Rounds half up (floor(x + 1/2)): truncating x + 1/2 would move every
// negative whole coordinate by one unit.
int32_t Nearest(double v) { return NearestOutlineCoordinate(v); }

// Rounds towards zero, unlike Nearest: -0.7 gives 0 here and -1 there. NaN counts as 0, and the
// clamp keeps the cast within 32 bits.
int32_t Truncate(double v)
{
    constexpr double kLimit = double(1 << 26);
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -kLimit, kLimit));
}

double Radians(float degrees) { return double(degrees) * std::numbers::pi / 180.0; }

bool FullyOpaque(const DefinitionColor& color) { return (PackFloatColor(color) >> 24) == 255; }

// The point and derivative of a segment at t.
void EvaluateSegment(const PathSegment& s, double t, double& x, double& y, double& dx, double& dy)
{
    x = s.ax[0] + s.ax[1] * t + s.ax[2] * t * t + s.ax[3] * t * t * t;
    y = s.ay[0] + s.ay[1] * t + s.ay[2] * t * t + s.ay[3] * t * t * t;
    dx = s.ax[1] + 2 * s.ax[2] * t + 3 * s.ax[3] * t * t;
    dy = s.ay[1] + 2 * s.ay[2] * t + 3 * s.ay[3] * t * t;
    // The coefficients after the constant add up to the point at t = 1 minus the point at t = 0.
    // This is zero again when both ends coincide, which TransformPoints handles by using a zero
    // direction.
    if (dx == 0 && dy == 0) {
        // A cusp: follow the segment's chord instead.
        dx = s.ax[1] + s.ax[2] + s.ax[3];
        dy = s.ay[1] + s.ay[2] + s.ay[3];
    }
}

void GrowBounds(RECT& bounds, const POINT& p)
{
    bounds.left = std::min(bounds.left, p.x);
    bounds.top = std::min(bounds.top, p.y);
    bounds.right = std::max(bounds.right, p.x);
    bounds.bottom = std::max(bounds.bottom, p.y);
}

} // namespace

// Style units times the mean of both scales: a width of 2 with kx 64 and ky 128 gives 192, three
// pixels in 1/64 units.
float CTextFragment::ScaledBorderWidth() const { return style.borderWidth * (kx + ky) / 2; }

float CTextFragment::ScaledShadowDepth() const { return style.shadowDistance * (kx + ky) / 2; }

bool CTextFragment::HasWidenedBorder() const
{
    return style.borderKind == kBorderWidenedWord && style.borderWidth > 0;
}

// RasterizeAll blurs this plane and BlendInto draws it, so the opacity of the text colour must not
// change between the two, or the plane drawn would not be the one blurred.
int32_t CTextFragment::WidenedBorderPlane() const { return FullyOpaque(style.textColor) ? 1 : 2; }

void CTextFragment::BuildBorderShape()
{
    border = CGlyphShape();
    if (style.borderKind == kBorderOffsetWord && style.borderWidth > 0) {
        border.BuildOffsetOutline(fill, ScaledBorderWidth());
        return;
    }
    // Written as a negated comparison so that a NaN width is refused along with negative ones. A
    // box of width 0 is still built, while an offset border needs a positive width.
    if (style.borderKind != kBorderBoxWord || !(style.borderWidth >= 0) || character == L'\n')
        return;
    const int32_t bw = Nearest(ScaledBorderWidth());
    int64_t left, top, right, bottom;
    // The box spans the whole line's height and half the spacing on either side. With spacing 10,
    // advance 100, ascent 40, lineAscent 50 and lineDescent 12 it runs from (-5, -10) to (105, 52)
    // before the border width is added; a neighbour 110 further on with the same spacing starts
    // its box at 105, so the two meet.
    if (!vertical) {
        left = -(spacing / 2);
        top = int64_t(ascent) - lineAscent;
        right = left + advance + spacing;
        bottom = top + lineAscent + lineDescent;
    } else {
        left = int64_t(ascent) - lineAscent;
        top = -(spacing / 2);
        right = left + lineAscent + lineDescent;
        bottom = top + advance + spacing;
    }
    const LONG l = Nearest(double(left - bw)), t = Nearest(double(top - bw));
    const LONG r = Nearest(double(right + bw)), b = Nearest(double(bottom + bw));
    border.types = {kPathMove, kPathLine, kPathLine, kPathLine};
    border.points = {{l, t}, {r, t}, {r, b}, {l, b}};
}

void CTextFragment::BuildPathSpline(int32_t ox, int32_t oy)
{
    path.clear();
    const size_t n = style.path.size();
    if (n < 2)
        return;
    // q[1..n] are the control points; q[0] and q[n + 1] extend the ends.
    std::vector<double> qx(n + 2), qy(n + 2);
    for (size_t i = 0; i < n; ++i) {
        qx[i + 1] = double(style.path[i].x) * kx + 64.0 * ox;
        qy[i + 1] = double(style.path[i].y) * ky + 64.0 * oy;
    }
    // A closed path borrows its neighbours from the other end, so the curve joins smoothly. An
    // open one mirrors the second point about the first: q[1] = 0 and q[2] = 60 give q[0] = -60,
    // and the curve starts at (-60 + 0 + 60) / 6 = 0, exactly on the end point.
    if (qx[1] == qx[n] && qy[1] == qy[n]) {
        qx[0] = qx[n - 1], qy[0] = qy[n - 1];
        qx[n + 1] = qx[2], qy[n + 1] = qy[2];
    } else {
        qx[0] = 2 * qx[1] - qx[2], qy[0] = 2 * qy[1] - qy[2];
        qx[n + 1] = 2 * qx[n] - qx[n - 1], qy[n + 1] = 2 * qy[n] - qy[n - 1];
    }
    path.resize(n - 1);
    // Power form of a uniform cubic B-spline over q[k..k + 3], for t from 0 to 1. Values 0, 6, 12,
    // 18 give a = {6, 6, 0, 0}, a straight run from 6 to 12. Inner control points attract the
    // curve, which need not pass through them.
    auto spline = [](const std::vector<double>& q, size_t k, float (&a)[4]) {
        a[0] = static_cast<float>((q[k] + 4 * q[k + 1] + q[k + 2]) / 6);
        a[1] = static_cast<float>((q[k + 2] - q[k]) / 2);
        a[2] = static_cast<float>((q[k] - 2 * q[k + 1] + q[k + 2]) / 2);
        a[3] = static_cast<float>((-q[k] + 3 * q[k + 1] - 3 * q[k + 2] + q[k + 3]) / 6);
    };
    for (size_t k = 0; k + 1 < n; ++k) {
        spline(qx, k, path[k].ax);
        spline(qy, k, path[k].ay);
    }
}

// Moves the points of both shapes in place, so it must run once per build, after BuildBorderShape
// (an offset border is derived from the untransformed fill) and after BuildPathSpline. Points are
// relative to position, so the origin is made relative too. The two shapes share one bounds, which
// RasterizeAll hands to both rasterizers.
void CTextFragment::ApplyTransform(const RECT& box, int32_t dx, int32_t dy)
{
    int64_t ox = style.originXUnset ? dx : Truncate(double(style.originX) * kx);
    int64_t oy = style.originYUnset ? dy : Truncate(double(style.originY) * ky);
    ox -= position.x;
    oy -= position.y;
    bounds = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    TransformPoints(border, box, Truncate(double(ox)), Truncate(double(oy)));
    TransformPoints(fill, box, Truncate(double(ox)), Truncate(double(oy)));
    if (bounds.left > bounds.right)
        bounds = {0, 0, 0, 0};
}

void CTextFragment::TransformPoints(CGlyphShape& shape, const RECT& box, int32_t ox, int32_t oy)
{
    const bool rotated = style.rotationX != 0 || style.rotationY != 0 || style.rotationZ != 0;
    const bool needed = rotated || !path.empty() || style.scaleX != 1 || style.scaleY != 1;
    const double cz = std::cos(Radians(style.rotationZ)), sz = std::sin(Radians(style.rotationZ));
    const double cx = std::cos(Radians(style.rotationX)), sx = std::sin(Radians(style.rotationX));
    const double cy = std::cos(Radians(style.rotationY)), sy = std::sin(Radians(style.rotationY));
    const double boxLength = vertical ? double(box.bottom) - box.top : double(box.right) - box.left;
    const size_t m = path.size();
    for (POINT& p : shape.points) {
        if (needed) {
            double X = (double(p.x) - ox) * style.scaleX;
            double Y = (double(p.y) - oy) * style.scaleY;
            if (m != 0) {
                // s is the distance from the start of the box along the line, d the offset across
                // it, measured from the origin.
                const double s = vertical ? oy + Y + position.y - box.top : ox + X + position.x - box.left;
                const double d = vertical ? X : Y;
                size_t index = m - 1;
                double t = 1.0;
                if (!(boxLength > 0)) {
                    // A box of no length along the line: every point sits at
                    // the start of the path.
                    index = 0;
                    t = 0.0;
                } else if (s < boxLength) {
                    // The box length is shared equally among the segments: length 300 with 3
                    // segments and s = 150 gives index 1 and t = 0.5. From the end of the box on,
                    // the defaults above hold the point at the end of the path.
                    const double segLen = boxLength / double(m);
                    const double at = s / segLen;
                    index = at <= 0 || !(at == at) ? 0 : std::min(size_t(at), m - 1);
                    t = std::fmod(s, segLen) / segLen;
                    if (!(t == t))
                        t = 0.0;
                }
                double px, py, dxt, dyt;
                EvaluateSegment(path[index], t, px, py, dxt, dyt);
                const double len = std::sqrt(dxt * dxt + dyt * dyt);
                const double nx = len > 0 ? dxt / len : 0.0, ny = len > 0 ? dyt / len : 0.0;
                // (-ny, nx) is the unit normal, so d keeps its length beside the curve. Path
                // points include the 64 * ox and 64 * oy offsets given to BuildPathSpline; origin
                // and position are taken off again because the rotation works about the origin and
                // the final step adds ox and oy back.
                X = px - ny * d - ox - position.x;
                Y = py + nx * d - oy - position.y;
            }
            if (rotated) {
                // Turns about z, then x, then y; another order would give another result. A
                // positive z angle runs counterclockwise on screen: (1, 0) at 90 degrees becomes
                // (0, -1).
                const double x1 = X * cz + Y * sz, y1 = Y * cz - X * sz;
                const double y2 = y1 * cx, z1 = y1 * sx;
                const double x2 = x1 * cy + z1 * sy, z2 = x1 * sy - z1 * cy;
                // The floor bounds how small the divisor z + kViewDistance can get. Depth 0 leaves
                // a point in place, and a depth equal to kViewDistance halves its distance from
                // the origin.
                const double z = std::max(z2, kMinDepth);
                X = x2 * kViewDistance / (z + kViewDistance);
                Y = y2 * kViewDistance / (z + kViewDistance);
            }
            p = {Nearest(ox + X), Nearest(oy + Y)};
        }
        GrowBounds(bounds, p);
    }
}

// Needs the bounds left by ApplyTransform. For each shape the spans come first, then any widening,
// then the cells, and blur works on the finished cells. Writing "&& ok" last lets a later step run
// even when an earlier one failed, while the failure is still reported.
bool CTextFragment::RasterizeAll(const RECT* clip)
{
    // The span areas need reach only what the clip can show: the clip in
    // fragment coordinates, grown by the border, the blur passes (one pixel
    // each) and the shadow offset.
    RECT limit = {};
    if (clip) {
        const double reach = std::abs(double(ScaledBorderWidth())) + std::abs(double(ScaledShadowDepth())) +
                             64.0 * (CFragmentRasterizer::kMaxSmoothPasses + 2);
        const int32_t r = Nearest(reach);
        limit = {Nearest(64.0 * clip->left - position.x - r), Nearest(64.0 * clip->top - position.y - r),
                 Nearest(64.0 * clip->right - position.x + r), Nearest(64.0 * clip->bottom - position.y + r)};
    }
    const RECT* area = clip ? &limit : nullptr;
    bool ok = true;
    const bool hasBorderShape = !border.IsEmpty();
    if (hasBorderShape)
        ok = borderRasterizer.BuildSpans(border, bounds, area) && borderRasterizer.BuildCells(position.x, position.y);
    if (!fill.IsEmpty()) {
        ok = fillRasterizer.BuildSpans(fill, bounds, area) && ok;
        if (HasWidenedBorder())
            ok = fillRasterizer.WidenSpans(Nearest(ScaledBorderWidth())) && ok;
        ok = fillRasterizer.BuildCells(position.x, position.y) && ok;
    }
    if (hasBorderShape)
        borderRasterizer.SmoothPlane(style.borderBlur, 0);
    else if (HasWidenedBorder())
        fillRasterizer.SmoothPlane(style.borderBlur, WidenedBorderPlane());

    if (style.shadowDistance > 0) {
        shadowRasterizer.TakeSpans(hasBorderShape ? borderRasterizer : fillRasterizer);
        const double depth = ScaledShadowDepth();
        const double angle = Radians(style.shadowAngle);
        // y grows downwards, hence the minus: a depth of 128 at 270 degrees puts the shadow two
        // pixels below the fragment, at 90 degrees two pixels above.
        shadowPosition = {Nearest(double(position.x) + Nearest(std::cos(angle) * depth)),
                          Nearest(double(position.y) - Nearest(std::sin(angle) * depth))};
        ok = shadowRasterizer.BuildCells(shadowPosition.x, shadowPosition.y) && ok;
        shadowRasterizer.SmoothPlane(style.shadowBlur, HasWidenedBorder() ? 1 : 0);
    }
    return ok;
}

// Paints in three passes over all fragments, shadows, borders, then text, so that no fragment's
// shadow or border covers a neighbour's text. Returns the union of the painted rectangles, empty
// when nothing was painted.
RECT CTextLayoutResult::BlendInto(const PictureBuffer& target) const
{
    RECT painted = {0, 0, 0, 0};
    auto unite = [&](const RECT& r) {
        if (!IsRectEmpty(&r))
            UnionRect(&painted, &painted, &r);
    };
    for (const auto& f : fragments) {
        if (f->style.shadowDistance > 0)
            unite(f->shadowRasterizer.BlendCells(target, f->shadowPosition.x, f->shadowPosition.y,
                                                 PackFloatColor(f->style.shadowColor), f->HasWidenedBorder() ? 1 : 0,
                                                 clip));
    }
    for (const auto& f : fragments) {
        // These conditions repeat the ones in BuildBorderShape and have to change with them.
        const uint32_t color = PackFloatColor(f->style.borderColor);
        if (f->HasWidenedBorder())
            unite(f->fillRasterizer.BlendCells(target, f->position.x, f->position.y, color, f->WidenedBorderPlane(),
                                               clip));
        else if ((f->style.borderKind == kBorderOffsetWord && f->style.borderWidth > 0) ||
                 (f->style.borderKind == kBorderBoxWord && f->style.borderWidth >= 0))
            unite(f->borderRasterizer.BlendCells(target, f->position.x, f->position.y, color, 0, clip));
    }
    for (const auto& f : fragments)
        unite(f->fillRasterizer.BlendCells(target, f->position.x, f->position.y, PackFloatColor(f->style.textColor), 0,
                                           clip));
    return painted;
}

} // namespace sl
