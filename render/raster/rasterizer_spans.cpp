// Scan conversion of the path into fill spans: the walk over the path, curve
// flattening, the crossings of the edges with the sub-scanlines and the
// nonzero winding walk over each sub-scanline's crossings.
#include "render/raster/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "render/raster/crossing_codes.h"
#include "render/raster/cubic_points.h"
#include "render/raster/extended_truncation.h"
#include "render/raster/kept_span_arrays.h"
#include "render/raster/scratch_pool.h"

namespace sl {

namespace {

// One crossing of an edge with a sub-scanline centre.
struct EdgeCrossing {
    int32_t row;  // sub-scanline
    int32_t code; // 2 * x (1/8 pixel) + direction (1 when y grows)
};

constexpr int32_t kInitialEdgeCapacity = 2048;

// Codes each sub-scanline keeps in slots of its own, where the edges write
// them at once: nine rows of ten of turned text hold at most eight, and their
// codes need no gathering by row afterwards. A row's codes past its slots go
// to the crossing records.
constexpr int32_t kRowSlots = 8;

// Rows at most given slots (1 MiB of them): taller outlines keep every
// crossing in the records.
constexpr int32_t kMaxSlottedRows = (1 << 20) / (kRowSlots * static_cast<int32_t>(sizeof(int32_t)));

// Codes at most gathered at once by EmitSpans (16 MiB): outlines with more
// crossings are gathered in bands of rows, one pass over them per band.
constexpr int32_t kMaxGatheredCodes = 1 << 22;

// Working memory of one BuildSpans run. Sets are kept between runs (see
// CScanScratchPool): turning text builds new spans for every line of every
// frame, and fresh blocks of these sizes cost the heap and the page faults of
// new memory each time.
struct ScanScratch {
    ScanScratch() = default;
    ~ScanScratch() { std::free(crossings); }
    ScanScratch(const ScanScratch&) = delete;
    ScanScratch& operator=(const ScanScratch&) = delete;

    size_t Bytes() const
    {
        return static_cast<size_t>(capacity) * sizeof(EdgeCrossing) +
               (rowCounts.capacity() + rowCodes.capacity() + codes.capacity() + next.capacity()) *
                   sizeof(int32_t);
    }

    // The crossings that found no slot of their row, in the order the edges
    // come: malloc'd, capacity records.
    EdgeCrossing* crossings = nullptr;
    int32_t capacity = 0;
    std::vector<int32_t> rowCounts; // crossings per sub-scanline
    std::vector<int32_t> rowCodes;  // kRowSlots codes per sub-scanline, when rows have slots
    std::vector<int32_t> codes;     // EmitSpans: the codes gathered by row
    std::vector<int32_t> next;      // EmitSpans: the next free slot of each row
};

// The scratch sets not in use, for every thread's BuildSpans: enough for the
// drawing thread and the line preparation workers; sets that grew over 2 MiB
// (huge outlines) are freed.
using CScanScratchPool = CScratchPool<ScanScratch, 8, size_t(2) << 20>;

// The process's one pool, made on first use.
CScanScratchPool& ScanScratchPool()
{
    static CScanScratchPool pool;
    return pool;
}

// Appends spans to a vector through a block on the stack, so that the row
// walk writes through a cursor instead of growing the vector span by span.
class CSpanBlockWriter {
public:
    static constexpr size_t kBlockSpans = 256;

    explicit CSpanBlockWriter(std::vector<Span>& spans) : m_spans(spans) {}
    CSpanBlockWriter(const CSpanBlockWriter&) = delete;
    CSpanBlockWriter& operator=(const CSpanBlockWriter&) = delete;

