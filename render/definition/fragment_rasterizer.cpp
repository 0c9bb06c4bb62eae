// Scan conversion and widening of CFragmentRasterizer: outline to edge
// crossings per sub-row, crossings to spans, spans grown by a disc.
#include "render/definition/fragment_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "render/raster/glyph_rasterizer.h"

namespace sl {

namespace {

// Bounds and points beyond this (1/64 pixel) cannot reach any span area that
// passes the side cap, and keeping them inside it leaves every product of the
// edge walk far inside 64 bits.
constexpr int64_t kCoordinateLimit = int64_t(1) << 26;

// Curves whose control polygon still bends after this many halvings are
// drawn as their chord: 2^16 pieces is below a sub-pixel for any curve inside
// kCoordinateLimit.
constexpr int kMaxBezierDepth = 16;

int64_t ClampCoordinate(int64_t v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); }

// Halves round upwards for both signs: 3 and 4 give 4, -4 and -3 give -3.
int64_t Midpoint(int64_t a, int64_t b) { return (a + b + 1) >> 1; }

} // namespace

CFragmentRasterizer::~CFragmentRasterizer() = default;

// Leaves the cells alone: those of an earlier fragment stay until the next BuildCells.
void CFragmentRasterizer::ResetSpanArea()
{
    m_width = m_height = 0;
    m_spanOriginX = m_spanOriginY = 0;
    m_fillSpans.Clear();
    m_widenedSpans.Clear();
    m_widenRadius = 0;
}

int32_t CFragmentRasterizer::EstimateEdgeRecords(const CGlyphShape& shape)
{
    const size_t count = std::min(shape.types.size(), shape.points.size());
    int64_t records = 0;
    int64_t figureStartY = 0;
    // Stops once the upper limit is reached, so a very long outline is not measured to its end.
    for (size_t i = 0; i < count && records < kInitialEdgeRecords; ++i) {
        const int64_t y = shape.points[i].y;
        // The lowest bit of a type is ignored here and in WalkShape, which closes a figure at each
        // move and at the end whatever that bit says.
        if ((shape.types[i] & ~1u) == kPathMove) {
            // The closing edge of the figure before, back to its start.
            if (i != 0)
                records += (std::llabs(int64_t(shape.points[i - 1].y) - figureStartY) >> 3) + 1;
            figureStartY = y;
        } else if (i != 0) {
            // Control points count like line ends. A square 640 units high needs 81 for each
            // upright edge and 1 for each level one, 164 in all, which the lower limit then
            // raises.
            records += (std::llabs(y - shape.points[i - 1].y) >> 3) + 1;
        }
    }
    if (count != 0)
        records += (std::llabs(int64_t(shape.points[count - 1].y) - figureStartY) >> 3) + 1;
    // Record 0 is never used.
    return static_cast<int32_t>(std::clamp<int64_t>(records + 1, kMinEdgeRecords, kInitialEdgeRecords));
}

