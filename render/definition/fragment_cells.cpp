// Coverage cells of CFragmentRasterizer: spans summed into per-pixel
// coverage (fill, widened, border ring) and the 1-2-1 smoothing passes.
#include "render/definition/fragment_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace sl {

namespace {

// Nothing in these functions writes byte 3 of a cell after the zero fill. A plane is walked by
// starting at its byte and stepping 4.
constexpr int32_t kCellBytes = 4;

// One 1-2-1 pass over count values read every step bytes from src and
// written every step bytes to dst; the ends weigh themselves 2 and their one
// inner neighbour 1.
void FilterLine(const uint8_t* src, uint8_t* dst, int32_t count, ptrdiff_t srcStep, ptrdiff_t dstStep)
{
    // A lone value has no neighbour to read, so it is only halved: 64 becomes 32.
    if (count == 1) {
        dst[0] = static_cast<uint8_t>((2 * src[0]) / 4);
        return;
    }
    // The missing outer neighbour counts as 0 while the divisor stays 4, so coverage fades at the
    // ends: 64 beside 64 gives (128 + 64) / 4 = 48.
    dst[0] = static_cast<uint8_t>((2 * src[0] + src[srcStep]) / 4);
    // src and dst must not overlap: s[-srcStep] has to be the unfiltered value, not the one just
    // written.
    for (int32_t i = 1; i + 1 < count; ++i) {
        const uint8_t* s = src + i * srcStep;
        dst[i * dstStep] = static_cast<uint8_t>((s[-srcStep] + 2 * s[0] + s[srcStep]) / 4);
    }
    const uint8_t* s = src + (count - 1) * srcStep;
    dst[(count - 1) * dstStep] = static_cast<uint8_t>((s[-srcStep] + 2 * s[0]) / 4);
}

} // namespace

// Adds each span's sub-columns to the pixels it crosses in byte byteIndex of
// the cells; offsets move span coordinates into cell sub-units. Spans are cut
// to the cells, so no span can reach outside them.
void CFragmentRasterizer::AccumulateSpans(const CAlignedSpanArray& spans, int32_t offsetX, int32_t offsetY,
                                          int32_t byteIndex)
{
    const int64_t columns = int64_t(m_cellWidth) * 8;
    for (uint32_t i = 0; i < spans.Size(); ++i) {
        const Span& span = spans[i];
        // Eight sub-rows fall into one pixel row and each adds at most 8 per pixel, which is how
        // full coverage reaches 64. The shift rounds down, so sub-row -1 gives row -1 and is
        // skipped instead of landing in row 0.
        const int64_t row = (int64_t(SpanKeyRow(span.start)) + offsetY) >> 3;
        if (row < 0 || row >= m_cellHeight)
            continue;
        const int64_t from = std::clamp<int64_t>(int64_t(SpanKeyX(span.start)) + offsetX, 0, columns);
        const int64_t to = std::clamp<int64_t>(int64_t(SpanKeyX(span.end)) + offsetX, 0, columns);
        if (from >= to)
            continue;
        uint8_t* line = m_cells.data() + static_cast<size_t>(row) * size_t(m_cellWidth) * kCellBytes + byteIndex;
        const int64_t firstPixel = from >> 3;
        // to is exclusive. A span 8..16 covers pixel 1 alone; without the -1 it would also touch
        // pixel 2, which may lie past the row.
        const int64_t lastPixel = (to - 1) >> 3;
        if (firstPixel == lastPixel) {
            line[firstPixel * kCellBytes] = static_cast<uint8_t>(line[firstPixel * kCellBytes] + (to - from));
            continue;
        }
        // A span 5..18 adds 8 - 5 = 3 to pixel 0, 8 to pixel 1 and 18 - 16 = 2 to pixel 2, 13
        // sub-columns in all.
        line[firstPixel * kCellBytes] = static_cast<uint8_t>(line[firstPixel * kCellBytes] + (8 - (from & 7)));
        for (int64_t p = firstPixel + 1; p < lastPixel; ++p)
            line[p * kCellBytes] = static_cast<uint8_t>(line[p * kCellBytes] + 8);
        line[lastPixel * kCellBytes] = static_cast<uint8_t>(line[lastPixel * kCellBytes] + (to - lastPixel * 8));
    }
}