    // Where the next n spans (n <= kBlockSpans) may be written. Throws
    // std::bad_alloc.
    Span* Room(size_t n)
    {
        if (static_cast<size_t>(m_block + kBlockSpans - m_cursor) < n)
            Flush();
        return m_cursor;
    }
    // The spans written up to end are kept.
    void Keep(Span* end) { m_cursor = end; }
    // Appends the kept spans to the vector. Throws std::bad_alloc.
    void Flush()
    {
        m_spans.insert(m_spans.end(), m_block, m_cursor);
        m_cursor = m_block;
    }

private:
    std::vector<Span>& m_spans;
    Span m_block[kBlockSpans];
    Span* m_cursor = m_block;
};

// (dx << 16) / dy truncated toward zero, dy > 0: the 32-bit division when the
// dividend fits (short edges, nearly all of them), which is the same quotient.
int64_t EdgeSlope(int32_t dx, int32_t dy)
{
    if (dx > -32768 && dx < 32768)
        return (dx * 65536) / dy;
    return (static_cast<int64_t>(dx) * 65536) / dy;
}

// The crossings of one BuildSpans run, with a count per sub-scanline: each
// row's first kRowSlots codes in its slots (when the outline is not too tall
// for them), the rest as records in the order the edges come, which EmitSpans
// gathers into their rows. Coordinates are path units relative to the span
// box, so they are small (BuildSpans refuses outlines beyond
// kMaxOutlineReachPixels).
class CEdgeBuilder {
public:
    explicit CEdgeBuilder(ScanScratch& scratch) : m_scratch(scratch) {}
    CEdgeBuilder(const CEdgeBuilder&) = delete;
    CEdgeBuilder& operator=(const CEdgeBuilder&) = delete;

    // rows sub-scanlines of width (1/8 pixel) from the span box's origin.
    // False when memory runs out.
    bool Init(int32_t rows, int32_t width)
    {
        m_rows = rows;
        m_width = width;
        m_count = 0;
        m_recorded = 0;
        m_fisttp = CanTruncateWithFisttp();
        m_sse2 = (g_simdFlags & kSimdSse2) != 0;
        m_slotLimit = rows <= kMaxSlottedRows ? kRowSlots : 0;
        try {
            GrownTo(m_scratch.rowCounts, static_cast<size_t>(rows));
            if (m_slotLimit != 0)
                m_rowCodes = GrownTo(m_scratch.rowCodes, static_cast<size_t>(rows) * kRowSlots).data();
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::fill_n(m_scratch.rowCounts.begin(), rows, 0);
        m_rowCounts = m_scratch.rowCounts.data();
        return m_scratch.capacity >= kInitialEdgeCapacity || Reserve(0, kInitialEdgeCapacity);
    }

    bool Failed() const { return m_failed; }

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
        // Gaps are bridged with a straight edge (which may open the figure).
        if (m_curX != x0 || m_curY != y0)
            AddEdge(m_curX, m_curY, x0, y0);
        if (!m_figureOpen) {
            m_startX = x0;
            m_startY = y0;
            m_figureOpen = true;
        }
        m_curX = x1;
        m_curY = y1;
        AddCrossings(x0, y0, x1, y1);
    }

    // Flattens one cubic segment, Bezier or uniform B-spline, with control
    // points p0..p3 (p0 is the point before the segment).
    //
    // The sums are taken in the FPU's extended precision with the
    // coefficients, the step and each parameter rounded to double where they
    // are stored between points, so every machine-independent detail of the
    // flattened points is written down here rather than left to the
    // compiler's choice of registers.
    void FlattenCurve(const POINT& p0, const POINT& p1, const POINT& p2, const POINT& p3, bool spline)
    {
        CubicCoefficients curve;
        double* const a = curve.a;
        double* const b = curve.b;
        double* const c = curve.c;
        double* const d = curve.d;
        // A bound of the second derivative picks a step whose chords stay
        // within about a path unit of the curve.
        long double m;
        if (spline) {
            const POINT* p[4] = {&p0, &p1, &p2, &p3};
            for (int axis = 0; axis < 2; ++axis) {
                long double v[4];
                for (int i = 0; i < 4; ++i)
                    v[i] = axis == 0 ? p[i]->x : p[i]->y;
                a[axis] = RoundToDouble((-v[0] + 3 * v[1] - 3 * v[2] + v[3]) / 6);
                b[axis] = RoundToDouble((3 * v[0] - 6 * v[1] + 3 * v[2]) / 6);
                c[axis] = RoundToDouble((3 * v[2] - 3 * v[0]) / 6);
                d[axis] = RoundToDouble((v[0] + 4 * v[1] + v[2]) / 6);
            }
            m = std::max(std::fabs(2 * static_cast<long double>(b[0])) + std::fabs(6 * static_cast<long double>(a[0])),
                         std::fabs(2 * static_cast<long double>(b[1])) + std::fabs(6 * static_cast<long double>(a[1])));
        } else {
            m = BezierCoefficients(p0, p1, p2, p3, curve);
        }
        const double dt = m > 8 ? RoundToDouble(std::sqrt(8 / m)) : 1;
        if (!m_figureOpen) {
            m_startX = m_curX = static_cast<int32_t>(d[0]);
            m_startY = m_curY = static_cast<int32_t>(d[1]);
            m_figureOpen = true;
        }
        // The points are computed a batch at a time ahead of their edges, so
        // that the sums of one batch overlap instead of waiting on each edge's
        // crossings; with SSE2 in double sums, each point the double sums
        // cannot vouch for again in extended ones. A failure stops the curve
        // at a batch's end; its outline is refused anyway.
        if (m_sse2 && dt >= kMinDoubleParameterStep)
            FlattenWithDoubleSteps(curve, dt);
        else
            FlattenWithExtendedSteps(curve, dt);
        // A Bezier piece ends on p3 exactly: its coefficients sum to it.
        if (spline)
            LineTo(TruncateExtended(static_cast<long double>(a[0]) + b[0] + c[0] + d[0], m_fisttp),
                   TruncateExtended(static_cast<long double>(a[1]) + b[1] + c[1] + d[1], m_fisttp));
        else
            LineTo(p3.x, p3.y);
    }

