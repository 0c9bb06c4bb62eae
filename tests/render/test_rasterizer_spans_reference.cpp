// Span building against the former scan converter (edge records chained per
// sub-scanline, sorted and walked row by row, flattening evaluated point by
// point), kept here as the reference: glyph captures, drawings with curves,
// far and negative coordinates, clip windows and transformed outlines must
// give the same span box and the identical span list, on the plain and the
// SIMD settings (the latter truncates with FISTTP where the processor has it).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "render/styled_text/drawing_item.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_layout_line_support.h"
#include "tests/support/test_seed.h"

namespace {

// One crossing of an edge with a sub-scanline centre. Record 0 is never used
// so that 0 can end a chain.
struct ReferenceEdgeRecord {
    int32_t next; // next record of the same sub-scanline, 0 ends the chain
    int32_t code; // 2 * x (1/8 pixel) + direction (1 when y grows)
};

constexpr int32_t kInitialEdgeCapacity = 2048;

// The edge lists of one BuildSpans run. Coordinates are path units relative
// to the span box, so they are non-negative and small (BuildSpans refuses
// outlines beyond kMaxOutlineReachPixels).
class ReferenceEdgeBuilder {
public:
    ReferenceEdgeBuilder() = default;
    ~ReferenceEdgeBuilder()
    {
        std::free(m_edges);
        std::free(m_rowHeads);
    }
    ReferenceEdgeBuilder(const ReferenceEdgeBuilder&) = delete;
    ReferenceEdgeBuilder& operator=(const ReferenceEdgeBuilder&) = delete;

    // rows sub-scanlines of width (1/8 pixel) from the span box's origin.
    bool Init(int32_t rows, int32_t width)
    {
        m_rows = rows;
        m_width = width;
        m_rowHeads = static_cast<int32_t*>(std::calloc(static_cast<size_t>(rows), sizeof(int32_t)));
        m_edges = static_cast<ReferenceEdgeRecord*>(std::malloc(kInitialEdgeCapacity * sizeof(ReferenceEdgeRecord)));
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
            ReferenceEdgeRecord& record = m_edges[m_count];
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
    void EmitSpans(std::vector<sl::Span>& spans) const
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
                    spans.push_back({sl::MakeSpanKey(row, start), sl::MakeSpanKey(row, x)});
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
        void* grown = std::realloc(m_edges, static_cast<size_t>(capacity) * sizeof(ReferenceEdgeRecord));
        if (!grown) {
            m_failed = true;
            return false;
        }
        m_edges = static_cast<ReferenceEdgeRecord*>(grown);
        m_capacity = static_cast<int32_t>(capacity);
        return true;
    }

    static constexpr int64_t kMaxEdgeRecordsWithSentinel = sl::CGlyphRasterizer::kMaxEdgeRecords + 1;

