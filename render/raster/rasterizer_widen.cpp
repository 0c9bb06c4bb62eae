// The border shape: the fill spans grown by an ellipse. Each output row is the
// union of the fill rows within the vertical radius, each grown by the
// ellipse's half-width at its distance. The fill is first grouped into
// vertical chains (span_chains.h): the spans of one chain that an output row
// reaches give one interval, so a row costs one short min/max pass per chain
// it reaches (on SSE2 all of a chain's rows are grown at once, before the
// rows are built) and a sort of those intervals, not a merge per reached
// row.
#include "render/raster/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>

#include "render/raster/span_chains.h"

namespace sl {

namespace {

// Half-width of the ellipse at each row offset -ry .. ry (index offset + ry).
// The single precision root and the rounding decide which border cells exist,
// so they stay exactly as they are. The list is symmetric, so the chain pass
// may index it by fill row minus output row, in the order it reads the rows.
std::vector<uint32_t> EllipseHalfWidths(int32_t rx, int32_t ry)
{
    std::vector<uint32_t> halfWidth(static_cast<size_t>(2 * ry + 1));
    if (ry > 0) {
        for (int32_t i = -ry; i <= ry; ++i) {
            float s = std::sqrt(static_cast<float>(ry * ry - i * i));
            halfWidth[static_cast<size_t>(i + ry)] = static_cast<uint32_t>(static_cast<int32_t>(s * rx / ry + 0.5));
        }
    } else {
        halfWidth[0] = static_cast<uint32_t>(rx);
    }
    return halfWidth;
}

// Sorts a row's intervals by start. They come in the order of the row
// before, so most are in place already and an insertion sort is quick; a
// bound on its moves hands a badly shuffled row (a hostile shape) to
// std::sort, so no row costs quadratic time.
void SortByStart(std::vector<ChainInterval>& row)
{
    const size_t moveBudget = 8 * row.size() + 64;
    size_t moves = 0;
    for (size_t k = 1; k < row.size(); ++k) {
        const ChainInterval item = row[k];
        size_t j = k;
        for (; j > 0 && row[j - 1].start > item.start; --j) {
            row[j] = row[j - 1];
            if (++moves > moveBudget) {
                row[j - 1] = item;
                std::sort(row.begin(), row.end(),
                          [](const ChainInterval& a, const ChainInterval& b) { return a.start < b.start; });
                return;
            }
        }
        row[j] = item;
    }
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
        const std::vector<uint32_t> halfWidth = EllipseHalfWidths(rx, ry);
        SpanChains chains;
        BuildSpanChains(m_fillSpans, chains);
        PrepareChainRowPass(chains, halfWidth);
        const uint32_t firstRow = static_cast<uint32_t>(m_fillSpans.front().start >> 32);

        // The chains the current output row reaches, kept in the order of
        // their intervals in the row before: neighbouring rows look alike, so
        // the sort below has little to do.
        std::vector<ChainInterval> row;
        row.reserve(64);
        size_t nextChain = 0;
        m_widenedSpans.reserve(m_fillSpans.size() + m_fillSpans.size() / 2);
        const int32_t lastRow = static_cast<int32_t>(chains.rowCount) - 1;
        for (int32_t out = -ry; out <= lastRow + ry; ++out) {
            while (nextChain < chains.chains.size() &&
                   static_cast<int32_t>(chains.chains[nextChain].firstRow) <= out + ry)
                row.push_back({0, 0, static_cast<uint32_t>(nextChain++)});
            row.resize(GrowChainRow(chains, row.data(), row.size(), out, ry, halfWidth.data()));
            if (row.empty())
                continue;
            SortByStart(row);
            const uint64_t rowKey = static_cast<uint64_t>(static_cast<int64_t>(firstRow) + out) << 32;
            // Intervals that overlap or touch become one span.
            uint32_t spanStart = row[0].start, spanEnd = row[0].end;
            for (size_t k = 1; k < row.size(); ++k) {
                if (row[k].start <= spanEnd) {
                    spanEnd = std::max(spanEnd, row[k].end);
                    continue;
                }
                m_widenedSpans.push_back({rowKey + spanStart, rowKey + spanEnd});
                spanStart = row[k].start;
                spanEnd = row[k].end;
            }
            m_widenedSpans.push_back({rowKey + spanStart, rowKey + spanEnd});
        }
    } catch (const std::exception&) {
        m_widenedSpans.clear();
        m_widenedSpans.shrink_to_fit();
        return false;
    }
    return true;
}

} // namespace sl
