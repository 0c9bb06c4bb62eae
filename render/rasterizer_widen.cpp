// The border shape: the fill spans grown by an ellipse, built as a union of
// shifted and stretched copies of the fill spans by linear merges.
#include "render/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>

namespace sl {

void CGlyphRasterizer::MergeOffsetSpans(std::vector<Span>& destination, std::vector<Span>& scratch, int32_t dx,
                                        int32_t dy) const
{
    // Moving every key by whole rows and every x by the same amount keeps the
    // moved fill spans sorted by start, so one pass merges the two lists.
    const uint64_t rowShift = static_cast<uint64_t>(static_cast<int64_t>(dy)) << 32;
    const uint64_t grow = static_cast<uint64_t>(static_cast<int64_t>(dx));
    scratch.clear();
    scratch.reserve(destination.size() + m_fillSpans.size());
    size_t a = 0, b = 0;
    const size_t na = destination.size(), nb = m_fillSpans.size();
    while (a < na || b < nb) {
        Span next;
        if (b == nb || (a < na && destination[a].start <= m_fillSpans[b].start + rowShift - grow)) {
            next = destination[a++];
        } else {
            next.start = m_fillSpans[b].start + rowShift - grow;
            next.end = m_fillSpans[b].end + rowShift + grow;
            ++b;
        }
        // Overlapping and touching spans of one row become one; rows never
        // join because the row sits in the key's high half.
        if (!scratch.empty() && next.start <= scratch.back().end)
            scratch.back().end = std::max(scratch.back().end, next.end);
        else
            scratch.push_back(next);
    }
    destination.swap(scratch);
}

bool CGlyphRasterizer::WidenSpans(int32_t rx, int32_t ry)
{
    constexpr int32_t kMaxRadius = kMaxBorderRadiusPixels * 8;
    rx = std::clamp(rx, 0, kMaxRadius);
    ry = std::clamp(ry, 0, kMaxRadius);
    m_borderExtent = std::max(rx, ry);
    m_widenedSpans.clear();
    if (m_fillSpans.empty() || (rx == 0 && ry == 0))
        return true;
    try {
        std::vector<Span> scratch;
        if (ry > 0) {
            for (int32_t i = -ry; i <= ry; ++i) {
                float s = std::sqrt(static_cast<float>(ry * ry - i * i));
                int32_t w = static_cast<int32_t>(s * rx / ry + 0.5);
                MergeOffsetSpans(m_widenedSpans, scratch, w, i);
            }
        } else {
            MergeOffsetSpans(m_widenedSpans, scratch, rx, 0);
        }
    } catch (const std::exception&) {
        m_widenedSpans.clear();
        m_widenedSpans.shrink_to_fit();
        return false;
    }
    return true;
}

} // namespace sl