    ReferenceEdgeRecord* m_edges = nullptr;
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
void WalkPathReference(const std::vector<uint8_t>& types, const std::vector<POINT>& points, ReferenceEdgeBuilder& edges)
{
    // A caller's transform may have resized the points alone: walk only the
    // points that have a type.
    const size_t n = std::min(types.size(), points.size());
    size_t i = 0;
    while (i < n && !edges.Failed()) {
        switch (types[i] & ~1) {
        case sl::kPathMove:
            edges.MoveTo(points[i].x, points[i].y);
            ++i;
            break;
        case sl::kPathLine:
            // Paths start with a move, so a line always has a point before it;
            // the guard keeps a malformed path from reading before the array.
            if (i > 0)
                edges.AddEdge(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
            ++i;
            break;
        case sl::kPathBezier:
        case sl::kPathSplineStart:
            if (i > 0 && i + 2 < n)
                edges.FlattenCurve(points[i - 1], points[i], points[i + 1], points[i + 2],
                                   (types[i] & ~1) == sl::kPathSplineStart);
            i += 3;
            break;
        case sl::kPathSplineNext:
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


struct ReferenceSpans {
    bool ok = false;
    std::vector<sl::Span> spans;
    int32_t originX = 0, originY = 0, width = 0, height = 0;
};

// The former BuildSpans without the rasterizer object around it.
ReferenceSpans BuildSpansReference(const std::vector<uint8_t>& types, std::vector<POINT> points, const RECT* window)
{
    ReferenceSpans out;
    if (points.empty())
        return out;
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (const POINT& p : points) {
        minX = std::min<int32_t>(minX, p.x);
        minY = std::min<int32_t>(minY, p.y);
        maxX = std::max<int32_t>(maxX, p.x);
        maxY = std::max<int32_t>(maxY, p.y);
    }
    constexpr int32_t kReach = sl::CGlyphRasterizer::kMaxOutlineReachPixels * 64;
    if (minX < -kReach || minY < -kReach || maxX > kReach || maxY > kReach)
        return out;
    const int32_t originX = (minX >> 3) & ~7;
    const int32_t originY = (minY >> 3) & ~7;
    const RECT whole = {originX, originY, ((maxX + 7) >> 3) + 1, ((maxY + 7) >> 3) + 1};
    RECT kept = whole;
    if (window) {
        kept.left = std::max<LONG>(whole.left, window->left & ~7);
        kept.top = std::max<LONG>(whole.top, window->top & ~7);
        kept.right = std::min(whole.right, window->right);
        kept.bottom = std::min(whole.bottom, window->bottom);
        if (kept.right <= kept.left || kept.bottom <= kept.top) {
            out.ok = true;
            return out;
        }
    }
    const int32_t width = kept.right - kept.left;
    const int32_t height = kept.bottom - kept.top;
    for (POINT& p : points) {
        p.x -= 8 * kept.left;
        p.y -= 8 * kept.top;
    }
    ReferenceEdgeBuilder edges;
    if (!edges.Init(height, width))
        return out;
    WalkPathReference(types, points, edges);
    if (edges.Failed())
        return out;
    edges.EmitSpans(out.spans);
    out.ok = true;
    out.originX = kept.left;
    out.originY = kept.top;
    out.width = width;
    out.height = height;
    return out;
}

struct Outline {
    std::string name;
    std::vector<uint8_t> types;
    std::vector<POINT> points;
};

void Append(Outline& outline, uint8_t type, int32_t x, int32_t y)
{
    outline.types.push_back(type);
    outline.points.push_back({x, y});
}

// Builds the spans both ways and compares everything BuildSpans reports.
void ExpectSameSpans(const Outline& outline, const RECT* window, const std::string& where)
{
    const ReferenceSpans expected = BuildSpansReference(outline.types, outline.points, window);
    sl::CGlyphRasterizer r;
    ASSERT_TRUE(r.SetPath(outline.types.data(), outline.points.data(), static_cast<uint32_t>(outline.points.size())));
    const bool ok = r.BuildSpans(window);
    SCOPED_TRACE(outline.name + " " + where);
    ASSERT_EQ(ok, expected.ok);
    if (!ok)
        return;
    EXPECT_EQ(r.SpanOriginX(), expected.originX);
    EXPECT_EQ(r.SpanOriginY(), expected.originY);
    EXPECT_EQ(r.SpanWidth(), expected.width);
    EXPECT_EQ(r.SpanHeight(), expected.height);
    ASSERT_EQ(r.FillSpans().size(), expected.spans.size());
    for (size_t i = 0; i < expected.spans.size(); ++i) {
        if (r.FillSpans()[i].start != expected.spans[i].start || r.FillSpans()[i].end != expected.spans[i].end) {
            ADD_FAILURE() << "span " << i << " differs";
            return;
        }
    }
}

// The outline of text from a memory DC, in 1/64 pixel (GDI's Bezier curves).
Outline CaptureText(const wchar_t* face, int32_t pixels, const wchar_t* text, int32_t weight = FW_NORMAL,
                    bool italic = false)
{
    char name[96];
    std::snprintf(name, sizeof(name), "%ls %d px%s%s", face, pixels, weight > FW_NORMAL ? " bold" : "",
                  italic ? " italic" : "");
    Outline outline{name, {}, {}};
    HDC dc = CreateCompatibleDC(nullptr);
    SetBkMode(dc, TRANSPARENT);
    LOGFONTW lf = {};
    lf.lfHeight = -pixels * 64;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    sl::CGlyphRasterizer r;
    BeginPath(dc);
    TextOutW(dc, 0, 0, text, static_cast<int>(wcslen(text)));
    if (r.TakePath(dc)) {
        outline.types = r.PathTypes();
        outline.points = r.PathPoints();
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return outline;
}

std::vector<Outline> GlyphCaptures()
{
    struct Case {
        const wchar_t* face;
        int32_t pixels;
        const wchar_t* text;
        int32_t weight;
        bool italic;
    } cases[] = {
        {L"Liberation Sans", 48, L"Sphinx of black quartz, judge my vow", FW_NORMAL, false},
        {L"Liberation Serif", 36, L"@&%$gjpqy QR 0689", FW_BOLD, false},
        {L"Liberation Mono", 7, L"tiny text at seven pixels", FW_NORMAL, false},
        {L"Liberation Sans", 300, L"Sg&", FW_BOLD, true},
        {L"Liberation Serif", 1, L"ab", FW_NORMAL, false},
    };
    std::vector<Outline> outlines;
    for (const Case& c : cases) {
        Outline o = CaptureText(c.face, c.pixels, c.text, c.weight, c.italic);
        if (!o.points.empty())
            outlines.push_back(o);
    }
    return outlines;
}

// Moved by (dx, dy) path units, as items are drawn at any sub-pixel offset.
Outline Moved(const Outline& o, int32_t dx, int32_t dy)
{
    Outline moved = o;
    moved.name += " moved " + std::to_string(dx) + "," + std::to_string(dy);
    for (POINT& p : moved.points) {
        p.x += dx;
        p.y += dy;
    }
    return moved;
}

// Through the layout items' point transform, as rotated, sheared and 3-D
// turned text reaches BuildSpans.
Outline Transformed(const Outline& o, double z, double x, double y, double scaleX, double scaleY, double shearX,
                    double shearY, POINT origin)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.angleZ = z;
    style.angleX = x;
    style.angleY = y;
    style.scaleX = scaleX;
    style.scaleY = scaleY;
    style.shearX = shearX;
    style.shearY = shearY;
    sl::CDrawingItem item(style, L"m 0 0", sl::kKaraokeSwitch, 0, 0, 0, 1.0, 1.0);
    item.SetPath(o.types.data(), o.points.data(), static_cast<uint32_t>(o.points.size()));
    item.TransformPoints(origin.x, origin.y);
    char name[160];
    std::snprintf(name, sizeof(name), " frz%g frx%g fry%g scale %g/%g shear %g/%g", z, x, y, scaleX, scaleY, shearX,
                  shearY);
    return {o.name + name, o.types, item.PathPoints()};
}

// Random figures of lines, Bezier curves and B-spline runs, some closed with
// the close-figure bit, some left open, some far out.
Outline RandomDrawing(std::mt19937& random, int32_t spread, int maxFigures = 5, int maxPieces = 12)
{
    std::uniform_int_distribution<int32_t> coordinate(-spread, spread), figures(1, maxFigures),
        pieces(1, maxPieces), kind(0, 3);
    Outline o{"random drawing spread " + std::to_string(spread), {}, {}};
    const int n = figures(random);
    for (int f = 0; f < n; ++f) {
        Append(o, sl::kPathMove, coordinate(random), coordinate(random));
        const int m = pieces(random);
        for (int k = 0; k < m; ++k) {
            switch (kind(random)) {
            case 0:
                Append(o, sl::kPathLine, coordinate(random), coordinate(random));
                break;
            case 1:
                for (int i = 0; i < 3; ++i)
                    Append(o, sl::kPathBezier, coordinate(random), coordinate(random));
                break;
            case 2: {
                for (int i = 0; i < 3; ++i)
                    Append(o, sl::kPathSplineStart, coordinate(random), coordinate(random));
                const int more = static_cast<int>(random() % 5);
                for (int i = 0; i < more; ++i)
                    Append(o, sl::kPathSplineNext, coordinate(random), coordinate(random));
                break;
            }
            default:
                // A short wiggle: chords of a few path units.
                for (int i = 0; i < 3; ++i)
                    Append(o, sl::kPathBezier, o.points.back().x + coordinate(random) % 40,
                           o.points.back().y + coordinate(random) % 40);
                break;
            }
        }
        if (random() % 2)
            o.types.back() |= 1;
    }
    return o;
}

TEST(RasterizerSpansReference, GlyphCapturesMatchTheFormerScanConverter)
{
    const std::vector<Outline> glyphs = GlyphCaptures();
    ASSERT_FALSE(glyphs.empty());
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        const std::string where = "simd " + std::to_string(flags);
        for (const Outline& g : glyphs) {
            ExpectSameSpans(g, nullptr, where);
            for (const POINT offset : {POINT{3, 5}, POINT{-4100, -77}, POINT{61, 8 * 1000 + 1}})
                ExpectSameSpans(Moved(g, offset.x, offset.y), nullptr, where);
        }
    }
}

TEST(RasterizerSpansReference, TransformedGlyphsMatchTheFormerScanConverter)
{
    const std::vector<Outline> glyphs = GlyphCaptures();
    ASSERT_FALSE(glyphs.empty());
    struct Turn {
        double z, x, y, scaleX, scaleY, shearX, shearY;
    } turns[] = {
        {17, 0, 0, 100, 100, 0, 0},      {90, 0, 0, 100, 100, 0, 0},     {-123.4, 0, 0, 130, 80, 0, 0},
        {0, 0, 0, 100, 100, 0.4, -0.2},  {0, 45, 0, 100, 100, 0, 0},     {0, 0, 60, 100, 100, 0, 0},
        {30, 20, -40, 120, 90, 0.1, 0},  {359.9, 80, 85, 100, 100, 0, 0}, {5, 0, 0, -100, 100, 0, 0},
        {0, 0, 0, 1, 1, 0, 0},           {200, 0, 0, 1000, 400, 0, 0},
    };
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        const std::string where = "simd " + std::to_string(flags);
        for (const Outline& g : glyphs) {
            for (const Turn& t : turns) {
                const Outline o = Transformed(g, t.z, t.x, t.y, t.scaleX, t.scaleY, t.shearX, t.shearY, {1500, -900});
                ExpectSameSpans(o, nullptr, where);
            }
        }
    }
}

TEST(RasterizerSpansReference, RandomDrawingsMatchTheFormerScanConverter)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        const std::string where = "simd " + std::to_string(flags) + " seed " + std::to_string(seed);
        for (int i = 0; i < 200; ++i)
            ExpectSameSpans(RandomDrawing(random, i % 2 ? 600 : 40000), nullptr, where);
        // Near the reach: a few figures, each edge crossing up to half a
        // million sub-scanlines.
        for (int i = 0; i < 4; ++i)
            ExpectSameSpans(RandomDrawing(random, 2000000, 1, 3), nullptr, where);
    }
}

TEST(RasterizerSpansReference, ClipWindowsMatchTheFormerScanConverter)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    std::vector<Outline> outlines = GlyphCaptures();
    ASSERT_FALSE(outlines.empty());
    outlines.push_back(RandomDrawing(random, 30000));
    outlines.push_back(Transformed(outlines[0], 33, 10, 0, 100, 100, 0, 0, {0, 0}));
    std::uniform_int_distribution<int32_t> corner(-2000, 40000), side(0, 30000);
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        const std::string where = "simd " + std::to_string(flags) + " seed " + std::to_string(seed);
        for (const Outline& o : outlines) {
            // Fixed windows: inside, across every edge, outside, empty.
            const RECT fixed[] = {{-100000, -100000, 100000, 100000}, {0, 0, 5, 5},   {37, -3, 900, 61},
                                  {-50, 100, 150, 101},                {5000000, 0, 5000010, 10}, {40, 40, 40, 40}};
            for (const RECT& w : fixed)
                ExpectSameSpans(o, &w, where + " fixed window");
            for (int i = 0; i < 20; ++i) {
                const int32_t left = corner(random), top = corner(random) / 8;
                const RECT w = {left, top, left + side(random), top + side(random) / 4};
                ExpectSameSpans(o, &w, where + " window " + std::to_string(i));
            }
        }
    }
}