    // The coefficients of the Bezier piece p0..p3 into curve, and the bound
    // of its second derivative, max over the axes of |2b| + |6a|. Points lie
    // within a little over 2^22 path units of the span box's corner
    // (BuildSpans refuses outlines beyond kMaxOutlineReachPixels), so every
    // value is a whole number below 2^29: exact in 32-bit integers and in
    // double, the same values the extended sums of the points give.
    static long double BezierCoefficients(const POINT& p0, const POINT& p1, const POINT& p2, const POINT& p3,
                                          CubicCoefficients& curve)
    {
        int32_t bound = 0;
        for (int axis = 0; axis < 2; ++axis) {
            const int32_t v0 = axis == 0 ? p0.x : p0.y, v1 = axis == 0 ? p1.x : p1.y;
            const int32_t v2 = axis == 0 ? p2.x : p2.y, v3 = axis == 0 ? p3.x : p3.y;
            const int32_t a = -v0 + 3 * v1 - 3 * v2 + v3;
            const int32_t b = 3 * v0 - 6 * v1 + 3 * v2;
            curve.a[axis] = a;
            curve.b[axis] = b;
            curve.c[axis] = 3 * v1 - 3 * v0;
            curve.d[axis] = v0;
            bound = std::max(bound, std::abs(2 * b) + std::abs(6 * a));
        }
        return bound;
    }

    // Turns the crossings into spans with the nonzero winding rule. Throws
    // std::bad_alloc.
    void EmitSpans(std::vector<Span>& spans)
    {
        if (m_count == 0)
            return;
        ReserveSpanArray(spans, static_cast<size_t>((m_count + 1) / 2));
        CSpanBlockWriter writer(spans);
        if (m_recorded == 0) {
            // Every row's codes are in its slots.
            for (int32_t row = 0; row < m_rows; ++row) {
                const int32_t count = m_rowCounts[row];
                if (count != 0) {
                    int32_t* first = m_rowCodes + static_cast<size_t>(row) * kRowSlots;
                    writer.Keep(EmitRow(row, first, first + count, writer.Room(static_cast<size_t>(count) / 2 + 1)));
                }
            }
        } else {
            EmitGatheredRows(writer, spans);
        }
        writer.Flush();
    }

private:
    // v with at least size elements (kept memory is never shrunk here).
    // Throws std::bad_alloc.
    static std::vector<int32_t>& GrownTo(std::vector<int32_t>& v, size_t size)
    {
        if (v.size() < size)
            v.resize(size);
        return v;
    }

