#include "render/styled_text/text_item_base.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

#include "render/raster/extended_truncation.h"
#include "render/styled_text/drawing_item.h"
#include "render/styled_text/item_shape_cache.h"
#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/text_item_run_font.h"

namespace sl {

namespace {

int32_t SaturateToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t SaturateToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}

double FiniteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

std::atomic<uint64_t> g_shapesBuilt{0};

bool IsRotated(const StyleRecord& style) { return style.angleX != 0 || style.angleY != 0 || style.angleZ != 0; }

// Whether the item's spans are widened into a border shape.
bool HasWidenedShape(const StyleRecord& style)
{
    return style.borderStyle == 0 && style.borderWidthX + style.borderWidthY > kBorderThreshold;
}

} // namespace

int32_t RoundLayout(double v) { return SaturateToInt32(std::trunc(v + 0.5)); }

int32_t TruncLayout(double v) { return SaturateToInt32(std::trunc(v)); }

int32_t EighthsFrom64ths(double scaled64ths)
{
    if (!std::isfinite(scaled64ths))
        return 0;
    // Far outside the int32 result either way; keeps the shift in range.
    const double t = std::clamp(std::trunc(scaled64ths), -1e15, 1e15);
    return SaturateToInt32((static_cast<int64_t>(t) + 4) >> 3);
}

CLayoutItem::CLayoutItem(const StyleRecord& style, std::wstring text, int32_t karaokeKind, int32_t karaokeStart,
                         int32_t karaokeEnd, NoFontMetrics)
    : text(std::move(text)), style(style), karaokeKind(karaokeKind), karaokeStart(karaokeStart),
      karaokeEnd(karaokeEnd)
{
    if (this->text.empty())
        whitespace = lineBreak = true;
}

CLayoutItem::CLayoutItem(const StyleRecord& style, std::wstring text, int32_t karaokeKind, int32_t karaokeStart,
                         int32_t karaokeEnd)
    : CLayoutItem(style, std::move(text), karaokeKind, karaokeStart, karaokeEnd, NoFontMetrics{})
{
    CSharedTextDCLock lock;
    int32_t fontAscent = 0, fontDescent = 0;
    if (g_sharedTextDC)
        CCachedRunFont(this->style).Metrics(fontAscent, fontDescent);
    SetFontMetrics(fontAscent, fontDescent);
}

CLayoutItem::CLayoutItem(const CLayoutItem& other)
    : CGlyphRasterizer(other), overlayValid(other.overlayValid), lastX(other.lastX), lastY(other.lastY),
      text(other.text), whitespace(other.whitespace), lineBreak(other.lineBreak), style(other.style),
      karaokeKind(other.karaokeKind), karaokeStart(other.karaokeStart), karaokeEnd(other.karaokeEnd),
      width(other.width), ascent(other.ascent), descent(other.descent), shapeCache(other.shapeCache),
      m_spanOriginDX(other.m_spanOriginDX),
      m_spanOriginDY(other.m_spanOriginDY)
{
    // The copy has no overlay: the next PrepareOverlay builds it whatever
    // the stored phase says.
}

CLayoutItem::~CLayoutItem() = default;

void CLayoutItem::SetFontMetrics(int32_t fontAscent, int32_t fontDescent)
{
    const double sy = FiniteOr0(style.scaleY) / 100.0;
    ascent = TruncLayout(fontAscent * sy);
    descent = TruncLayout(fontDescent * sy);
}

bool CLayoutItem::TryMerge(const CLayoutItem&) { return false; }

void CLayoutItem::InvalidateOverlay()
{
    overlayValid = false;
    lastX = lastY = kNoPosition;
    m_hasPhase = false;
}

void CLayoutItem::KeepSpansOfPreviousFrame() { m_confirmSpanOrigin = true; }

namespace {

// The blur arguments BuildOverlay is given for a style.
int32_t OverlayBlurPasses(const StyleRecord& style)
{
    return std::clamp(style.blurPasses, 0, CGlyphRasterizer::kMaxBoxBlurPasses);
}

double OverlayBlurSigma(const StyleRecord& style)
{
    return std::isfinite(style.gaussianBlur) ? std::clamp(style.gaussianBlur, 0.0, CGlyphRasterizer::kMaxBlurSigma)
                                             : 0.0;
}

} // namespace

bool CLayoutItem::OverlaysServe(const StyleRecord& next) const
{
    return OverlayBlurPasses(style) == OverlayBlurPasses(next) && OverlayBlurSigma(style) == OverlayBlurSigma(next);
}

void CLayoutItem::TakeFrameOf(const CLayoutItem& next)
{
    style = next.style;
    karaokeKind = next.karaokeKind;
    karaokeStart = next.karaokeStart;
    karaokeEnd = next.karaokeEnd;
    opaqueBox.reset();
    KeepSpansOfPreviousFrame();
}

uint64_t CLayoutItem::ShapesBuilt() { return g_shapesBuilt.load(std::memory_order_relaxed); }