TEST(RasterizerSpansReference, FarMalformedAndDegenerateOutlinesMatchTheFormerScanConverter)
{
    constexpr int32_t kReach = sl::CGlyphRasterizer::kMaxOutlineReachPixels * 64;
    std::vector<Outline> outlines;
    auto add = [&](std::string name, std::vector<std::pair<uint8_t, POINT>> points) {
        Outline o{std::move(name), {}, {}};
        for (const auto& [type, p] : points)
            Append(o, type, p.x, p.y);
        outlines.push_back(o);
    };
    using sl::kPathBezier, sl::kPathLine, sl::kPathMove, sl::kPathSplineNext, sl::kPathSplineStart;
    add("reach corners", {{kPathMove, {-kReach, -kReach}}, {kPathLine, {kReach, -kReach + 9}},
                          {kPathLine, {kReach - 1, kReach}}, {kPathLine, {-kReach + 5, kReach - 3}}});
    add("beyond the reach", {{kPathMove, {0, 0}}, {kPathLine, {kReach + 1, 0}}, {kPathLine, {0, 500}}});
    add("long thin sliver", {{kPathMove, {-kReach, 0}}, {kPathLine, {kReach, 7}}, {kPathLine, {kReach, 20}}});
    add("steep long edges", {{kPathMove, {0, -kReach}}, {kPathLine, {40000, kReach}}, {kPathLine, {-3, kReach}}});
    add("far curve", {{kPathMove, {-kReach, kReach}}, {kPathBezier, {kReach, kReach}},
                      {kPathBezier, {-kReach, -kReach}}, {kPathBezier, {kReach, -kReach}}});
    add("one point", {{kPathMove, {77, 77}}});
    add("flat", {{kPathMove, {0, 12}}, {kPathLine, {900, 12}}, {kPathLine, {-40, 12}}});
    add("inside one sub-scanline", {{kPathMove, {0, 9}}, {kPathLine, {300, 10}}, {kPathLine, {5, 11}}});
    add("curve without its points", {{kPathMove, {0, 0}}, {kPathLine, {0, 800}}, {kPathBezier, {400, 800}}});
    add("spline next first", {{kPathSplineNext, {0, 0}}, {kPathSplineNext, {500, 0}}, {kPathSplineNext, {500, 500}},
                              {kPathSplineNext, {0, 500}}, {kPathSplineNext, {-80, 230}}});
    add("unknown types", {{kPathMove, {0, 0}}, {0x33, {900, 0}}, {kPathLine, {900, 900}}, {0x00, {0, 900}}});
    add("starts with a line", {{kPathLine, {10, 10}}, {kPathLine, {600, 30}}, {kPathLine, {100, 700}}});
    add("negative only", {{kPathMove, {-9000, -9000}}, {kPathBezier, {-100, -9100}}, {kPathBezier, {-50, -20}},
                          {kPathBezier, {-8000, -1}}, {kPathLine, {-8500, -4000}}});
    add("opposite windings touching", {{kPathMove, {0, 0}}, {kPathLine, {800, 0}}, {kPathLine, {800, 800}},
                                       {kPathLine, {0, 800}}, {kPathMove, {800, 0}}, {kPathLine, {800, 800}},
                                       {kPathLine, {1600, 800}}, {kPathLine, {1600, 0}}});
    add("splines", {{kPathMove, {0, 0}}, {kPathSplineStart, {3000, -200}}, {kPathSplineStart, {3100, 2900}},
                    {kPathSplineStart, {-50, 3050}}, {kPathSplineNext, {-2000, 1000}}, {kPathSplineNext, {10, 5}},
                    {kPathSplineNext, {2500, 2500}}});
    // More crossings than allowed: the same failure both ways.
    Outline tall{"too many crossings", {}, {}};
    for (int i = 0; i < 40; ++i) {
        Append(tall, kPathMove, i * 64, -kReach);
        Append(tall, kPathLine, i * 64 + 32, -kReach);
        Append(tall, kPathLine, i * 64 + 32, kReach);
        Append(tall, kPathLine, i * 64, kReach);
    }
    outlines.push_back(tall);
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        for (const Outline& o : outlines)
            ExpectSameSpans(o, nullptr, "simd " + std::to_string(flags));
    }
}


