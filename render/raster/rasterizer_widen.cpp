// The border shape: the fill spans grown by an ellipse. Each output row is the
// union of the fill rows within the vertical radius, each grown by the
// ellipse's half-width at its distance, built by linear merges of short
// per-row lists that stay in cache, instead of whole-shape merges per offset.
#include "render/raster/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>

namespace sl {

namespace {

// One span of a row by its biased x (the key's low half).
struct RowSpan {
    uint32_t start;
    uint32_t end;
};

// Appends [start, end) to the merged row, absorbing it into the last span when
// it starts at or before that span's end (touching spans become one).
inline void EmitRowSpan(RowSpan* out, size_t& n, uint32_t start, uint32_t end)
{
    if (n != 0 && start <= out[n - 1].end) {
        if (end > out[n - 1].end)
            out[n - 1].end = end;
    } else {
        out[n++] = {start, end};
    }
}

// First span of [p, end) whose end, plus grow, lies beyond limit; ends rise
// along a row, so an exponential then binary search finds it.
inline const RowSpan* SkipCovered(const RowSpan* p, const RowSpan* end, uint32_t grow, uint32_t limit)
{
    if (p == end || p->end + grow > limit)
        return p;
    size_t step = 1;
    const RowSpan* low = p; // covered
    while (static_cast<size_t>(end - low) > step && low[step].end + grow <= limit) {
        low += step;
        step *= 2;
    }
    const RowSpan* high = static_cast<size_t>(end - low) > step ? low + step : end; // first not known covered
    return std::partition_point(low + 1, high, [&](const RowSpan& s) { return s.end + grow <= limit; });
}

// out = a U (b grown by grow at both ends); out holds na + nb spans. Growing
// every span of a sorted row by the same amount keeps it sorted by start, and
// after each emitted span the spans of either list that it already covers are
// skipped in one search (a wide border swallows most of a row's spans).
size_t MergeGrownRow(const RowSpan* a, size_t na, const RowSpan* b, size_t nb, uint32_t grow, RowSpan* out)
{
    const RowSpan* const aEnd = a + na;
    const RowSpan* const bEnd = b + nb;
    size_t n = 0;
    while (a != aEnd && b != bEnd) {
        const uint32_t bStart = b->start - grow;
        if (a->start <= bStart) {
            EmitRowSpan(out, n, a->start, a->end);
            ++a;
        } else {
            EmitRowSpan(out, n, bStart, b->end + grow);
            ++b;
        }
        const uint32_t covered = out[n - 1].end;
        a = SkipCovered(a, aEnd, 0, covered);
        b = SkipCovered(b, bEnd, grow, covered);
    }
    for (; a != aEnd; ++a)
        EmitRowSpan(out, n, a->start, a->end);
    while (b != bEnd) {
        EmitRowSpan(out, n, b->start - grow, b->end + grow);
        b = SkipCovered(b + 1, bEnd, grow, out[n - 1].end);
    }
    return n;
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
    if (m_fillSpans.empty() || (rx == 0 && ry == 0))
        return true;
    try {
        // Half-width of the ellipse at each row offset -ry .. ry. The single
        // precision root and the rounding decide which border cells exist, so
        // they stay exactly as they are.
        std::vector<uint32_t> halfWidth(static_cast<size_t>(2 * ry + 1));
        if (ry > 0) {
            for (int32_t i = -ry; i <= ry; ++i) {
                float s = std::sqrt(static_cast<float>(ry * ry - i * i));
                halfWidth[static_cast<size_t>(i + ry)] = static_cast<uint32_t>(static_cast<int32_t>(s * rx / ry + 0.5));
            }
        } else {
            halfWidth[0] = static_cast<uint32_t>(rx);
        }

        // The fill spans by row: their x halves and where each row begins.
        // Fill rows are biased (the key's high half), so they compare unsigned.
        const uint32_t firstRow = static_cast<uint32_t>(m_fillSpans.front().start >> 32);
        const uint32_t lastRow = static_cast<uint32_t>(m_fillSpans.back().start >> 32);
        const size_t rowCount = static_cast<size_t>(lastRow - firstRow) + 1;
        std::vector<RowSpan> fill(m_fillSpans.size());
        std::vector<size_t> rowBegin(rowCount + 1, 0);
        size_t widest = 0;
        {
            size_t k = 0;
            for (size_t row = 0; row < rowCount; ++row) {
                rowBegin[row] = k;
                const uint64_t rowKey = static_cast<uint64_t>(firstRow + row);
                while (k < m_fillSpans.size() && (m_fillSpans[k].start >> 32) == rowKey) {
                    fill[k] = {static_cast<uint32_t>(m_fillSpans[k].start), static_cast<uint32_t>(m_fillSpans[k].end)};
                    ++k;
                }
                widest = std::max(widest, k - rowBegin[row]);
            }
            rowBegin[rowCount] = k;
        }

        // Two row buffers; each merge writes at most the sum of its inputs.
        std::vector<RowSpan> current(widest * 2 + 16), next(widest * 2 + 16);
        m_widenedSpans.reserve(m_fillSpans.size() + m_fillSpans.size() / 2);
        // Nearest rows first: they carry the widest growth and neighbouring
        // rows look alike, so later, narrower rows are mostly covered already
        // and skipped.
        const int64_t rowLimit = static_cast<int64_t>(rowCount) - 1;
        for (int64_t out = -ry; out <= rowLimit + ry; ++out) {
            // Source rows out - i for i in -ry .. ry that hold fill; only the
            // distances that reach them are visited, so rows far above or below
            // a short shape cost its height, not the radius.
            const int64_t iLow = std::max<int64_t>(-ry, out - rowLimit);
            const int64_t iHigh = std::min<int64_t>(ry, out);
            const int64_t dLow = iLow > 0 ? iLow : (iHigh < 0 ? -iHigh : 0);
            const int64_t dHigh = std::max(-iLow, iHigh);
            size_t n = 0;
            for (int64_t visit = dLow == 0 ? 0 : 2 * dLow - 1; visit <= 2 * dHigh; ++visit) {
                // Offsets 0, -1, 1, -2, 2, ...
                const int64_t d = (visit + 1) / 2;
                const int64_t i = (visit & 1) ? -d : d;
                if (i < iLow || i > iHigh)
                    continue;
                const size_t source = static_cast<size_t>(out - i);
                const size_t count = rowBegin[source + 1] - rowBegin[source];
                if (count == 0)
                    continue;
                if (next.size() < n + count)
                    next.resize((n + count) * 2);
                n = MergeGrownRow(current.data(), n, fill.data() + rowBegin[source], count,
                                  halfWidth[static_cast<size_t>(i + ry)], next.data());
                current.swap(next);
            }
            if (n == 0)
                continue;
            const uint64_t rowKey = static_cast<uint64_t>(static_cast<int64_t>(firstRow) + out) << 32;
            for (size_t k = 0; k < n; ++k)
                m_widenedSpans.push_back({rowKey + current[k].start, rowKey + current[k].end});
        }
    } catch (const std::exception&) {
        m_widenedSpans.clear();
        m_widenedSpans.shrink_to_fit();
        return false;
    }
    return true;
}

} // namespace sl