void CLayoutItem::TransformPoints(int32_t originX, int32_t originY)
{
    // Every product and sum is taken in the FPU's extended precision, with
    // the style's factors rounded to double once; writing the precision down
    // keeps the points the same whatever registers the compiler picks.
    std::vector<POINT>& points = PathPoints();
    const long double scaleX = static_cast<long double>(FiniteOr0(style.scaleX)) / 100;
    const long double scaleY = static_cast<long double>(FiniteOr0(style.scaleY)) / 100;
    const double shearX = FiniteOr0(style.shearX);
    const double shearY = FiniteOr0(style.shearY);
    const long double angleZ = static_cast<long double>(FiniteOr0(style.angleZ)) * kDegreesToRadians;
    const long double angleX = static_cast<long double>(FiniteOr0(style.angleX)) * kDegreesToRadians;
    const long double angleY = static_cast<long double>(FiniteOr0(style.angleY)) * kDegreesToRadians;
    if (scaleX == 1 && scaleY == 1 && shearX == 0 && shearY == 0 && angleZ == 0 && angleX == 0 && angleY == 0)
        return; // every point maps onto itself
    const double sx = RoundToDouble(scaleX), sy = RoundToDouble(scaleY);
    const double az = RoundToDouble(angleZ), ax = RoundToDouble(angleX), ay = RoundToDouble(angleY);
    const double cz = RoundToDouble(std::cos(az)), sz = RoundToDouble(std::sin(az));
    const double cx = RoundToDouble(std::cos(ax)), sxa = RoundToDouble(std::sin(ax));
    const double cy = RoundToDouble(std::cos(ay)), sya = RoundToDouble(std::sin(ay));
    // The factors are read as doubles from memory at every point: GCC would
    // widen them once and keep them in 80-bit spill slots, whose loads cost
    // several times a double's. Widening a double is exact, so the products
    // are the same.
    struct Factors {
        double shearX, shearY, sx, sy, cz, sz, cx, sxa, cy, sya, ox, oy;
    };
    const Factors factors = {shearX, shearY, sx, sy, cz, sz, cx, sxa, cy, sya, double(originX), double(originY)};
    const volatile Factors& f = factors;
    const bool fisttp = CanTruncateWithFisttp();
    for (POINT& p : points) {
        const long double x = p.x, y = p.y;
        const long double X = (x + f.shearX * y) * f.sx - f.ox;
        const long double Y = (y + f.shearY * x) * f.sy - f.oy;
        const long double X1 = X * f.cz + Y * f.sz;
        const long double Y1 = Y * f.cz - X * f.sz;
        const long double Z = Y1 * f.sxa;
        const long double Y2 = Y1 * f.cx;
        const long double X2 = X1 * f.cy + Z * f.sya;
        const long double Z2 = std::max(X1 * f.sya - Z * f.cy, static_cast<long double>(kDepthLimit));
        const long double d = Z2 + kViewingDistance;
        p.x = TruncateExtendedSaturated(X2 * kViewingDistance / d + f.ox + 0.5L, fisttp);
        p.y = TruncateExtendedSaturated(Y2 * kViewingDistance / d + f.oy + 0.5L, fisttp);
    }
}

bool CLayoutItem::CreateOpaqueBox()
{
    if (opaqueBox)
        return true;
    const int64_t bx = RoundLayout(style.borderWidthX);
    const int64_t by = RoundLayout(style.borderWidthY);
    const int64_t left = -bx, top = -by;
    const int64_t right = static_cast<int64_t>(width) + bx;
    const int64_t bottom = static_cast<int64_t>(ascent) + descent + by;
    wchar_t commands[160];
    std::swprintf(commands, sizeof(commands) / sizeof(commands[0]), L"m %lld %lld l %lld %lld %lld %lld %lld %lld",
                  static_cast<long long>(left), static_cast<long long>(top), static_cast<long long>(right),
                  static_cast<long long>(top), static_cast<long long>(right), static_cast<long long>(bottom),
                  static_cast<long long>(left), static_cast<long long>(bottom));

    StyleRecord boxStyle = style;
    boxStyle.borderWidthX = boxStyle.borderWidthY = 0;
    boxStyle.borderStyle = 0;
    boxStyle.colors[kColorPrimary] = style.colors[kColorBorder];
    boxStyle.alphas[kColorPrimary] = style.alphas[kColorBorder];
    // The box is built from the already scaled width and height: scaling it
    // again in TransformPoints would give it the wrong size.
    boxStyle.scaleX = boxStyle.scaleY = 100.0;
    try {
        opaqueBox.reset(new CDrawingItem(boxStyle, commands, kKaraokeSwitch, 0, 0, 0, 1.0 / 8, 1.0 / 8,
                                         NoFontMetrics{}));
    } catch (const std::bad_alloc&) {
        return false;
    }
    opaqueBox->shapeCache = shapeCache;
    return true;
}