// Edges at the bounds of the 32-bit crossing steps: ends near 2^17 path units
// from the span box's corner on either side (a window puts the corner inside
// the outline, so ends lie left of it too), horizontal runs near 2^15 path
// units per edge, both directions, and random figures built from values at
// those bounds.
TEST(RasterizerSpansReference, EdgesAtTheBoundsOfThe32BitStepsMatchTheFormerScanConverter)
{
    constexpr int32_t kEnd = 1 << 17, kRun = 1 << 15;
    struct Case {
        const char* name;
        std::vector<POINT> corners;
    } cases[] = {
        {"ends just inside", {{0, 0}, {kEnd - 1, 40}, {kEnd - 1, 3000}, {5, 2990}}},
        {"ends at the bound", {{0, 0}, {kEnd, 37}, {kEnd, 2999}, {0, 3001}}},
        {"ends past the bound", {{0, 0}, {kEnd + 1, 33}, {kEnd + 9, 2998}, {1, 3003}}},
        {"runs just inside", {{0, 0}, {kRun - 1, 9}, {kRun + 2, 5000}, {3, 4991}}},
        {"runs at the bound", {{0, 0}, {kRun, 9}, {2 * kRun, 5000}, {kRun, 4990}}},
        {"runs at the negative bound", {{2 * kRun, 0}, {kRun, 11}, {1, 5003}, {kRun + 1, 4999}}},
        {"steep runs of one sub-scanline", {{0, 0}, {kRun - 1, 8}, {2 * kRun - 2, 16}, {2 * kRun - 2, 900}}},
        {"long shallow edges", {{0, 0}, {3 * kEnd, 700}, {3 * kEnd - 9, 8000}, {-7, 7000}}},
        {"wide steep figure", {{-kEnd, -9000}, {kEnd, 9000}, {kEnd - 3, 9100}, {-kEnd - 5, -8800}}},
    };
    std::vector<Outline> outlines;
    for (const Case& c : cases) {
        for (const bool reversed : {false, true}) {
            Outline o{std::string(c.name) + (reversed ? " reversed" : ""), {}, {}};
            for (size_t i = 0; i < c.corners.size(); ++i) {
                const POINT& p = c.corners[reversed ? c.corners.size() - 1 - i : i];
                Append(o, i == 0 ? sl::kPathMove : sl::kPathLine, p.x, p.y);
            }
            outlines.push_back(o);
        }
    }
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    const int32_t bounds[] = {0, kRun, kEnd, 2 * kEnd};
    std::uniform_int_distribution<int32_t> pick(0, 3), jitter(-3, 3), sign(0, 1), height(-4000, 4000);
    for (int i = 0; i < 60; ++i) {
        Outline o{"random at the bounds " + std::to_string(i), {}, {}};
        for (int k = 0; k < 5; ++k) {
            const int32_t x = (sign(random) ? 1 : -1) * (bounds[pick(random)] + jitter(random));
            Append(o, k == 0 ? sl::kPathMove : sl::kPathLine, x, height(random));
        }
        outlines.push_back(o);
    }
    // Windows (1/8 pixel) whose corner puts the relative coordinates across
    // the bounds.
    const RECT windows[] = {{-100000, -100000, 100000, 100000},
                            {kEnd / 8 - 8, -2000, kEnd / 8 + kRun, 2000},
                            {kEnd / 8, 0, kEnd / 4, 700},
                            {kRun / 8 + 1, 3, kEnd / 2, 1000},
                            {-kEnd / 8 + 16, -500, kEnd / 8, 500}};
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        const std::string where = "simd " + std::to_string(flags) + " seed " + std::to_string(seed);
        for (const Outline& o : outlines) {
            ExpectSameSpans(o, nullptr, where);
            for (const RECT& w : windows)
                ExpectSameSpans(o, &w, where + " window");
        }
    }
}