bool CFragmentRasterizer::BuildSpans(CGlyphShape& shape, const RECT& bounds, const RECT* limit)
{
    ResetSpanArea();
    int64_t l = bounds.left, t = bounds.top, r = bounds.right, b = bounds.bottom;
    if (limit) {
        l = std::max<int64_t>(l, limit->left);
        t = std::max<int64_t>(t, limit->top);
        r = std::min<int64_t>(r, limit->right);
        b = std::min<int64_t>(b, limit->bottom);
    }
    if (shape.IsEmpty() || l >= r || t >= b)
        return false;
    l = ClampCoordinate(l);
    t = ClampCoordinate(t);
    r = ClampCoordinate(r);
    b = ClampCoordinate(b);
    // The origin is rounded down to a whole pixel, in eighths: l = 100 gives 12, then 8.
    // BuildCells relies on this when it adds only the fraction of the fragment's position. With r
    // = 100, right is 13 and the width 13 - 8 + 1 = 6.
    const int64_t left = (l >> 3) & ~int64_t(7);
    const int64_t top = (t >> 3) & ~int64_t(7);
    const int64_t right = (r + 7) >> 3;
    const int64_t bottom = (b + 7) >> 3;
    if (right < left || bottom < top)
        return true;
    const int64_t width = right - left + 1;
    const int64_t height = bottom - top + 1;
    if (width > int64_t(kMaxSpanSidePixels) * 8 || height > int64_t(kMaxSpanSidePixels) * 8)
        return false;

    bool ok = false;
    try {
        m_width = static_cast<int32_t>(width);
        m_height = static_cast<int32_t>(height);
        m_spanOriginX = static_cast<int32_t>(left);
        m_spanOriginY = static_cast<int32_t>(top);
        m_edges.assign(static_cast<size_t>(EstimateEdgeRecords(shape)), EdgeRecord{0, 0});
        // Index 0 marks the end of a sub-row's list, in m_rowHeads as in next, so the first real
        // record must be 1.
        m_edgeCount = 1;
        m_rowHeads.assign(static_cast<size_t>(height), 0);
        // Both steps can throw while their arrays grow; the catch turns that into the same failure
        // as a false result, and the span area is then reset.
        ok = WalkShape(shape, -8 * left, -8 * top) && CollectSpans();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    m_edges = {};
    m_rowHeads = {};
    m_edgeCount = 0;
    if (!ok) {
        ResetSpanArea();
        return false;
    }
    // The outline moves only after success, by the shift the walk already applied; a failed call
    // leaves the caller's shape where it was. Factor 8 turns eighths back into 1/64 pixel.
    shape.Offset(static_cast<int32_t>(-8 * left), static_cast<int32_t>(-8 * top));
    return true;
}

bool CFragmentRasterizer::WalkShape(const CGlyphShape& shape, int64_t dx, int64_t dy)
{
    m_figureOpen = false;
    m_currentX = m_currentY = 0;
    const size_t count = std::min(shape.types.size(), shape.points.size());
    auto px = [&](size_t i) { return ClampCoordinate(shape.points[i].x + dx); };
    auto py = [&](size_t i) { return ClampCoordinate(shape.points[i].y + dy); };
    for (size_t i = 0; i < count; ++i) {
        const uint8_t type = shape.types[i] & ~1u;
        if (type == kPathMove) {
            if (!CloseFigure())
                return false;
            // A move only places the pen. The figure opens with its first edge, so a move followed
            // by another move adds nothing.
            m_currentX = px(i);
            m_currentY = py(i);
        } else if (type == kPathLine) {
            if (!AddEdge(m_currentX, m_currentY, px(i), py(i)))
                return false;
        } else if (type == kPathBezier && i + 2 < count) {
            // A curve uses the pen and the next three points, and the types of the last two are
            // not looked at. A curve with fewer points left is passed over.
            const int64_t p[8] = {m_currentX, m_currentY, px(i), py(i), px(i + 1), py(i + 1), px(i + 2), py(i + 2)};
            if (!FlattenBezier(p, 0))
                return false;
            i += 2;
        }
    }
    return CloseFigure();
}

// Non-zero winding needs closed outlines: only then does each sub-row hold as many downward as
// upward crossings, so that the count in CollectSpans returns to 0.
bool CFragmentRasterizer::CloseFigure()
{
    bool ok = true;
    if (m_figureOpen && (m_currentX != m_figureStartX || m_currentY != m_figureStartY))
        ok = AddEdge(m_currentX, m_currentY, m_figureStartX, m_figureStartY);
    m_figureOpen = false;
    return ok;
}

bool CFragmentRasterizer::FlattenBezier(const int64_t (&p)[8], int depth)
{
    // The sum measures how far the control points are from even spacing on a line. Points (0,0),
    // (10,8), (20,8), (30,0) give 8 + 8 = 16 and are split at (15,6); each half then gives 4,
    // within the limit of 8, and becomes a chord.
    const int64_t bend = std::llabs(p[0] - 2 * p[2] + p[4]) + std::llabs(p[2] - 2 * p[4] + p[6]) +
                         std::llabs(p[1] - 2 * p[3] + p[5]) + std::llabs(p[3] - 2 * p[5] + p[7]);
    if (bend <= 8 || depth >= kMaxBezierDepth)
        return AddEdge(p[0], p[1], p[6], p[7]);
    int64_t first[8], second[8];
    for (int k = 0; k < 2; ++k) {
        const int64_t q01 = Midpoint(p[k], p[2 + k]);
        const int64_t q12 = Midpoint(p[2 + k], p[4 + k]);
        const int64_t q23 = Midpoint(p[4 + k], p[6 + k]);
        const int64_t r0 = Midpoint(q01, q12);
        const int64_t r1 = Midpoint(q12, q23);
        // Both halves share this very point, so rounding cannot open a gap between them.
        const int64_t c = Midpoint(r0, r1);
        first[k] = p[k];
        first[2 + k] = q01;
        first[4 + k] = r0;
        first[6 + k] = c;
        second[k] = c;
        second[2 + k] = r1;
        second[4 + k] = q23;
        second[6 + k] = p[6 + k];
    }
    // The first half must be added first, because AddEdge carries the pen on from the end of the
    // previous edge.
    return FlattenBezier(first, depth + 1) && FlattenBezier(second, depth + 1);
}

bool CFragmentRasterizer::AddEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    if (!m_figureOpen) {
        m_figureOpen = true;
        // Level edges pass here too, although they leave no crossings, so CloseFigure returns to
        // the true start of the figure.
        m_figureStartX = x0;
        m_figureStartY = y0;
    } else if (x0 != m_currentX || y0 != m_currentY) {
        if (!AddEdgeRows(m_currentX, m_currentY, x0, y0))
            return false;
    }
    m_currentX = x1;
    m_currentY = y1;
    return AddEdgeRows(x0, y0, x1, y1);
}

