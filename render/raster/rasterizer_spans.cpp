// Scan conversion of the path into fill spans: the walk over the path, curve
// flattening, per-sub-scanline edge lists and the nonzero winding walk.
#include "render/raster/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace sl {

namespace {

// One crossing of an edge with a sub-scanline centre. Record 0 is never used
// so that 0 can end a chain.
struct EdgeRecord {
    int32_t next; // next record of the same sub-scanline, 0 ends the chain
    int32_t code; // 2 * x (1/8 pixel) + direction (1 when y grows)
};

constexpr int32_t kInitialEdgeCapacity = 2048;

// The edge lists of one BuildSpans run. Coordinates are path units relative
// to the span box, so they are non-negative and small (BuildSpans refuses
// outlines beyond kMaxOutlineReachPixels).
class CEdgeBuilder {
public:
    CEdgeBuilder() = default;
    ~CEdgeBuilder()
    {
        std::free(m_edges);
        std::free(m_rowHeads);
    }
    CEdgeBuilder(const CEdgeBuilder&) = delete;
    CEdgeBuilder& operator=(const CEdgeBuilder&) = delete;

    // rows sub-scanlines of width (1/8 pixel) from the span box's origin.
    bool Init(int32_t rows, int32_t width)
    {
        m_rows = rows;
        m_width = width;
        m_rowHeads = static_cast<int32_t*>(std::calloc(static_cast<size_t>(rows), sizeof(int32_t)));
        m_edges = static_cast<EdgeRecord*>(std::malloc(kInitialEdgeCapacity * sizeof(EdgeRecord)));
        m_capacity = kInitialEdgeCapacity;
        m_count = 1;
        return m_rowHeads && m_edges;
    }

    bool Failed() const { return m_failed; }
    int32_t EdgeCount() const { return m_count - 1; }

    // A move: closes the open figure, then starts from (x, y).
    void MoveTo(int32_t x, int32_t y)
    {
        CloseFigure();
        m_figureOpen = false;
        m_curX = x;
        m_curY = y;
    }

    // Adds the closing edge of an open figure that does not end where it began.
    void CloseFigure()
    {
        if (m_figureOpen && (m_curX != m_startX || m_curY != m_startY))
            AddEdge(m_curX, m_curY, m_startX, m_startY);
    }

    void AddEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        // Gaps are bridged with a straight edge.
        if (m_curX != x0 || m_curY != y0)
            AddEdge(m_curX, m_curY, x0, y0);
        if (!m_figureOpen) {
            m_startX = x0;
            m_startY = y0;
            m_figureOpen = true;
        }
        m_curX = x1;
        m_curY = y1;
        if (y0 == y1 || m_failed)
            return;
        int32_t direction = y1 > y0 ? 1 : 0;
        int32_t xa = x0, ya = y0, xb = x1, yb = y1;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        // Sub-scanline centres 8k + 4 with ya <= 8k + 4 < yb.
        int32_t first = ((ya + 3) & ~7) + 4;
        int32_t firstRow = first >> 3;
        int32_t lastRow = (yb - 5) >> 3;
        if (lastRow < firstRow)
            return;
        // Rows outside the span box belong to the part of the outline that
        // was clipped away.
        if (firstRow < 0) {
            first = 4;
            firstRow = 0;
        }
        lastRow = std::min(lastRow, m_rows - 1);
        if (lastRow < firstRow)
            return;
        int32_t rows = lastRow - firstRow + 1;
        if (!Reserve(static_cast<int64_t>(m_count) + rows))
            return;
        const int64_t slope = (static_cast<int64_t>(xb - xa) << 16) / (yb - ya);
        // x in 1/8 pixel with 16 fraction bits.
        int64_t x = (static_cast<int64_t>(xa) << 13) + ((slope * (first - ya)) >> 3);
        for (int32_t k = firstRow; k <= lastRow; ++k) {
            EdgeRecord& record = m_edges[m_count];
            record.next = m_rowHeads[k];
            // A crossing left or right of a clipped span box moves onto its
            // edge: the winding, and so every span inside the box, stays.
            const int64_t column = std::clamp<int64_t>((x + 0x8000) >> 16, 0, m_width);
            record.code = static_cast<int32_t>(2 * column + direction);
            m_rowHeads[k] = m_count++;
            x += slope;
        }
    }