// The scratch memory kept between outlines: a huge outline, then small ones,
// then a huge one again, each built twice, on several threads at once, all
// as the former scan converter gives them.
TEST(RasterizerSpansReference, OutlinesOfChangingSizesOnThreadsMatchTheFormerScanConverter)
{
    const std::vector<Outline> glyphs = GlyphCaptures();
    ASSERT_FALSE(glyphs.empty());
    std::vector<Outline> sequence;
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    sequence.push_back(RandomDrawing(random, 2000000, 1, 3));
    for (const Outline& g : glyphs)
        sequence.push_back(g);
    sequence.push_back(RandomDrawing(random, 600));
    sequence.push_back(Transformed(glyphs[0], 90, 0, 0, 100, 100, 0, 0, {0, 0}));
    sequence.push_back(RandomDrawing(random, 2000000, 1, 3));
    std::vector<ReferenceSpans> expected;
    for (const Outline& o : sequence)
        expected.push_back(BuildSpansReference(o.types, o.points, nullptr));
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                for (size_t i = 0; i < sequence.size(); ++i) {
                    const Outline& o = sequence[(i + t) % sequence.size()];
                    const ReferenceSpans& e = expected[(i + t) % sequence.size()];
                    sl::CGlyphRasterizer r;
                    r.SetPath(o.types.data(), o.points.data(), static_cast<uint32_t>(o.points.size()));
                    const bool ok = r.BuildSpans();
                    const bool same = ok == e.ok && (!ok || (r.SpanOriginX() == e.originX &&
                                                              r.SpanOriginY() == e.originY &&
                                                              r.SpanWidth() == e.width && r.SpanHeight() == e.height &&
                                                              r.FillSpans().size() == e.spans.size() &&
                                                              std::equal(e.spans.begin(), e.spans.end(),
                                                                         r.FillSpans().begin(),
                                                                         [](const sl::Span& a, const sl::Span& b) {
                                                                             return a.start == b.start &&
                                                                                    a.end == b.end;
                                                                         })));
                    if (!same && failures[t].empty())
                        failures[t] = o.name + " round " + std::to_string(round);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "") << "seed " << seed;
}