    // EmitSpans where rows hold codes past their slots: those rows' codes
    // (slotted and recorded) are gathered band by band, so that the extra
    // memory stays bounded for outlines with millions of crossings, and every
    // row is walked in order. A band takes rows while their gathered codes fit
    // kMaxGatheredCodes (or one row, however many it holds). Throws
    // std::bad_alloc.
    void EmitGatheredRows(CSpanBlockWriter& writer, std::vector<Span>& spans)
    {
        // The crossings in all bound every band's codes.
        std::vector<int32_t>& codes = GrownTo(m_scratch.codes, static_cast<size_t>(std::min(m_count, kMaxGatheredCodes)));
        // slots[r]: where row r's next code goes, for the band's gathered
        // rows; after the gathering, where its codes end.
        int32_t* const slots = GrownTo(m_scratch.next, static_cast<size_t>(m_rows)).data();
        const EdgeCrossing* crossings = m_scratch.crossings;
        int32_t bandStart = 0;
        while (bandStart < m_rows) {
            int32_t bandEnd = bandStart;
            int32_t taken = 0;
            for (; bandEnd < m_rows; ++bandEnd) {
                const int32_t count = m_rowCounts[bandEnd];
                if (count <= m_slotLimit)
                    continue;
                if (taken != 0 && taken > kMaxGatheredCodes - count)
                    break;
                slots[bandEnd] = taken;
                taken += count;
            }
            int32_t* const gathered = GrownTo(codes, static_cast<size_t>(taken)).data();
            if (m_slotLimit != 0) {
                for (int32_t row = bandStart; row < bandEnd; ++row) {
                    if (m_rowCounts[row] > m_slotLimit) {
                        std::copy_n(m_rowCodes + static_cast<size_t>(row) * kRowSlots, m_slotLimit,
                                    gathered + slots[row]);
                        slots[row] += m_slotLimit;
                    }
                }
            }
            if (bandStart == 0 && bandEnd == m_rows) {
                for (int32_t i = 0; i < m_recorded; ++i)
                    gathered[slots[crossings[i].row]++] = crossings[i].code;
            } else {
                for (int32_t i = 0; i < m_recorded; ++i) {
                    const EdgeCrossing& c = crossings[i];
                    if (c.row >= bandStart && c.row < bandEnd)
                        gathered[slots[c.row]++] = c.code;
                }
            }
            for (int32_t row = bandStart; row < bandEnd; ++row) {
                const int32_t count = m_rowCounts[row];
                if (count == 0)
                    continue;
                int32_t* first = count > m_slotLimit ? gathered + (slots[row] - count)
                                                     : m_rowCodes + static_cast<size_t>(row) * kRowSlots;
                EmitRowCodes(writer, spans, row, first, first + count);
            }
            bandStart = bandEnd;
        }
    }

    // The spans of one row's codes [first, last) appended through writer, or
    // straight into spans when they may not fit its block. Throws
    // std::bad_alloc.
    static void EmitRowCodes(CSpanBlockWriter& writer, std::vector<Span>& spans, int32_t row, int32_t* first,
                             int32_t* last)
    {
        // The walk writes one slot past the spans it keeps.
        const size_t room = static_cast<size_t>(last - first) / 2 + 1;
        if (room <= CSpanBlockWriter::kBlockSpans) {
            writer.Keep(EmitRow(row, first, last, writer.Room(room)));
            return;
        }
        writer.Flush();
        const size_t at = spans.size();
        spans.resize(at + room);
        spans.resize(static_cast<size_t>(EmitRow(row, first, last, spans.data() + at) - spans.data()));
    }

    // Points FlattenCurve computes ahead of their edges.
    static constexpr int32_t kFlattenBatch = 32;

    // The curve's point at extended parameter u.
    POINT ExtendedPoint(const CubicCoefficients& k, long double u) const
    {
        return POINT{TruncateExtended(((k.a[0] * u + k.b[0]) * u + k.c[0]) * u + k.d[0], m_fisttp),
                     TruncateExtended(((k.a[1] * u + k.b[1]) * u + k.c[1]) * u + k.d[1], m_fisttp)};
    }

    // The points of a batch at the stored (double) parameters by SSE2, each
    // one the double sums cannot vouch for at its extended parameter
    // parameterOf(i).
    template <typename ParameterOf>
    void EvaluateBatchSse2(const CubicCoefficients& curve, const double* stored, int32_t n, POINT* batch,
                           const ParameterOf& parameterOf) const
    {
        uint8_t exact[kFlattenBatch];
        CubicPointsSse2(curve, stored, n, batch, exact);
        for (int32_t i = 0; i < n; ++i) {
            if (!exact[i])
                batch[i] = ExtendedPoint(curve, parameterOf(i));
        }
    }

