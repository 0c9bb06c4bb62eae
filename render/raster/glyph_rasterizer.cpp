// CGlyphRasterizer: lifetime, path capture, the overlay (coverage and blur)
// and blending. Scan conversion is in rasterizer_spans.cpp, the border
// shape in rasterizer_widen.cpp, the kernels in overlay_blend*.cpp.
#include "render/raster/glyph_rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/aligned_memory.h"
#include "platform/saturating_math.h"
#include "render/raster/coverage_fill.h"
#include "render/raster/gdi_path_capture.h"
#include "render/raster/kept_path_arrays.h"
#include "render/raster/kept_span_arrays.h"
#include "render/raster/overlay_blend.h"
#include "render/raster/overlay_block.h"
#include "render/raster/overlay_blur.h"
#include "render/raster/overlay_row_extents.h"

namespace sl {

// The overlay blocks, path arrays and own span arrays are handed to their Keep functions; shared
// spans are let go when the shared_ptr members are destroyed.
CGlyphRasterizer::~CGlyphRasterizer()
{
    FreeOverlay();
    ClearPath();
    // Nothing else reads these (shared spans are another object's).
    KeepSpanArray(m_fillSpans);
    KeepSpanArray(m_widenedSpans);
}

// Copies the spans and the box that describes them, and takes a further reference to shared ones.
// The path and the overlays are not copied, so the copy has to build its own overlay before it can
// blend.
CGlyphRasterizer::CGlyphRasterizer(const CGlyphRasterizer& other)
    : m_spanWidth(other.m_spanWidth),
      m_spanHeight(other.m_spanHeight),
      m_fillSpans(other.m_fillSpans),
      m_widenedSpans(other.m_widenedSpans),
      m_sharedFill(other.m_sharedFill),
      m_sharedWidened(other.m_sharedWidened),
      m_spanClip(other.m_spanClip),
      m_borderExtent(other.m_borderExtent),
      m_spanOriginX(other.m_spanOriginX),
      m_spanOriginY(other.m_spanOriginY)
{
}

CGlyphRasterizer& CGlyphRasterizer::operator=(const CGlyphRasterizer& other)
{
    if (this == &other)
        return *this;
    // Both copies are made before anything is given up: if one throws, this object keeps its old
    // spans, path and overlays.
    std::vector<Span> fill = other.m_fillSpans;
    std::vector<Span> widened = other.m_widenedSpans;
    ClearPath();
    FreeOverlay();
    // After the swaps the locals hold the former spans, which go to KeepSpanArray instead of being
    // freed with the locals.
    m_fillSpans.swap(fill);
    m_widenedSpans.swap(widened);
    KeepSpanArray(fill);
    KeepSpanArray(widened);
    m_sharedFill = other.m_sharedFill;
    m_sharedWidened = other.m_sharedWidened;
    CopySpanBox(other);
    return *this;
}

std::shared_ptr<const CGlyphRasterizer> CGlyphRasterizer::ShareSpans()
{
    // Allocated before any span moves, so a throw here leaves this object as it was.
    auto shape = std::make_shared<CGlyphRasterizer>();
    // The new shape's arrays are empty, so the swaps hand over the spans without copying and leave
    // this object's own arrays empty. From then on it reads them through the shared aliases.
    shape->m_fillSpans.swap(m_fillSpans);
    shape->m_widenedSpans.swap(m_widenedSpans);
    // Spans this object already shares stay shared, by the new shape too.
    shape->m_sharedFill = m_sharedFill;
    shape->m_sharedWidened = m_sharedWidened;
    shape->CopySpanBox(*this);
    std::shared_ptr<const CGlyphRasterizer> shared = std::move(shape);
    // The overlays stay: they were built from these very spans.
    ReadSpansOf(shared);
    return shared;
}

void CGlyphRasterizer::UseSharedSpans(const std::shared_ptr<const CGlyphRasterizer>& shape) noexcept
{
    // Sharing from itself would discard the very arrays that are to be read.
    if (shape.get() == this)
        return;
    // Path and overlays belong to the old spans. Were the overlays left, SelectOverlay could match
    // one by its phase and the old shape would be drawn.
    ClearPath();
    FreeOverlay();
    KeepSpanArray(m_fillSpans);
    KeepSpanArray(m_widenedSpans);
    ReadSpansOf(shape);
}

void CGlyphRasterizer::ReadSpansOf(const std::shared_ptr<const CGlyphRasterizer>& shape) noexcept
{
    // The aliases keep shape alive and read its arrays (or what it shares).
    m_sharedFill = shape->m_sharedFill ? shape->m_sharedFill
                                       : std::shared_ptr<const std::vector<Span>>(shape, &shape->m_fillSpans);
    m_sharedWidened = shape->m_sharedWidened
                          ? shape->m_sharedWidened
                          : std::shared_ptr<const std::vector<Span>>(shape, &shape->m_widenedSpans);
    CopySpanBox(*shape);
}

// These values describe the span arrays and must travel with them: BuildOverlay derives the
// overlay's size, origin and clipping from them.
void CGlyphRasterizer::CopySpanBox(const CGlyphRasterizer& from) noexcept
{
    m_spanWidth = from.m_spanWidth;
    m_spanHeight = from.m_spanHeight;
    m_spanClip = from.m_spanClip;
    m_borderExtent = from.m_borderExtent;
    m_spanOriginX = from.m_spanOriginX;
    m_spanOriginY = from.m_spanOriginY;
}

void CGlyphRasterizer::ClearPath() { KeepPathArrays(m_pathTypes, m_pathPoints); }

// Reads into local arrays first, so a failed capture leaves the current path untouched.
bool CGlyphRasterizer::TakePath(HDC dc)
{
    std::vector<uint8_t> types;
    std::vector<POINT> points;
    if (!CaptureEndedPath(dc, types, points))
        return false;
    m_pathTypes.swap(types);
    m_pathPoints.swap(points);
    KeepPathArrays(types, points);
    return true;
}

// Adds the captured path behind the current one, moved right by xOffset. A failed capture adds
// nothing.
bool CGlyphRasterizer::AppendPath(HDC dc, int32_t xOffset)
{
    std::vector<uint8_t> types;
    std::vector<POINT> points;
    if (!CaptureEndedPath(dc, types, points))
        return false;
    return AppendPath(types.data(), points.data(), types.size(), xOffset);
}

// The source arrays must not lie inside this object's own path, because the reservation may move
// those arrays while types and points still refer to the old memory.
bool CGlyphRasterizer::AppendPath(const uint8_t* types, const POINT* points, size_t count, int32_t xOffset)
{
    try {
        // Room for both arrays is made before either grows, so running out of memory cannot leave
        // types without their points.
        ReservePathArrays(m_pathTypes, m_pathPoints, std::max(m_pathTypes.size(), m_pathPoints.size()) + count);
    } catch (const std::exception&) {
        return false;
    }
    m_pathTypes.insert(m_pathTypes.end(), types, types + count);
    for (size_t i = 0; i < count; ++i) {
        // Saturated: a point pushed out of range is refused by BuildSpans.
        const int64_t x = static_cast<int64_t>(points[i].x) + xOffset;
        m_pathPoints.push_back(POINT{SaturateToInt32(x), points[i].y});
    }
    return true;
}

// Fills new arrays and swaps them in last, so false leaves the old path in place. A count of 0
// sets an empty path.
bool CGlyphRasterizer::SetPath(const uint8_t* types, const POINT* points, uint32_t count)
{
    try {
        std::vector<uint8_t> newTypes;
        std::vector<POINT> newPoints;
        ReservePathArrays(newTypes, newPoints, count);
        newTypes.assign(types, types + count);
        newPoints.assign(points, points + count);
        m_pathTypes.swap(newTypes);
        m_pathPoints.swap(newPoints);
        KeepPathArrays(newTypes, newPoints);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void CGlyphRasterizer::FreeOverlay()
{
    // Both blocks hold finished overlays, whose extents name what they drew.
    OverlayBlock current = {m_overlay, m_overlayCapacity};
    // The width and height tell where the extents lie in the block, so both blocks are handed over
    // before the sizes are reset below.
    KeepOverlayBlock(current, OverlayBlockUse{m_overlayWidth, m_overlayHeight});
    OverlayBlock spare = {m_spare.pixels, m_spare.capacity};
    KeepOverlayBlock(spare, OverlayBlockUse{m_spare.width, m_spare.height});
    m_overlay = nullptr;
    m_overlayCapacity = 0;
    m_overlayWidth = m_overlayHeight = m_overlayUnclippedWidth = 0;
    m_spare = SpareOverlay();
    // With blank keys SelectOverlay cannot report an overlay whose block is gone.
    m_overlayKey = OverlayKey();
}

// An overlay is tied to the position within a pixel, in eighths, and not to the whole pixel: x =
// 13 and x = -3 both give phase 5 and can use the same overlay. Blur settings are not part of what
// is set here.
CGlyphRasterizer::OverlayKey CGlyphRasterizer::KeyFor(int32_t subPixelX, int32_t subPixelY)
{
    OverlayKey key;
    key.valid = true;
    key.phaseX = subPixelX & 7;
    key.phaseY = subPixelY & 7;
    return key;
}

// Block, capacity, key, origin and sizes change places together; a field left behind would
// describe the other buffer. The row extents need no swap, as they lie in the block.
void CGlyphRasterizer::SwapWithSpare()
{
    std::swap(m_overlay, m_spare.pixels);
    std::swap(m_overlayCapacity, m_spare.capacity);
    std::swap(m_overlayKey, m_spare.key);
    std::swap(m_overlayOriginX, m_spare.originX);
    std::swap(m_overlayOriginY, m_spare.originY);
    std::swap(m_overlayWidth, m_spare.width);
    std::swap(m_overlayHeight, m_spare.height);
    std::swap(m_overlayUnclippedWidth, m_spare.unclippedWidth);
}

// Makes SelectOverlay miss, so that the next use builds again, while both blocks stay allocated:
// BuildOverlay recycles the spare's block, and the current overlay becomes the spare.
void CGlyphRasterizer::ForgetOverlayKeys()
{
    m_overlayKey = OverlayKey();
    m_spare.key = OverlayKey();
}

namespace {
std::atomic<uint64_t> g_overlaysBuilt{0};

// The former spare's block until the new overlay takes it; kept for other
// overlays if it does not.
struct RecycledOverlayBlock {
    OverlayBlock block;
    OverlayBlockUse lastUse;
    // Runs on each way out of BuildOverlay, so an early return does not lose the former spare's
    // block.
    ~RecycledOverlayBlock() { KeepOverlayBlock(block, lastUse); }
};
} // namespace

// The position of the extents follows from the overlay's current width and height, so those must
// be set first. Plane 0 is the fill, plane 1 the widened shape.
OverlayRowExtent* CGlyphRasterizer::OverlayRowExtents(int32_t plane) const
{
    return OverlayBlockExtents(m_overlay, OverlayBlockUse{m_overlayWidth, m_overlayHeight}, plane);
}

// Counts calls of BuildOverlay across all objects, including those that ended without an overlay.
uint64_t CGlyphRasterizer::OverlaysBuilt() { return g_overlaysBuilt.load(); }

// The room a blur needs on each side, in eighths of a pixel, rounded up to whole pixels. Sigma 1
// gives 24, made odd as 25; box passes add 8, and 33 is rounded up to 40. Sigma 1 alone gives 32,
// box passes alone 8. A sigma that is not finite counts as 0.
int32_t CGlyphRasterizer::BlurMargin(int32_t boxBlurPasses, double gaussianSigma)
{
    const double sigma = std::isfinite(gaussianSigma) ? std::clamp(gaussianSigma, 0.0, kMaxBlurSigma) : 0.0;
    const int32_t margin = (sigma > 0 ? static_cast<int32_t>(sigma * 3 * 8 + 0.5) | 1 : 0) + (boxBlurPasses != 0 ? 8 : 0);
    return (margin + 7) & ~7;
}

bool CGlyphRasterizer::SelectOverlay(int32_t subPixelX, int32_t subPixelY)
{
    // The current overlay is tried first, then the spare, so text alternating between two phases
    // swaps buffers instead of drawing again.
    const OverlayKey wanted = KeyFor(subPixelX, subPixelY);
    if (m_overlayKey == wanted)
        return true;
    if (m_spare.key == wanted) {
        SwapWithSpare();
        return true;
    }
    return false;
}

bool CGlyphRasterizer::BuildOverlay(int32_t subPixelX, int32_t subPixelY, int32_t boxBlurPasses,
                                    double gaussianSigma)
{
    ++g_overlaysBuilt;
    // The current overlay becomes the spare; the former spare's block is
    // cleared and taken for the new overlay, or freed.
    RecycledOverlayBlock recycled;
    recycled.block = {m_spare.pixels, m_spare.capacity};
    recycled.lastUse = {m_spare.width, m_spare.height};
    m_spare = SpareOverlay();
    // The spare was just reset, so this leaves the current overlay empty with a blank key. The
    // returns below that come before a block is taken therefore leave nothing to blend, while the
    // previous overlay remains available as the spare.
    SwapWithSpare();
    const OverlayKey key = KeyFor(subPixelX, subPixelY);
    if (!std::isfinite(gaussianSigma))
        return false;
    const double sigma = std::min(gaussianSigma, kMaxBlurSigma);
    const int32_t passes = std::min(boxBlurPasses, kMaxBoxBlurPasses);
    // Nothing to draw is a success without a buffer; BlendOverlay then returns an empty rectangle.
    if (m_spanWidth <= 0 || m_spanHeight <= 0 || FillSpans().empty())
        return true;

    int32_t sx = subPixelX & 7;
    int32_t sy = subPixelY & 7;
    int64_t w = static_cast<int64_t>(m_spanWidth) + sx;
    int64_t h = m_spanHeight;
    // The spans are drawn sx to the right inside the overlay, so the origin moves left by the same
    // amount and the shape stays in place.
    int64_t originX = static_cast<int64_t>(m_spanOriginX) - sx;
    int64_t originY = static_cast<int64_t>(m_spanOriginY) - sy;
    // The columns cut from the left and right of the whole outline's span
    // box (the left cut is whole pixels).
    const int64_t cut = m_spanClip.clipped ? int64_t(m_spanClip.whole.right) - m_spanClip.whole.left - m_spanWidth : 0;
    // Whole pixels, for example 13 becomes 16. Repeating it changes nothing, so further builds get
    // the same margin.
    m_borderExtent = (m_borderExtent + 7) & ~7;
    if (!WidenedSpans().empty() || passes != 0 || sigma > 0) {
        // Both parts are multiples of 8, so the margin shifts the spans by whole pixels and keeps
        // their phase. It is added on both sides of the box but to the offset and the origin once.
        int32_t margin = m_borderExtent + BlurMargin(passes, sigma);
        w += 2 * margin;
        h += 2 * margin;
        sx += margin;
        sy += margin;
        originX -= margin;
        originY -= margin;
    }
    // Eighths become pixels, rounded up, with one column to spare: a span width of 100 at phase 5
    // without margin gives w = 105, then 112 >> 3 = 14, and 15 columns.
    const int64_t width = ((w + 7) >> 3) + 1;
    const int64_t unclippedWidth = ((w + cut + 7) >> 3) + 1;
    const int64_t height = ((h + 14) >> 3) + 1; // room for any sub-pixel y
    // Two bytes per pixel, fill at byte 0 and widened at byte 1; the row extents are not counted
    // in this limit.
    const int64_t bytes = width * height * 2;
    if (bytes > kMaxOverlayBytes)
        return false;
    // The row extents follow the pixels in the same block, so that they
    // move with the overlay to the spare and back.
    const OverlayBlockUse use = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // The exchange empties recycled.block, so its destructor does not hand over a block that has
    // been passed on here.
    const OverlayBlock block =
        TakeZeroedOverlayBlock(std::exchange(recycled.block, OverlayBlock()), recycled.lastUse, OverlayBlockBytes(use));
    if (!block.bytes)
        return false;
    // Set before the drawing below, because FillCoverage and BlurOverlay find the buffer, its
    // sizes and its extents through these members.
    m_overlay = block.bytes;
    m_overlayCapacity = block.capacity;
    m_overlayWidth = static_cast<int32_t>(width);
    m_overlayHeight = static_cast<int32_t>(height);
    m_overlayUnclippedWidth = static_cast<int32_t>(std::min<int64_t>(unclippedWidth, INT32_MAX));
    m_overlayOriginX = static_cast<int32_t>(originX);
    m_overlayOriginY = static_cast<int32_t>(originY);

    if (!FillCoverage(sx, sy) || !BlurOverlay(passes, sigma)) {
        // A half-finished overlay may have coverage outside its row extents, so its block is freed
        // and not given to KeepOverlayBlock, which receives finished overlays.
        AlignedFree(m_overlay);
        m_overlay = nullptr;
        m_overlayCapacity = 0;
        m_overlayWidth = m_overlayHeight = m_overlayUnclippedWidth = 0;
        return false;
    }
    // The fill gave both planes' extents; a blur spreads the plane it blurs.
    if (passes > 0 || sigma > 0) {
        const int32_t blurred = WidenedSpans().empty() ? 0 : 1;
        CurrentOverlayRowExtentFinder()(m_overlay, m_overlayWidth, m_overlayHeight, blurred,
                                        OverlayRowExtents(blurred));
    }
    // The key is set last, so an overlay that failed midway can never be selected.
    m_overlayKey = key;
    return true;
}

// Draws each shape into its own byte of the shared pixels and records that plane's row extents.
// Both use the same offsets, so the two planes line up for the ring widened - fill.
bool CGlyphRasterizer::FillCoverage(int32_t sx, int32_t sy)
{
    // The margins hold every span; the cut at the overlay's edges only
    // guards the buffer.
    const CoverageTarget widened = {m_overlay, m_overlayWidth, m_overlayHeight, 1, OverlayRowExtents(1)};
    const CoverageTarget fill = {m_overlay, m_overlayWidth, m_overlayHeight, 0, OverlayRowExtents(0)};
    return AddSpanCoverage(WidenedSpans(), sx, sy, widened) && AddSpanCoverage(FillSpans(), sx, sy, fill);
}

bool CGlyphRasterizer::BlurOverlay(int32_t boxBlurPasses, double sigma)
{
    // One plane is blurred: the widened shape when there is one, which leaves the fill sharp
    // inside a soft border, otherwise the fill itself.
    const int plane = WidenedSpans().empty() ? 0 : 1;
    // The planes are interleaved, so neighbouring values of one plane are 2 bytes apart and a row
    // takes twice the width.
    const OverlayPlane target = {m_overlay + plane, m_overlayWidth, m_overlayHeight, 2, m_overlayWidth * 2};
    // The fill's extents hold the plane's coverage until the first blur
    // spreads it.
    const OverlayRowExtent* filled = OverlayRowExtents(plane);
    try {
        if (sigma > 0) {
            const std::shared_ptr<const CBlurKernel> kernel = SharedBlurKernel(sigma);
            // A kernel wider or taller than the overlay is skipped, and so is one that changes
            // nothing; filled then still holds for the box blur.
            if (!kernel->IsIdentity() && m_overlayWidth >= kernel->Width() && m_overlayHeight >= kernel->Width()) {
                GaussianBlurPlane(target, *kernel, filled);
                filled = nullptr;
            }
        }
        BoxBlurPlane(target, boxBlurPasses, filled);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Paints the part of the current overlay that lies inside both clip and target, and returns that
// part in target pixels, or an empty rectangle when nothing was painted. It does not check the
// phase, so SelectOverlay or BuildOverlay has to come first.
RECT CGlyphRasterizer::BlendOverlay(const PictureBuffer& target, int32_t x, int32_t y, const GlyphColorList* colors,
                                    bool paint, bool widened, const RECT& clip, const uint8_t* mask) const
{
    RECT painted = {0, 0, 0, 0};
    if (!colors || (!paint && !widened) || !m_overlay || !target.bits || target.width <= 0 || target.height <= 0)
        return painted;
    const int64_t clipLeft = std::max<int64_t>(clip.left, 0);
    const int64_t clipTop = std::max<int64_t>(clip.top, 0);
    const int64_t clipRight = std::min<int64_t>(clip.right, target.width);
    const int64_t clipBottom = std::min<int64_t>(clip.bottom, target.height);
    // Eighths are rounded to the nearest pixel: origin -5 and x = 21 give 16, plus 4 is 20, and 20
    // >> 3 = 2. The shift rounds down for negative sums too, so positions left of the target keep
    // the same spacing.
    const int64_t px = (static_cast<int64_t>(m_overlayOriginX) + x + 4) >> 3;
    const int64_t py = (static_cast<int64_t>(m_overlayOriginY) + y + 4) >> 3;
    const int64_t left = std::max(px, clipLeft);
    const int64_t top = std::max(py, clipTop);
    const int64_t right = std::min(px + m_overlayWidth, clipRight);
    const int64_t bottom = std::min(py + m_overlayHeight, clipBottom);
    if (right <= left || bottom <= top)
        return painted;

    // When the clip cuts the left or top edge, reading starts this far into the overlay: px = -3
    // with a clip from 0 starts at column 3.
    const int32_t firstColumn = static_cast<int32_t>(left - px);
    const int32_t firstRow = static_cast<int32_t>(top - py);
    const uint8_t* fill = m_overlay + (static_cast<size_t>(firstRow) * m_overlayWidth + firstColumn) * 2;
    OverlayBlendArgs args;
    args.width = static_cast<int32_t>(right - left);
    args.height = static_cast<int32_t>(bottom - top);
    args.maskStride = target.width;
    args.overlayStride = m_overlayWidth;
    args.targetPitch = target.pitch;
    args.colorA = colors->colorA;
    args.firstColumn = firstColumn;
    args.firstRow = firstRow;
    // Switch columns count from the left edge of the unclipped overlay.
    GlyphColorList shifted = *colors;
    if (m_spanClip.clipped && colors->marker != kSingleColorMarker) {
        const int64_t cutColumns = (int64_t(m_spanClip.kept.left) - m_spanClip.whole.left) >> 3;
        // With 80 eighths cut from the left, 10 columns are missing: a switch at column 25 moves
        // to 15, and one at column 4 would be -6 and is held at -1.
        shifted.switchColumn = static_cast<int32_t>(std::max<int64_t>(int64_t(colors->switchColumn) - cutColumns, -1));
    }
    args.colors = &shifted;
    // Without the paint flag the ring widened - fill is painted, which the
    // border kernels read from byte 1.
    const int32_t plane = (paint && !widened) ? 0 : 1;
    args.coverage = fill + plane;
    args.fill = fill;
    args.target = target.bits + static_cast<ptrdiff_t>(top) * target.pitch + left * 4;
    // The mask has one byte per target pixel in rows of target.width bytes, so it is addressed by
    // target position and not by overlay position.
    args.mask = mask ? mask + static_cast<size_t>(top) * target.width + left : nullptr;
    // The ring widened - fill is 0 wherever the widened byte is.
    args.rows = OverlayRowExtents(plane) + firstRow;

    const bool twoColors = colors->marker != kSingleColorMarker;
    // The kernel is chosen by mask, number of colours and paint flag, so these choices are made
    // once per call and not per pixel.
    CurrentOverlayBlendKernels().Select(mask != nullptr, twoColors, paint)(args);

    painted.left = static_cast<LONG>(left);
    painted.top = static_cast<LONG>(top);
    painted.right = static_cast<LONG>(right);
    painted.bottom = static_cast<LONG>(bottom);
    return painted;
}

// Blends count pixels of 4 bytes to the right from (x, y). Nothing is clipped here: the caller
// must pass a span that lies wholly inside the target. A count of 0 or less draws nothing.
void CGlyphRasterizer::BlendSolidSpan(int32_t y, int32_t x, const PictureBuffer& target, int32_t count,
                                      uint32_t color)
{
    if (count <= 0 || !target.bits)
        return;
    uint8_t* pixels = target.bits + static_cast<ptrdiff_t>(y) * target.pitch + static_cast<ptrdiff_t>(x) * 4;
    CurrentOverlayBlendKernels().solid(pixels, count, color);
}

} // namespace sl