// Thin teeth side by side, listed left to right or right to left, every
// reversedEvery-th wound the other way (0: none), from near the top down to
// height path units, each leaning slant path units; pitch below 32 makes
// neighbours overlap. With jitter, odd teeth start 3 path units lower.
Outline Comb(int teeth, int32_t pitch, int32_t height, bool rightToLeft, int reversedEvery, int32_t slant = 3,
             bool jitter = false)
{
    Outline o{"comb of " + std::to_string(teeth) + " pitch " + std::to_string(pitch) + " height " +
                  std::to_string(height) + (rightToLeft ? " right to left" : "") + " reversed every " +
                  std::to_string(reversedEvery) + " slant " + std::to_string(slant) + (jitter ? " jitter" : ""),
              {}, {}};
    for (int k = 0; k < teeth; ++k) {
        const int32_t i = rightToLeft ? teeth - 1 - k : k;
        const int32_t left = i * pitch, right = left + 32;
        const int32_t top = (i % 5) * 8 + (jitter ? (i % 2) * 3 : 0), bottom = height - (i % 3) * 16;
        Append(o, sl::kPathMove, left, top);
        if (reversedEvery != 0 && i % reversedEvery == reversedEvery - 1) {
            Append(o, sl::kPathLine, left, bottom);
            Append(o, sl::kPathLine, right, bottom);
            Append(o, sl::kPathLine, right + slant, top);
        } else {
            Append(o, sl::kPathLine, right + slant, top);
            Append(o, sl::kPathLine, right, bottom);
            Append(o, sl::kPathLine, left, bottom);
        }
    }
    return o;
}