bool CFragmentRasterizer::BuildCells(int32_t x, int32_t y)
{
    m_cells = {};
    m_cellWidth = m_cellHeight = 0;
    m_blendOriginX = m_blendOriginY = 0;
    if (m_width <= 0 || m_height <= 0)
        return true;
    // Only the position inside the pixel matters here, in eighths: x = 100 gives 12 & 7 = 4, half
    // a pixel. The mask keeps it in 0..7 for negative x too.
    const int32_t subX = (x >> 3) & 7;
    const int32_t subY = (y >> 3) & 7;
    const bool widened = !m_widenedSpans.IsEmpty();
    // The radius is rounded up to whole pixels, plus four pixels on each side: radius 10 gives 16
    // + 32 = 48 sub-units. Without widened spans there is no margin.
    const int32_t margin = widened ? ((m_widenRadius + 7) & ~7) + 32 : 0;
    const int64_t areaWidth = int64_t(m_width) + subX + 2 * margin;
    const int64_t areaHeight = int64_t(m_height) + subY + 2 * margin;
    const int64_t cellWidth = ((areaWidth + 7) >> 3) + 1;
    const int64_t cellHeight = ((areaHeight + 7) >> 3) + 1;
    // Tested in 64 bits, before the sizes are narrowed to 32.
    if (cellWidth * cellHeight * kCellBytes > kMaxCellBytes)
        return false;
    try {
        m_cells.assign(static_cast<size_t>(cellWidth * cellHeight * kCellBytes), 0);
    } catch (const std::bad_alloc&) {
        m_cells = {};
        return false;
    }
    m_cellWidth = static_cast<int32_t>(cellWidth);
    m_cellHeight = static_cast<int32_t>(cellHeight);
    // These subtract exactly what AccumulateSpans adds below. If only one side changes, the
    // picture shifts against its cells.
    m_blendOriginX = m_spanOriginX - subX - margin;
    m_blendOriginY = m_spanOriginY - subY - margin;
    AccumulateSpans(m_fillSpans, subX + margin, subY + margin, 0);
    if (widened) {
        AccumulateSpans(m_widenedSpans, subX + margin, subY + margin, 1);
        // Fill 24 under widened 64 leaves a ring of min(64, 40) = 40. The inner min keeps the
        // subtraction from going below 0 and wrapping. The ring is taken before any smoothing, so
        // blurring plane 0 or 1 later does not change it.
        for (size_t i = 0; i < m_cells.size(); i += kCellBytes)
            m_cells[i + 2] = std::min<uint8_t>(m_cells[i + 1], static_cast<uint8_t>(64 - std::min<uint8_t>(m_cells[i], 64)));
    }
    return true;
}

void CFragmentRasterizer::SmoothPlane(float strength, int32_t plane)
{
    // Written as a negated comparison so that NaN returns here as well.
    if (!(strength > kSmoothThreshold) || plane < 0 || plane > 2 || m_cells.empty())
        return;
    // The cap is tested before the cast, since converting a float too large for int32_t is
    // undefined. Strength 2.3 gives 3 passes.
    const int32_t passes = strength >= float(kMaxSmoothPasses) ? kMaxSmoothPasses
                                                                : static_cast<int32_t>(std::ceil(strength));
    std::vector<uint8_t> temp;
    try {
        temp.resize(size_t(m_cellWidth) * size_t(m_cellHeight));
    } catch (const std::bad_alloc&) {
        return;
    }
    uint8_t* const cells = m_cells.data() + plane;
    const ptrdiff_t rowBytes = ptrdiff_t(m_cellWidth) * kCellBytes;
    // FilterLine cannot work in place, so rows go into temp, packed to one byte per pixel, and
    // columns go from there back into the cells. Each pass therefore starts from the finished
    // result of the one before.
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t row = 0; row < m_cellHeight; ++row)
            FilterLine(cells + row * rowBytes, temp.data() + ptrdiff_t(row) * m_cellWidth, m_cellWidth, kCellBytes, 1);
        for (int32_t column = 0; column < m_cellWidth; ++column)
            FilterLine(temp.data() + column, cells + ptrdiff_t(column) * kCellBytes, m_cellHeight, m_cellWidth, rowBytes);
    }
}

} // namespace sl