// Sub-row k is sampled at its centre y = 8k + 4 (1/64 pixel); the edge
// crosses the sub-rows whose centre lies in [upper y, lower y). x is held in
// 1/2048 pixel so that the per-row slope keeps its fraction.
bool CFragmentRasterizer::AddEdgeRows(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    // A level edge crosses no sub-row centre, and the slope below divides by the height.
    if (y0 == y1)
        return true;
    const int32_t down = y0 < y1 ? 1 : 0;
    const int64_t ux = down ? x0 : x1, uy = down ? y0 : y1;
    const int64_t lx = down ? x1 : x0, ly = down ? y1 : y0;
    // An edge from y = 4 to 20 takes sub-rows 0 and 1 (centres 4 and 12). Centre 20 belongs to an
    // edge that starts there, so a corner shared by two edges running the same way is counted
    // once.
    const int64_t firstRow = (((uy + 3) & ~int64_t(7)) + 4) >> 3;
    const int64_t lastRow = (ly - 5) >> 3;
    const int64_t from = std::max<int64_t>(firstRow, 0);
    const int64_t to = std::min<int64_t>(lastRow, int64_t(m_height) - 1);
    if (from > to)
        return true;
    // x change per sub-row: 16 units across over 32 down gives 128, which is 4/64 pixel. start is
    // then x at the centre of firstRow, even if that row lies above the area.
    const int64_t slope = ((lx - ux) * 256) / (ly - uy);
    const int64_t start = ux * 32 + ((firstRow * 8 + 4) - uy) * slope / 8;

    const int64_t rows = to - from + 1;
    const int64_t needed = int64_t(m_edgeCount) + rows;
    if (needed > kMaxEdgeRecords)
        return false;
    // The vector's size serves as capacity and m_edgeCount as the fill level. Doubling works
    // because BuildSpans sized the vector to at least kMinEdgeRecords.
    if (needed > static_cast<int64_t>(m_edges.size())) {
        size_t capacity = m_edges.size();
        while (static_cast<int64_t>(capacity) < needed)
            capacity *= 2;
        m_edges.resize(std::min<size_t>(capacity, size_t(kMaxEdgeRecords)));
    }
    const int64_t maxColumn = m_width;
    int64_t x = start + (from - firstRow) * slope;
    for (int64_t row = from; row <= to; ++row, x += slope) {
        // Rounds to the nearest sub-column: x = 384 is 1.5 and gives 2. Crossings beside the area
        // are moved to its border, not dropped, since a lost one would leave the winding of the
        // whole sub-row unbalanced. m_width itself is allowed, as an exclusive span end.
        const int64_t column = std::clamp<int64_t>((x + 128) >> 8, 0, maxColumn);
        EdgeRecord& record = m_edges[static_cast<size_t>(m_edgeCount)];
        record.crossing = static_cast<int32_t>(column * 2 + down);
        // Each record goes to the head of its sub-row's list, so lists come out in reverse order
        // of the walk; CollectSpans sorts them.
        record.next = m_rowHeads[static_cast<size_t>(row)];
        m_rowHeads[static_cast<size_t>(row)] = m_edgeCount++;
    }
    return true;
}