// Rows crossed by many figures: combs of thin teeth listed left to right and
// right to left (as turned text reaches a row), some teeth wound the other
// way, some overlapping, from a few codes per row up to rows of hundreds.
TEST(RasterizerSpansReference, RowsOfManyCrossingsInEitherOrderMatchTheFormerScanConverter)
{
    std::vector<Outline> outlines;
    for (const int teeth : {2, 3, 16, 17, 40, 127, 128, 129, 255, 256, 300}) {
        for (const bool rightToLeft : {false, true}) {
            for (const int32_t pitch : {64, 20}) // 20: the teeth (32 wide) overlap
                outlines.push_back(Comb(teeth, pitch, 700, rightToLeft, 4));
        }
    }
    const RECT window = {100, 20, 1500, 60};
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        for (const Outline& o : outlines) {
            ExpectSameSpans(o, nullptr, "simd " + std::to_string(flags));
            ExpectSameSpans(o, &window, "simd " + std::to_string(flags) + " window");
        }
    }
}

} // namespace

namespace {

// Curves whose flattening steps lie on either side of the smallest step the
// SSE2 parameter chain takes (2^-10: a second-derivative bound near 8.4
// million path units), random ones and a loop of each kind, on both settings.
TEST(RasterizerSpansReference, CurvesOnEitherSideOfTheDoubleStepBoundMatchTheFormerScanConverter)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    const int32_t spreads[] = {100, 3000, 60000, 400000, 700000, 900000, 1100000, 1500000};
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        const std::string where = "simd " + std::to_string(flags) + " seed " + std::to_string(seed);
        for (int32_t spread : spreads) {
            for (uint8_t type : {sl::kPathBezier, sl::kPathSplineStart}) {
                Outline loop{"loop of spread " + std::to_string(spread) + (type == sl::kPathBezier ? " bezier" : " spline"),
                             {}, {}};
                Append(loop, sl::kPathMove, -spread / 2, 0);
                Append(loop, type, spread, -spread);
                Append(loop, type, spread, spread);
                Append(loop, type, -spread / 2, spread / 3);
                ExpectSameSpans(loop, nullptr, where);
            }
            for (int i = 0; i < 3; ++i)
                ExpectSameSpans(RandomDrawing(random, spread, 1, 3), nullptr, where);
        }
    }
}

} // namespace