    // Flattens one cubic segment, Bezier or uniform B-spline, with control
    // points p0..p3 (p0 is the point before the segment).
    void FlattenCurve(const POINT& p0, const POINT& p1, const POINT& p2, const POINT& p3, bool spline)
    {
        double a[2], b[2], c[2], d[2];
        const POINT* p[4] = {&p0, &p1, &p2, &p3};
        for (int axis = 0; axis < 2; ++axis) {
            double v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = axis == 0 ? p[i]->x : p[i]->y;
            if (spline) {
                a[axis] = (-v[0] + 3 * v[1] - 3 * v[2] + v[3]) / 6;
                b[axis] = (3 * v[0] - 6 * v[1] + 3 * v[2]) / 6;
                c[axis] = (3 * v[2] - 3 * v[0]) / 6;
                d[axis] = (v[0] + 4 * v[1] + v[2]) / 6;
            } else {
                a[axis] = -v[0] + 3 * v[1] - 3 * v[2] + v[3];
                b[axis] = 3 * v[0] - 6 * v[1] + 3 * v[2];
                c[axis] = 3 * v[1] - 3 * v[0];
                d[axis] = v[0];
            }
        }
        // A bound of the second derivative picks a step whose chords stay
        // within about a path unit of the curve.
        double m = std::max(std::fabs(2 * b[0]) + std::fabs(6 * a[0]), std::fabs(2 * b[1]) + std::fabs(6 * a[1]));
        double dt = m > 8 ? std::sqrt(8 / m) : 1;
        if (!m_figureOpen) {
            m_startX = m_curX = static_cast<int32_t>(d[0]);
            m_startY = m_curY = static_cast<int32_t>(d[1]);
            m_figureOpen = true;
        }
        for (double t = 0; t < 1 && !m_failed; t += dt) {
            int32_t x = static_cast<int32_t>(((a[0] * t + b[0]) * t + c[0]) * t + d[0]);
            int32_t y = static_cast<int32_t>(((a[1] * t + b[1]) * t + c[1]) * t + d[1]);
            AddEdge(m_curX, m_curY, x, y);
        }
        AddEdge(m_curX, m_curY, static_cast<int32_t>(a[0] + b[0] + c[0] + d[0]),
                static_cast<int32_t>(a[1] + b[1] + c[1] + d[1]));
    }

    // Turns the edge lists into spans with the nonzero winding rule.
    void EmitSpans(std::vector<Span>& spans) const
    {
        spans.reserve(static_cast<size_t>(m_count / 2));
        std::vector<int32_t> codes;
        for (int32_t row = 0; row < m_rows; ++row) {
            codes.clear();
            for (int32_t i = m_rowHeads[row]; i != 0; i = m_edges[i].next)
                codes.push_back(m_edges[i].code);
            if (codes.empty())
                continue;
            std::sort(codes.begin(), codes.end());
            int32_t winding = 0;
            int32_t start = 0;
            for (int32_t code : codes) {
                int32_t x = code >> 1;
                if (winding == 0)
                    start = x;
                winding += (code & 1) ? 1 : -1;
                if (winding == 0 && x > start)
                    spans.push_back({MakeSpanKey(row, start), MakeSpanKey(row, x)});
            }
        }
    }

private:
    bool Reserve(int64_t needed)
    {
        if (needed <= m_capacity)
            return true;
        if (needed > kMaxEdgeRecordsWithSentinel) {
            m_failed = true;
            return false;
        }
        int64_t capacity = m_capacity;
        while (capacity < needed)
            capacity *= 2;
        capacity = std::min(capacity, kMaxEdgeRecordsWithSentinel);
        void* grown = std::realloc(m_edges, static_cast<size_t>(capacity) * sizeof(EdgeRecord));
        if (!grown) {
            m_failed = true;
            return false;
        }
        m_edges = static_cast<EdgeRecord*>(grown);
        m_capacity = static_cast<int32_t>(capacity);
        return true;
    }

    static constexpr int64_t kMaxEdgeRecordsWithSentinel = CGlyphRasterizer::kMaxEdgeRecords + 1;

    EdgeRecord* m_edges = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t* m_rowHeads = nullptr;
    int32_t m_rows = 0;
    int32_t m_width = 0;
    bool m_figureOpen = false;
    int32_t m_startX = 0, m_startY = 0;
    int32_t m_curX = 0, m_curY = 0;
    bool m_failed = false;
};