    // The points of FlattenCurve before its last, the parameter stepped in
    // the FPU's extended precision and rounded to double where it is stored:
    // each parameter is the double of the one before plus dt.
    void FlattenWithExtendedSteps(const CubicCoefficients& curve, double dt)
    {
        POINT batch[kFlattenBatch];
        long double parameters[kFlattenBatch];
        double stored[kFlattenBatch];
        long double t = 0;
        while (t < 1 && !m_failed) {
            int32_t n = 0;
            do {
                if (m_sse2)
                    parameters[n] = t;
                else
                    batch[n] = ExtendedPoint(curve, t);
                // The store rounds t to double; the volatile read takes the
                // rounded value back rather than the register's: one trip
                // through memory on the parameter's chain.
                stored[n] = static_cast<double>(t);
                t = *static_cast<volatile const double*>(&stored[n]) + static_cast<long double>(dt);
                ++n;
            } while (n < kFlattenBatch && t < 1);
            if (m_sse2)
                EvaluateBatchSse2(curve, stored, n, batch, [&](int32_t i) { return parameters[i]; });
            ChordsTo(batch, n);
        }
    }

    // The same points with the parameters stepped in SSE2 double sums, which
    // are the extended ones for steps of at least kMinDoubleParameterStep
    // (see StepCurveParametersSse2): the chain no longer waits on a store and
    // a reload per point. Requires SSE2.
    void FlattenWithDoubleSteps(const CubicCoefficients& curve, double dt)
    {
        POINT batch[kFlattenBatch];
        double stored[kFlattenBatch];
        double next = 0;
        long double first = 0; // the extended parameter of the batch's first point
        bool more = true;
        while (more && !m_failed) {
            const int32_t n = StepCurveParametersSse2(next, dt, kFlattenBatch, stored, &next, &more);
            // Each extended parameter is the sum the chain rounded to the
            // next stored one.
            EvaluateBatchSse2(curve, stored, n, batch, [&](int32_t i) {
                return i == 0 ? first : static_cast<long double>(stored[i - 1]) + dt;
            });
            first = static_cast<long double>(stored[n - 1]) + dt;
            ChordsTo(batch, n);
        }
    }

    // The edge from the current point to (x, y) of an open figure.
    void LineTo(int32_t x, int32_t y)
    {
        const int32_t x0 = m_curX, y0 = m_curY;
        m_curX = x;
        m_curY = y;
        AddCrossings(x0, y0, x, y);
    }

    // The chords from the current point through points[0, n) (n at most
    // kFlattenBatch) of an open figure. Their setups (the slope's division
    // above all) are made for the whole batch first, where they do not wait
    // on each other, then their crossings are stepped. The order of the
    // crossings changes nothing: a row's codes are sorted, and the outline
    // fails whenever its crossings in all exceed the limit.
    void ChordsTo(const POINT* points, int32_t n)
    {
        NarrowSteps steps[kFlattenBatch];
        int32_t count = 0;
        int32_t rows = 0;
        int32_t x0 = m_curX, y0 = m_curY;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x1 = points[i].x, y1 = points[i].y;
            EdgeRows edge;
            if (RowsOfEdge(x0, y0, x1, y1, edge)) {
                if (IsNarrowEdge(edge)) {
                    steps[count] = NarrowStepsOf(edge);
                    rows += edge.lastRow - edge.firstRow + 1;
                    ++count;
                } else {
                    AddCrossings(edge);
                }
            }
            x0 = x1;
            y0 = y1;
        }
        m_curX = x0;
        m_curY = y0;
        if (count == 0 || !Reserve(m_count + rows, m_recorded + rows))
            return;
        m_count += rows;
        for (int32_t i = 0; i < count; ++i)
            StepCrossings<int32_t>(steps[i].x, steps[i].slope, steps[i].firstRow, steps[i].lastRow,
                                   steps[i].direction);
    }

    // The sub-scanline centres inside the box that an edge crosses: rows
    // firstRow..lastRow, the first at centre first, with the edge's upper
    // end (xa, ya) and its extent (dx, dy > 0) downwards.
    struct EdgeRows {
        int32_t xa, ya, dx, dy;
        int32_t first, firstRow, lastRow;
        int32_t direction; // 1 when y grows from the edge's start to its end
    };