namespace {

// Rows of one to twelve teeth (2 to 24 codes: each row keeps eight in slots
// of its own, the rest gathered), apart and overlapping, wound alike and
// mixed, in either listing order, whole and through a window.
TEST(RasterizerSpansReference, RowsAroundTheSlotCountMatchTheFormerScanConverter)
{
    std::vector<Outline> outlines;
    for (int teeth = 1; teeth <= 12; ++teeth) {
        for (const bool rightToLeft : {false, true}) {
            for (const int32_t pitch : {64, 20, 33}) {
                for (const int reversedEvery : {0, 2, 3})
                    outlines.push_back(Comb(teeth, pitch, 700, rightToLeft, reversedEvery, 5, true));
            }
        }
    }
    const RECT window = {10, 3, 60, 50};
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        for (const Outline& o : outlines) {
            ExpectSameSpans(o, nullptr, "simd " + std::to_string(flags));
            ExpectSameSpans(o, &window, "simd " + std::to_string(flags) + " window");
        }
    }
}

// Tall outlines whose rows are crowded: span boxes just under and just over
// the height up to which rows keep slots (32,768 sub-scanlines), and one
// under it whose rows past their slots hold more codes than are gathered at
// once (over four million), so that they are gathered in bands.
TEST(RasterizerSpansReference, TallCrowdedOutlinesMatchTheFormerScanConverter)
{
    constexpr int32_t kSlottedRowsHeight = 32768 * 8; // path units
    const Outline outlines[] = {
        Comb(6, 64, kSlottedRowsHeight - 80, false, 3, 5, true),
        Comb(6, 64, kSlottedRowsHeight + 80, true, 0, 5, true),
        Comb(140, 40, kSlottedRowsHeight - 200, false, 4, 5, true),
    };
    for (uint8_t flags : sltest::SimdSettings()) {
        sltest::CSimdFlagsScope scope(flags);
        for (const Outline& o : outlines)
            ExpectSameSpans(o, nullptr, "simd " + std::to_string(flags));
    }
}

} // namespace
