// The border shape: the fill spans grown by an ellipse. Each output row is the
// union of the fill rows within the vertical radius, each grown by the
// ellipse's half-width at its distance. The fill is first grouped into
// vertical chains (span_chains.h): the spans of one chain that an output row
// reaches give one interval, so a row costs one short min/max pass per chain
// it reaches (on SSE2 all of a chain's rows are grown at once, before the
// rows are built, and a row only reads them) and a sort of those intervals,
// not a merge per reached row.
#include "render/raster/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>

#include "render/raster/kept_span_arrays.h"
#include "render/raster/scratch_pool.h"
#include "render/raster/span_chains.h"

namespace sl {

namespace {

// Half-width of the ellipse at each row offset -ry .. ry (index offset + ry),
// into halfWidth (exactly 2 * ry + 1 entries; throws std::bad_alloc).
// The single precision root and the rounding decide which border cells exist,
// so they stay exactly as they are. The list is symmetric, so the chain pass
// may index it by fill row minus output row, in the order it reads the rows.
void EllipseHalfWidths(int32_t rx, int32_t ry, std::vector<uint32_t>& halfWidth)
{
    halfWidth.resize(static_cast<size_t>(2 * ry + 1));
    if (ry > 0) {
        for (int32_t i = -ry; i <= ry; ++i) {
            float s = std::sqrt(static_cast<float>(ry * ry - i * i));
            halfWidth[static_cast<size_t>(i + ry)] = static_cast<uint32_t>(static_cast<int32_t>(s * rx / ry + 0.5));
        }
    } else {
        halfWidth[0] = static_cast<uint32_t>(rx);
    }
}

// The widened spans, written through a cursor into the scratch array (its
// contents before are never read): room for a whole row is made before the
// row, so writing a span is a plain store.
class CSpanWriter {
public:
    explicit CSpanWriter(std::vector<Span>& scratch) : m_spans(scratch) {}
    // Room for n more spans (throws std::bad_alloc).
    Span* Room(size_t n)
    {
        if (m_spans.size() - m_used < n)
            m_spans.resize(std::max(2 * m_spans.size(), m_used + n));
        return m_spans.data() + m_used;
    }
    void Wrote(const Span* end) { m_used = static_cast<size_t>(end - m_spans.data()); }
    // Copies the spans written into out (empty), whose memory comes from
    // the kept arrays when it is short. Throws std::bad_alloc.
    void CopyTo(std::vector<Span>& out) const
    {
        ReserveSpanArray(out, m_used);
        out.assign(m_spans.data(), m_spans.data() + m_used);
    }

private:
    std::vector<Span>& m_spans;
    size_t m_used = 0;
};

// A row's intervals: chain intervals as GrowChainRow gives them, and the
// table's words (start << 16 | end; see SpanChains::grown), which order as
// their starts do, so they sort whole.
uint32_t OrderOf(const ChainInterval& c) { return c.start; }
uint32_t StartOf(const ChainInterval& c) { return c.start; }
uint32_t EndOf(const ChainInterval& c) { return c.end; }

// A chain's place in the grown table while output rows reach it: the word
// read for the row being built, the entry of the next row and the chain's
// last entry.
struct TableCursor {
    uint32_t word;
    uint32_t at;
    uint32_t last;
};
uint32_t OrderOf(const TableCursor& c) { return c.word; }
uint32_t StartOf(const TableCursor& c) { return c.word >> 16; }
uint32_t EndOf(const TableCursor& c) { return c.word & 0xFFFF; }

template <typename Interval>
bool StartsBefore(const Interval& a, const Interval& b)
{
    return OrderOf(a) < OrderOf(b);
}

// Puts item into the sorted row[0 .. n) and counts it in n, spending one of
// movesLeft per entry moved. They come in the order of the row before, so
// most are in place already; when the moves run out the item still joins the
// row, unsorted, and false tells the caller to sort the rest at once, so a
// badly shuffled row (a hostile shape) costs no quadratic time.
template <typename Interval>
bool InsertByStart(Interval* row, size_t& n, Interval item, size_t& movesLeft)
{
    const uint32_t order = OrderOf(item);
    size_t j = n;
    for (; j > 0 && OrderOf(row[j - 1]) > order; --j) {
        if (movesLeft == 0)
            break;
        --movesLeft;
        row[j] = row[j - 1];
    }
    row[j] = item;
    ++n;
    return j == 0 || OrderOf(row[j - 1]) <= order;
}

size_t MoveBudget(size_t count) { return 8 * count + 64; }

// Writes the union of row[0 .. count) (count > 0, sorted by start) as spans
// of row key rowKey: intervals that overlap or touch become one span. The
// interval x values are offsets from rowKey's low half.
template <typename Interval>
Span* JoinSorted(const Interval* row, size_t count, uint64_t rowKey, Span* out)
{
    uint32_t spanStart = StartOf(row[0]), spanEnd = EndOf(row[0]);
    for (size_t k = 1; k < count; ++k) {
        const uint32_t start = StartOf(row[k]), end = EndOf(row[k]);
        if (start <= spanEnd) {
            spanEnd = std::max(spanEnd, end);
            continue;
        }
        *out++ = {rowKey + spanStart, rowKey + spanEnd};
        spanStart = start;
        spanEnd = end;
    }
    *out++ = {rowKey + spanStart, rowKey + spanEnd};
    return out;
}

// Output row out's key (its low half 0): rows count from the first fill row.
uint64_t OutputRowKey(uint64_t firstRowKey, int32_t out)
{
    return firstRowKey + (static_cast<uint64_t>(static_cast<int64_t>(out)) << 32);
}

// The rows grown chain by chain and row by row (GrowChainRow).
void WidenByChainRows(const SpanChains& chains, int32_t reach, const std::vector<uint32_t>& halfWidth,
                      uint64_t firstRowKey, std::vector<ChainInterval>& rowScratch, CSpanWriter& writer)
{
    // The chains the current output row reaches, kept in the order of their
    // intervals in the row before: neighbouring rows look alike, so the sort
    // has little to do.
    ChainInterval* const row = ScratchRoom(rowScratch, chains.chains.size());
    size_t live = 0, nextChain = 0;
    const int32_t lastRow = static_cast<int32_t>(chains.rowCount) - 1;
    for (int32_t out = -reach; out <= lastRow + reach; ++out) {
        while (nextChain < chains.chains.size() &&
               static_cast<int32_t>(chains.chains[nextChain].firstRow) <= out + reach)
            row[live++] = {0, 0, static_cast<uint32_t>(nextChain++)};
        live = GrowChainRow(chains, row, live, out, reach, halfWidth.data());
        if (live == 0)
            continue;
        size_t sorted = 1, movesLeft = MoveBudget(live);
        bool inOrder = true;
        while (inOrder && sorted < live)
            inOrder = InsertByStart(row, sorted, row[sorted], movesLeft);
        if (!inOrder)
            std::sort(row, row + live, StartsBefore<ChainInterval>);
        writer.Wrote(JoinSorted(row, live, OutputRowKey(firstRowKey, out), writer.Room(live)));
    }
}

// The rows read from the grown table PrepareChainRowPass made: each chain's
// entries are its output rows in order, so a row reads one entry per chain
// it reaches and sorts as it reads.
void WidenFromTable(const SpanChains& chains, int32_t reach, uint64_t firstRowKey,
                    std::vector<TableCursor>& rowScratch, CSpanWriter& writer)
{
    const uint32_t* grown = chains.grown.data();
    TableCursor* const row = ScratchRoom(rowScratch, chains.chains.size());
    size_t live = 0, nextChain = 0;
    const int32_t lastRow = static_cast<int32_t>(chains.rowCount) - 1;
    for (int32_t out = -reach; out <= lastRow + reach; ++out) {
        // A chain enters when out reaches its first row minus the reach:
        // there its entries begin.
        while (nextChain < chains.chains.size() &&
               static_cast<int32_t>(chains.chains[nextChain].firstRow) <= out + reach) {
            const uint32_t at = static_cast<uint32_t>(chains.grownAt[nextChain]);
            const uint32_t rows = chains.chains[nextChain].rows + 2 * static_cast<uint32_t>(reach);
            row[live++] = {0, at, at + rows - 1};
            ++nextChain;
        }
        size_t kept = 0, movesLeft = MoveBudget(live);
        bool sorted = true;
        for (size_t k = 0; k < live; ++k) {
            TableCursor c = row[k];
            if (c.at > c.last)
                continue; // its last output row is done
            c.word = grown[c.at++];
            if (sorted)
                sorted = InsertByStart(row, kept, c, movesLeft);
            else
                row[kept++] = c;
        }
        live = kept;
        if (live == 0)
            continue;
        if (!sorted)
            std::sort(row, row + live, StartsBefore<TableCursor>);
        const uint64_t rowKey = OutputRowKey(firstRowKey, out) + chains.grownBase;
        writer.Wrote(JoinSorted(row, live, rowKey, writer.Room(live)));
    }
}

// The widening's working memory, kept between items (scratch_pool.h).
struct WidenScratch {
    SpanChains chains;
    std::vector<uint32_t> halfWidth;
    std::vector<ChainInterval> chainRow;
    std::vector<TableCursor> tableRow;
    std::vector<Span> spans; // the widened rows as written