namespace {

// The part of the item's outline (1/8 pixel, relative to the item drawn at
// x, y) that can reach the visible pixels: they grown by reach on every side.
RECT VisibleWindow(const RECT& visible, int32_t x, int32_t y, int64_t reach)
{
    return {SaturateToInt32(int64_t(visible.left) * 8 - x - reach),
            SaturateToInt32(int64_t(visible.top) * 8 - y - reach),
            SaturateToInt32(int64_t(visible.right) * 8 - x + reach),
            SaturateToInt32(int64_t(visible.bottom) * 8 - y + reach)};
}

} // namespace

int64_t CLayoutItem::OutlineReach() const
{
    const int64_t border = style.borderStyle == 0 && style.borderWidthX + style.borderWidthY > kBorderThreshold
                               ? std::max(RoundLayout(style.borderWidthX), RoundLayout(style.borderWidthY))
                               : 0;
    const double sigma = std::isfinite(style.gaussianBlur) ? style.gaussianBlur : 0.0;
    return std::clamp<int64_t>(border, 0, int64_t(kMaxBorderRadiusPixels) * 8) +
           BlurMargin(std::clamp(style.blurPasses, 0, kMaxBoxBlurPasses), sigma) + 16;
}

bool CLayoutItem::BuildShapeUncached(const RECT* window)
{
    if (!BuildSpans(window))
        return false;
    if (HasWidenedShape(style))
        WidenSpans(RoundLayout(style.borderWidthX), RoundLayout(style.borderWidthY));
    return true;
}

bool CLayoutItem::BuildShape(const RECT* window)
{
    if (!shapeCache)
        return BuildShapeUncached(window);
    // The key copies the path, which the scan conversion consumes.
    ItemShapeKey key;
    try {
        key = ItemShapeKeyOf(*this, HasWidenedShape(style), RoundLayout(style.borderWidthX),
                             RoundLayout(style.borderWidthY));
    } catch (const std::bad_alloc&) {
        return BuildShapeUncached(window);
    }
    CItemShapeClaim claim(*shapeCache, key);
    if (std::shared_ptr<const CGlyphRasterizer> kept = claim.Take(window)) {
        UseSharedSpans(kept);
        return true;
    }
    if (!BuildShapeUncached(window))
        return false;
    claim.Keep(*this);
    return true;
}

bool CLayoutItem::PrepareOverlay(int32_t x, int32_t y, int32_t originX, int32_t originY, const RECT* visible)
{
    const int64_t originDX = static_cast<int64_t>(originX) - x;
    const int64_t originDY = static_cast<int64_t>(originY) - y;
    if (m_confirmSpanOrigin && overlayValid && IsRotated(style) &&
        (originDX != m_spanOriginDX || originDY != m_spanOriginDY))
        InvalidateOverlay();
    m_confirmSpanOrigin = false;
    // Spans cut to the visible area serve while the item stays near where
    // they were built; further off they are built again.
    const int64_t reach = visible ? OutlineReach() : 0;
    if (overlayValid && visible && !SpansCover(VisibleWindow(*visible, x, y, reach)))
        overlayValid = false;
    if (!overlayValid) {
        m_hasPhase = false;
        g_shapesBuilt.fetch_add(1, std::memory_order_relaxed);
        m_spanOriginDX = originDX;
        m_spanOriginDY = originDY;
        if (!BuildOutline())
            return false;
        TransformPoints(SaturateToInt32(originDX * 8), SaturateToInt32(originDY * 8));
        RECT window = {};
        if (visible) {
            // The window also takes the shadow's offset (the shadow pass
            // draws the same spans elsewhere) and half the target's longer
            // side of slack, so that a moving item is not rebuilt every frame.
            const int64_t slack = std::max<int64_t>(int64_t(visible->right) - visible->left,
                                                    int64_t(visible->bottom) - visible->top) * 4;
            const int64_t shadow = std::max(std::abs(int64_t(RoundLayout(style.shadowDepthX))),
                                            std::abs(int64_t(RoundLayout(style.shadowDepthY))));
            window = VisibleWindow(*visible, x, y, reach + shadow + slack);
        }
        if (!BuildShape(visible ? &window : nullptr))
            return false;
        overlayValid = true;
    }
    // A duplicate carries valid spans but no box and no overlay.
    if (style.borderStyle == 1 && !CreateOpaqueBox())
        return false;
    // The shadow pass may ask for another sub-pixel phase than the border and
    // fill passes; the rasterizer keeps the overlays of both.
    const int32_t passes = OverlayBlurPasses(style);
    const double sigma = OverlayBlurSigma(style);
    const bool cached = m_hasPhase && SelectOverlay(x, y);
    if (!cached || OverlayWidth() == 0)
        m_hasPhase = BuildOverlay(x, y, passes, sigma);
    lastX = x;
    lastY = y;
    if (opaqueBox)
        opaqueBox->PrepareOverlay(x, y, originX, originY, visible);
    return m_hasPhase;
}

} // namespace sl