    // Fills edge and returns true when the edge from (x0, y0) to (x1, y1)
    // crosses a sub-scanline centre inside the box.
    bool RowsOfEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, EdgeRows& edge) const
    {
        if (y0 == y1 || m_failed)
            return false;
        edge.direction = y1 > y0 ? 1 : 0;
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
            return false;
        // Rows outside the span box belong to the part of the outline that
        // was clipped away.
        if (firstRow < 0) {
            first = 4;
            firstRow = 0;
        }
        lastRow = std::min(lastRow, m_rows - 1);
        if (lastRow < firstRow)
            return false;
        edge.xa = xa;
        edge.ya = ya;
        edge.dx = xb - xa;
        edge.dy = yb - ya;
        edge.first = first;
        edge.firstRow = firstRow;
        edge.lastRow = lastRow;
        return true;
    }

    // The crossings of one edge with the sub-scanline centres inside the box.
    void AddCrossings(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        EdgeRows edge;
        if (RowsOfEdge(x0, y0, x1, y1, edge))
            AddCrossings(edge);
    }

    void AddCrossings(const EdgeRows& edge)
    {
        const int32_t rows = edge.lastRow - edge.firstRow + 1;
        // Room for every crossing of the edge as a record, in case no slot
        // is free.
        if (!Reserve(m_count + rows, m_recorded + rows))
            return;
        m_count += rows;
        if (IsNarrowEdge(edge)) {
            const NarrowSteps steps = NarrowStepsOf(edge);
            StepCrossings<int32_t>(steps.x, steps.slope, steps.firstRow, steps.lastRow, steps.direction);
            return;
        }
        const int64_t slope = EdgeSlope(edge.dx, edge.dy);
        StepCrossings<int64_t>(StartOfSteps<int64_t>(edge, slope), slope, edge.firstRow, edge.lastRow,
                               edge.direction);
    }

    // Whether an edge's crossings can be stepped in 32 bits: x in 1/8 pixel
    // with 16 fraction bits stays within its end points (the slope is
    // truncated toward zero), so ends below 2^17 path units keep it below
    // 2^30, and |dx| < 2^15 keeps the slope and its first step below 2^31.
    // Nearly every edge of text is one; the rest take the 64-bit steps.
    static bool IsNarrowEdge(const EdgeRows& edge)
    {
        constexpr int32_t kNarrowReach = 1 << 17;
        const int32_t xb = edge.xa + edge.dx;
        return edge.dx > -32768 && edge.dx < 32768 && edge.xa > -kNarrowReach && edge.xa < kNarrowReach &&
               xb > -kNarrowReach && xb < kNarrowReach;
    }

    // x at the edge's first crossing, in 1/8 pixel with 16 fraction bits,
    // rounded to the nearest column by the half added here. Fixed is int32_t
    // for narrow edges (see IsNarrowEdge), else int64_t: the same columns
    // either way.
    template <typename Fixed>
    static Fixed StartOfSteps(const EdgeRows& edge, Fixed slope)
    {
        return static_cast<Fixed>(edge.xa) * 8192 + ((slope * (edge.first - edge.ya)) >> 3) + 0x8000;
    }

    // The steps of a narrow edge.
    struct NarrowSteps {
        int32_t x, slope;
        int32_t firstRow, lastRow;
        int32_t direction;
    };

    static NarrowSteps NarrowStepsOf(const EdgeRows& edge)
    {
        // |dx| < 2^15: the 32-bit division (see EdgeSlope).
        const int32_t slope = (edge.dx * 65536) / edge.dy;
        return {StartOfSteps<int32_t>(edge, slope), slope, edge.firstRow, edge.lastRow, edge.direction};
    }

    // The crossings at rows firstRow..lastRow, the first at x (see
    // StartOfSteps), x growing by slope from row to row.
    template <typename Fixed>
    void StepCrossings(Fixed x, Fixed slope, int32_t firstRow, int32_t lastRow, int32_t direction)
    {
        const Fixed width = m_width;
        int32_t* const counts = m_rowCounts;
        int32_t* const rowCodes = m_rowCodes;
        const int32_t slotLimit = m_slotLimit;
        EdgeCrossing* recorded = m_scratch.crossings + m_recorded;
        for (int32_t k = firstRow;; ++k) {
            // A crossing left or right of a clipped span box moves onto its
            // edge: the winding, and so every span inside the box, stays.
            const int32_t column = static_cast<int32_t>(std::clamp<Fixed>(x >> 16, 0, width));
            const int32_t code = 2 * column + direction;
            const int32_t taken = counts[k]++;
            if (taken < slotLimit) {
                rowCodes[static_cast<size_t>(k) * kRowSlots + taken] = code;
            } else {
                recorded->row = k;
                recorded->code = code;
                ++recorded;
            }
            // No step past the last row: it could leave the 32-bit range.
            if (k == lastRow)
                break;
            x += slope;
        }
        m_recorded = static_cast<int32_t>(recorded - m_scratch.crossings);
    }