    size_t Bytes() const
    {
        return chains.Bytes() + halfWidth.capacity() * sizeof(uint32_t) + chainRow.capacity() * sizeof(ChainInterval) +
               tableRow.capacity() * sizeof(TableCursor) + spans.capacity() * sizeof(Span);
    }
};

// Enough sets for the drawing thread and the preparation workers; a set
// that grew beyond 2 MiB (a huge shape) is freed.
using CWidenScratchPool = CScratchPool<WidenScratch, 8, size_t(2) << 20>;

CWidenScratchPool& WidenScratchPool()
{
    static CWidenScratchPool pool;
    return pool;
}

} // namespace

bool CGlyphRasterizer::WidenSpans(int32_t rx, int32_t ry)
{
    constexpr int32_t kMaxRadius = kMaxBorderRadiusPixels * 8;
    rx = std::clamp(rx, 0, kMaxRadius);
    ry = std::clamp(ry, 0, kMaxRadius);
    ForgetOverlayKeys();
    m_borderExtent = std::max(rx, ry);
    m_widenedSpans.clear();
    m_sharedWidened.reset();
    // The fill may be shared; the widened spans are always this object's.
    const std::vector<Span>& fill = FillSpans();
    if (fill.empty() || (rx == 0 && ry == 0))
        return true;
    try {
        CWidenScratchPool::CLease scratch(WidenScratchPool());
        SpanChains& chains = scratch->chains;
        EllipseHalfWidths(rx, ry, scratch->halfWidth);
        BuildSpanChains(fill, chains);
        JoinChainsAtForks(chains);
        const uint64_t firstRowKey = fill.front().start & ~uint64_t{UINT32_MAX};
        ScratchRoom(scratch->spans, fill.size() + fill.size() / 2);
        CSpanWriter writer(scratch->spans);
        if (PrepareChainRowPass(chains, scratch->halfWidth))
            WidenFromTable(chains, ry, firstRowKey, scratch->tableRow, writer);
        else
            WidenByChainRows(chains, ry, scratch->halfWidth, firstRowKey, scratch->chainRow, writer);
        writer.CopyTo(m_widenedSpans);
    } catch (const std::exception&) {
        m_widenedSpans.clear();
        m_widenedSpans.shrink_to_fit();
        return false;
    }
    return true;
}

} // namespace sl