// Non-zero winding: a downward crossing adds 1, an upward one subtracts 1; a
// span runs from where the count leaves 0 to where it returns.
bool CFragmentRasterizer::CollectSpans()
{
    // A span takes at least two crossings, so half the record count is enough for all of them.
    if (!m_fillSpans.Resize(0, static_cast<uint32_t>(std::max(m_edgeCount / 2, 1))))
        return false;
    // One block for every row: a row rarely holds more crossings than this,
    // and growing from nothing took several allocations per fragment.
    constexpr size_t kReservedCrossings = 1024;
    std::vector<int32_t> crossings;
    crossings.reserve(std::min<size_t>(size_t(m_edgeCount), kReservedCrossings));
    for (int32_t row = 0; row < m_height; ++row) {
        crossings.clear();
        for (int32_t i = m_rowHeads[static_cast<size_t>(row)]; i != 0; i = m_edges[static_cast<size_t>(i)].next)
            crossings.push_back(m_edges[static_cast<size_t>(i)].crossing);
        if (crossings.empty())
            continue;
        // The direction sits in the lowest bit, so sorting orders by column and puts an upward
        // crossing before a downward one in the same column.
        std::sort(crossings.begin(), crossings.end());
        int32_t winding = 0;
        int32_t spanStart = 0;
        for (const int32_t crossing : crossings) {
            const int32_t column = crossing >> 1;
            const int32_t before = winding;
            winding += (crossing & 1) ? 1 : -1;
            // Downward at 2 and 5, upward at 8 and 11 count 1, 2, 1, 0 and give the single span
            // 2..11. An outline running the other way counts below 0 and works alike. Spans
            // without width are left out.
            if (before == 0)
                spanStart = column;
            else if (winding == 0 && column > spanStart &&
                     !m_fillSpans.Append({MakeSpanKey(row, spanStart), MakeSpanKey(row, column)}))
                return false;
        }
    }
    return true;
}

void CFragmentRasterizer::TakeSpans(CFragmentRasterizer& source)
{
    if (&source == this)
        return;
    m_fillSpans.Swap(source.m_fillSpans);
    m_widenedSpans.Swap(source.m_widenedSpans);
    // BuildCells sizes and places its cells from these values, so they have to come along with the
    // spans.
    m_width = source.m_width;
    m_height = source.m_height;
    m_spanOriginX = source.m_spanOriginX;
    m_spanOriginY = source.m_spanOriginY;
    m_widenRadius = source.m_widenRadius;
}

bool CFragmentRasterizer::WidenSpans(int32_t radius)
{
    m_widenedSpans.Clear();
    // Cut in 1/64 pixel, then reduced to sub-units: at most 2048, which means 4097 merges.
    const int32_t r = std::clamp(radius, 0, kMaxWidenRadiusPixels * 64) >> 3;
    m_widenRadius = r;
    for (int32_t dy = -r; dy <= r; ++dy) {
        // Half the width of the disc at height dy: for r = 5 it is 5 at dy = 0, 4 at dy = 3 and 0
        // at dy = 5.
        const int32_t w = static_cast<int32_t>(std::lround(std::sqrt(double(r) * r - double(dy) * dy)));
        if (!MergeOffsetSpans(w, dy)) {
            m_widenedSpans.Clear();
            return false;
        }
    }
    return true;
}

// Keys order by row, then column, and a row's end keys stay below the next
// row's start keys, so one linear merge by start key joins overlapping and
// touching spans of a row.
bool CFragmentRasterizer::MergeOffsetSpans(int32_t w, int32_t dy)
{
    m_scratchSpans.Swap(m_widenedSpans);
    // The row sits in the upper half of a key. Unsigned addition wraps, so dy = -1 takes one row
    // off without touching the column.
    const uint64_t rowShift = static_cast<uint64_t>(static_cast<int64_t>(dy)) << 32;
    const uint64_t grow = static_cast<uint64_t>(w);
    const Span* a = m_scratchSpans.Data();
    const Span* const aEnd = a + m_scratchSpans.Size();
    const Span* b = m_fillSpans.Data();
    const Span* const bEnd = b + m_fillSpans.Size();
    Span current{};
    bool haveCurrent = false;
    while (a != aEnd || b != bEnd) {
        Span next;
        // Shifting all fill spans by the same amount keeps their order, so comparing the two front
        // starts is enough to pick the next span.
        if (b == bEnd || (a != aEnd && a->start <= b->start + rowShift - grow)) {
            next = *a++;
        } else {
            next = {b->start + rowShift - grow, b->end + rowShift + grow};
            ++b;
        }
        // Spans 3..7 and 7..9 become 3..9. The max is needed because next may lie inside current:
        // 3..12 with 5..8 stays 3..12. Left apart, overlapping spans would have their shared
        // sub-columns added twice by AccumulateSpans.
        if (haveCurrent && next.start <= current.end) {
            current.end = std::max(current.end, next.end);
            continue;
        }
        if (haveCurrent && !m_widenedSpans.Append(current))
            return false;
        current = next;
        haveCurrent = true;
    }
    // The last span is still held back when the loop ends. Without any input there is none, and
    // that counts as success.
    return !haveCurrent || m_widenedSpans.Append(current);
}

} // namespace sl