    // The spans of one sub-scanline from its crossings' codes (first <
    // last), written from out on, which has room for (last - first) / 2 + 1
    // spans: every code writes the slot at the cursor, and the cursor moves
    // on past the spans kept. Returns the end of the kept spans.
    static Span* EmitRow(int32_t row, int32_t* first, int32_t* last, Span* out)
    {
        // Columns lie inside the span box (0 up to its width, below the key
        // bias), so a key is the row's key for column 0 with the column's
        // bits set in its low word.
        const uint64_t rowKey = MakeSpanKey(row, 0);
        if (last - first == 2) {
            // A third of all rows of text (one stroke): the span the walk
            // below finds, kept when the two crossings wind opposite ways,
            // without the sort's and the walk's branches on unordered codes.
            const int32_t low = std::min(first[0], first[1]);
            const int32_t high = std::max(first[0], first[1]);
            out->start = rowKey | static_cast<uint32_t>(low >> 1);
            out->end = rowKey | static_cast<uint32_t>(high >> 1);
            return out + (((low ^ high) & 1) != 0 && (high >> 1) > (low >> 1));
        }
        const ptrdiff_t count = last - first;
        if (count == 4)
            SortFourCodes(first);
        else
            SortCodes(first, last);
        if ((count & 1) == 0 && PairsWindOppositeWays(first, count)) {
            // What the walk below finds for such rows.
            for (const int32_t* i = first; i < last; i += 2) {
                const int32_t start = i[0] >> 1, end = i[1] >> 1;
                out->start = rowKey | static_cast<uint32_t>(start);
                out->end = rowKey | static_cast<uint32_t>(end);
                out += end > start;
            }
            return out;
        }
        int32_t winding = 0;
        int32_t start = 0;
        for (const int32_t* i = first; i < last; ++i) {
            const int32_t x = *i >> 1;
            start = winding == 0 ? x : start;
            winding += 2 * (*i & 1) - 1;
            out->start = rowKey | static_cast<uint32_t>(start);
            out->end = rowKey | static_cast<uint32_t>(x);
            out += winding == 0 && x > start;
        }
        return out;
    }

    // Holds the outline to kMaxEdgeRecords crossings in all (total) and
    // makes room for records crossing records. Counts stay far inside 32
    // bits: at most kMaxEdgeRecords so far plus one batch of rows of a span
    // box at most 2^19 sub-scanlines tall.
    bool Reserve(int32_t total, int32_t records)
    {
        if (total > CGlyphRasterizer::kMaxEdgeRecords) {
            m_failed = true;
            return false;
        }
        if (records <= m_scratch.capacity)
            return true;
        int64_t capacity = std::max(m_scratch.capacity, kInitialEdgeCapacity);
        while (capacity < records)
            capacity *= 2;
        capacity = std::min(capacity, CGlyphRasterizer::kMaxEdgeRecords);
        // The crossings so far are the only ones that need to move.
        void* grown = std::realloc(m_scratch.crossings, static_cast<size_t>(capacity) * sizeof(EdgeCrossing));
        if (!grown) {
            m_failed = true;
            return false;
        }
        m_scratch.crossings = static_cast<EdgeCrossing*>(grown);
        m_scratch.capacity = static_cast<int32_t>(capacity);
        return true;
    }

    ScanScratch& m_scratch;
    int32_t m_count = 0;    // crossings of the outline
    int32_t m_recorded = 0; // of them in the records
    int32_t* m_rowCounts = nullptr;
    int32_t* m_rowCodes = nullptr; // rows' slots, when m_slotLimit is kRowSlots
    int32_t m_slotLimit = 0;       // slots per row: kRowSlots or 0
    int32_t m_rows = 0;
    int32_t m_width = 0;
    bool m_fisttp = false;
    bool m_sse2 = false; // flattened points by CubicPointsSse2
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
    m_sharedFill.reset();
    m_sharedWidened.reset();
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
    std::unique_ptr<ScanScratch> scratch = ScanScratchPool().Take();
    if (scratch) {
        CEdgeBuilder edges(*scratch);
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
    ScanScratchPool().Give(std::move(scratch));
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