// Walks the path types and feeds the edge builder.
void WalkPath(const std::vector<uint8_t>& types, const std::vector<POINT>& points, CEdgeBuilder& edges)
{
    // A caller's transform may have resized the points alone: walk only the
    // points that have a type.
    const size_t n = std::min(types.size(), points.size());
    size_t i = 0;
    while (i < n && !edges.Failed()) {
        switch (types[i] & ~1) {
        case kPathMove:
            edges.MoveTo(points[i].x, points[i].y);
            ++i;
            break;
        case kPathLine:
            // Paths start with a move, so a line always has a point before it;
            // the guard keeps a malformed path from reading before the array.
            if (i > 0)
                edges.AddEdge(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
            ++i;
            break;
        case kPathBezier:
        case kPathSplineStart:
            if (i > 0 && i + 2 < n)
                edges.FlattenCurve(points[i - 1], points[i], points[i + 1], points[i + 2],
                                   (types[i] & ~1) == kPathSplineStart);
            i += 3;
            break;
        case kPathSplineNext:
            if (i >= 3)
                edges.FlattenCurve(points[i - 3], points[i - 2], points[i - 1], points[i], true);
            ++i;
            break;
        default:
            ++i;
            break;
        }
    }
    edges.CloseFigure();
}

} // namespace

bool CGlyphRasterizer::BuildSpans(const RECT* window)
{
    // Overlays made from the former spans must not be selected again.
    ForgetOverlayKeys();
    m_fillSpans.clear();
    m_widenedSpans.clear();
    m_borderExtent = 0;
    m_spanWidth = m_spanHeight = 0;
    m_spanOriginX = m_spanOriginY = 0;
    m_spanClip = SpanClip();
    if (m_pathPoints.empty()) {
        ClearPath();
        return false;
    }

    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (const POINT& p : m_pathPoints) {
        minX = std::min<int32_t>(minX, p.x);
        minY = std::min<int32_t>(minY, p.y);
        maxX = std::max<int32_t>(maxX, p.x);
        maxY = std::max<int32_t>(maxY, p.y);
    }
    constexpr int32_t kReach = kMaxOutlineReachPixels * 64;
    if (minX < -kReach || minY < -kReach || maxX > kReach || maxY > kReach) {
        ClearPath();
        return false;
    }

    // The span box in 1/8 pixel, its origin aligned down to a whole pixel;
    // with a window only the part of it inside the window is kept (the
    // window's corner aligned down the same way).
    const int32_t originX = (minX >> 3) & ~7;
    const int32_t originY = (minY >> 3) & ~7;
    const RECT whole = {originX, originY, ((maxX + 7) >> 3) + 1, ((maxY + 7) >> 3) + 1};
    RECT kept = whole;
    if (window) {
        kept.left = std::max<LONG>(whole.left, window->left & ~7);
        kept.top = std::max<LONG>(whole.top, window->top & ~7);
        kept.right = std::min(whole.right, window->right);
        kept.bottom = std::min(whole.bottom, window->bottom);
        m_spanClip.clipped = !EqualRect(&kept, &whole);
        m_spanClip.whole = whole;
        if (kept.right <= kept.left || kept.bottom <= kept.top) {
            // Nothing of the outline comes near the window.
            ClearPath();
            m_spanClip.kept = RECT{};
            return true;
        }
        m_spanClip.kept = kept;
    }
    const int32_t width = kept.right - kept.left;
    const int32_t height = kept.bottom - kept.top;
    for (POINT& p : m_pathPoints) {
        p.x -= 8 * kept.left;
        p.y -= 8 * kept.top;
    }

    bool ok = false;
    {
        CEdgeBuilder edges;
        if (edges.Init(height, width)) {
            WalkPath(m_pathTypes, m_pathPoints, edges);
            ClearPath();
            if (!edges.Failed()) {
                try {
                    edges.EmitSpans(m_fillSpans);
                    ok = true;
                } catch (const std::exception&) {
                    m_fillSpans.clear();
                }
            }
        }
    }
    ClearPath();
    if (!ok) {
        m_fillSpans.clear();
        m_fillSpans.shrink_to_fit();
        m_spanClip = SpanClip();
        return false;
    }
    m_spanOriginX = kept.left;
    m_spanOriginY = kept.top;
    m_spanWidth = width;
    m_spanHeight = height;
    return true;
}

bool CGlyphRasterizer::SpansCover(const RECT& window) const
{
    if (!m_spanClip.clipped)
        return true;
    RECT needed;
    if (!IntersectRect(&needed, &m_spanClip.whole, &window))
        return true;
    const RECT& kept = m_spanClip.kept;
    return needed.left >= kept.left && needed.top >= kept.top && needed.right <= kept.right &&
           needed.bottom <= kept.bottom;
}

} // namespace sl
