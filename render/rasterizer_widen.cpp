// The border shape: the fill spans grown by an ellipse, built as a union of
// shifted and stretched copies of the fill spans by linear merges.
#include "render/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>

namespace sl {

namespace {

// Appends next to the merged output, absorbing it into the last span when it
// starts at or before that span's end. Rows never join because the row sits
// in the key's high half.
inline void Emit(Span* out, size_t& n, const Span& next)
{
    if (n != 0 && next.start <= out[n - 1].end) {
        if (next.end > out[n - 1].end)
            out[n - 1].end = next.end;
    } else {
        out[n++] = next;
    }
}

} // namespace

void CGlyphRasterizer::MergeOffsetSpans(std::vector<Span>& destination, std::vector<Span>& scratch, int32_t dx,
                                        int32_t dy) const
{
    // Moving every key by whole rows and every x by the same amount keeps the
    // moved fill spans sorted by start, so one pass merges the two lists.
    const uint64_t rowShift = static_cast<uint64_t>(static_cast<int64_t>(dy)) << 32;
    const uint64_t grow = static_cast<uint64_t>(static_cast<int64_t>(dx));
    const uint64_t startShift = rowShift - grow;
    const uint64_t endShift = rowShift + grow;
    const size_t needed = destination.size() + m_fillSpans.size();
    if (scratch.capacity() < needed)
        scratch.reserve(needed + needed / 2);
    scratch.resize(needed);
    const Span* a = destination.data();
    const Span* const aEnd = a + destination.size();
    const Span* b = m_fillSpans.data();
    const Span* const bEnd = b + m_fillSpans.size();
    Span* out = scratch.data();
    size_t n = 0;
    while (a != aEnd && b != bEnd) {
        const uint64_t bStart = b->start + startShift;
        if (a->start <= bStart) {
            Emit(out, n, *a++);
        } else {
            Emit(out, n, {bStart, b->end + endShift});
            ++b;
        }
    }
    for (; a != aEnd; ++a)
        Emit(out, n, *a);
    for (; b != bEnd; ++b)
        Emit(out, n, {b->start + startShift, b->end + endShift});
    scratch.resize(n);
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
