// Span coverage by pixel rows of difference counters (coverage_fill.h).
#include "render/raster/coverage_fill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/aligned_memory.h"
#include "platform/simd_flags.h"

namespace sl {

namespace {

// The counter row: width + 2 counters (a span ending at the right edge
// writes two past the last column), zeroed, freed on every path out.
class CCounterRow {
public:
    explicit CCounterRow(int32_t width) : m_size(static_cast<size_t>(width) + 2)
    {
        m_counters = static_cast<uint16_t*>(AlignedMalloc(m_size * sizeof(uint16_t), 16));
        if (m_counters)
            std::memset(m_counters, 0, m_size * sizeof(uint16_t));
    }
    ~CCounterRow() { AlignedFree(m_counters); }
    CCounterRow(const CCounterRow&) = delete;
    CCounterRow& operator=(const CCounterRow&) = delete;
    uint16_t* Counters() const { return m_counters; }

private:
    size_t m_size;
    uint16_t* m_counters = nullptr;
};

// The pixel row being gathered and the counter columns it touched.
struct GatheredRow {
    int32_t row = -1; // pixel row, -1 before the first span
    int32_t first = 0;
    int32_t last = 0; // exclusive
};

// Pixel rows ahead of the row being added whose bytes FlushRow asks the cache
// for: a turned line's rows begin at another column on every row, so the
// processor's own prefetch does not foresee them, and the overlay block (kept
// from another item) is mostly not in the cache.
constexpr int32_t kPrefetchRowsAhead = 2;

// How gathered rows are added: the kernel, and whether the rows ahead are
// asked for (with SSE2).
struct RowAdder {
    CoverageRowKernel kernel;
    bool prefetch;
};

// Adds a gathered row to the overlay and zeroes its counters. The counters
// past the last column (a span's right edge at the overlay's right edge) take
// no pixel; they are zeroed here.
void FlushRow(const GatheredRow& gathered, uint16_t* counters, const CoverageTarget& target, const RowAdder& adder)
{
    if (gathered.row < 0)
        return;
    const int32_t end = std::min(gathered.last, target.width);
    uint8_t* line = target.pixels + static_cast<size_t>(gathered.row) * target.width * 2 + target.plane;
    if (end > gathered.first) {
        if (adder.prefetch && gathered.row + kPrefetchRowsAhead < target.height)
            PrefetchCoverageRowSse2(line + static_cast<size_t>(kPrefetchRowsAhead) * target.width * 2 +
                                        2 * gathered.first,
                                    end - gathered.first);
        adder.kernel(counters + gathered.first, line + 2 * gathered.first, end - gathered.first);
        // Spans in any order may come back to a row.
        if (target.extents) {
            OverlayRowExtent& extent = target.extents[gathered.row];
            const bool empty = extent.first >= extent.last;
            extent.first = empty ? gathered.first : std::min(extent.first, gathered.first);
            extent.last = empty ? end : std::max(extent.last, end);
        }
    }
    counters[target.width] = 0;
    counters[target.width + 1] = 0;
}

// Adds the span [x1, x2) (1/8 pixel, 0 <= x1 < x2) to a pixel row's
// counters: 8 - f(x) at x1 minus 8 - f(x) at x2, f as in coverage_fill.h, as
// differences, two counters at each end.
inline void AddSpanDifferences(uint16_t* counters, uint32_t x1, uint32_t x2)
{
    const uint32_t p1 = x1 >> 3, p2 = x2 >> 3;
    const uint16_t r1 = static_cast<uint16_t>(x1 & 7), r2 = static_cast<uint16_t>(x2 & 7);
    counters[p1] = static_cast<uint16_t>(counters[p1] + 8 - r1);
    counters[p1 + 1] = static_cast<uint16_t>(counters[p1 + 1] + r1);
    counters[p2] = static_cast<uint16_t>(counters[p2] - (8 - r2));
    counters[p2 + 1] = static_cast<uint16_t>(counters[p2 + 1] - r2);
}

// Gathers the span [x1, x2) of sub-scanline subRow, already cut to the
// overlay: 0 <= x1 < x2 <= 8 * width, 0 <= subRow < 8 * height.
inline void GatherSpan(int32_t x1, int32_t x2, int32_t subRow, uint16_t* counters, GatheredRow& gathered,
                       const CoverageTarget& target, const RowAdder& adder)
{
    const int32_t pixelRow = subRow >> 3;
    const int32_t p1 = x1 >> 3, p2 = x2 >> 3;
    if (pixelRow != gathered.row) {
        FlushRow(gathered, counters, target, adder);
        gathered.row = pixelRow;
        gathered.first = p1;
        gathered.last = 0;
    }
    AddSpanDifferences(counters, static_cast<uint32_t>(x1), static_cast<uint32_t>(x2));
    gathered.first = std::min(gathered.first, p1);
    gathered.last = std::max(gathered.last, p2 + 2);
}

// Offsets below this (1/8 pixel, sub-scanlines), with overlay sides of at
// most kMaxCoverageSide pixels, let a span that needs no cut be recognised in
// 32-bit arithmetic on its keys: a key coordinate plus the offset lies within
// +-3 * 2^30, so it can wrap into [0, 2^30] only from where it truly is.
constexpr int64_t kNarrowReach = int64_t(1) << 30;
static_assert(int64_t(kMaxCoverageSide) * 8 <= kNarrowReach);

// The 32-bit view of span keys for offsets within kNarrowReach. Key
// coordinates are biased by kSpanKeyBias; adding the offset less the bias
// gives the coordinate in the overlay, modulo 2^32.
struct NarrowKeys {
    uint32_t biasX;
    uint32_t biasRow;
    uint32_t limitX;   // 8 * width
    uint32_t limitRow; // 8 * height
};

inline uint32_t KeyLow(uint64_t key) { return static_cast<uint32_t>(key); }
inline uint32_t KeyHigh(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

// Gathers spans from span on while they need no cut and lie in the pixel row
// of the first; returns the first span not taken (span itself when that one
// needs a cut). Spans come sorted by row, so a pixel row's spans are one run:
// the loop keeps only the counters, the keys and the run's ends live.
inline const Span* GatherUncutRun(const Span* span, const Span* end, const NarrowKeys& keys, uint16_t* counters,
                                  GatheredRow& gathered, const CoverageTarget& target, const RowAdder& adder)
{
    uint32_t u1 = KeyLow(span->start) + keys.biasX;
    uint32_t u2 = KeyLow(span->end) + keys.biasX;
    const uint32_t subRow = KeyHigh(span->start) + keys.biasRow;
    if (!(u1 < u2 && u2 <= keys.limitX && subRow < keys.limitRow))
        return span;
    const int32_t pixelRow = static_cast<int32_t>(subRow >> 3);
    if (pixelRow != gathered.row) {
        FlushRow(gathered, counters, target, adder);
        gathered.row = pixelRow;
        gathered.first = static_cast<int32_t>(u1 >> 3);
        gathered.last = 0;
    }
    // A key's row less this is below 8 exactly on this pixel row's
    // sub-scanlines.
    const uint32_t rowKey = (subRow & ~7u) - keys.biasRow;
    uint32_t low = u1, high = u2;
    for (;;) {
        AddSpanDifferences(counters, u1, u2);
        low = std::min(low, u1);
        high = std::max(high, u2);
        if (++span == end)
            break;
        u1 = KeyLow(span->start) + keys.biasX;
        u2 = KeyLow(span->end) + keys.biasX;
        if (KeyHigh(span->start) - rowKey >= 8 || u1 >= u2 || u2 > keys.limitX)
            break;
    }
    gathered.first = std::min(gathered.first, static_cast<int32_t>(low >> 3));
    gathered.last = std::max(gathered.last, static_cast<int32_t>(high >> 3) + 2);
    return span;
}

} // namespace

bool AddSpanCoverage(const std::vector<Span>& spans, int32_t sx, int32_t sy, const CoverageTarget& target)
{
    if (target.width <= 0 || target.height <= 0)
        return true;
    if (target.width > kMaxCoverageSide || target.height > kMaxCoverageSide)
        return false;
    if (target.extents)
        std::fill(target.extents, target.extents + target.height, OverlayRowExtent{0, 0});
    if (spans.empty())
        return true;
    CCounterRow row(target.width);
    uint16_t* counters = row.Counters();
    if (!counters)
        return false;
    const RowAdder adder = {CurrentCoverageRowKernel(target.plane), (g_simdFlags & kSimdSse2) != 0};
    const int64_t limitX = static_cast<int64_t>(target.width) * 8;
    const int64_t limitRow = static_cast<int64_t>(target.height) * 8;
    const bool narrow = std::abs(int64_t(sx)) < kNarrowReach && std::abs(int64_t(sy)) < kNarrowReach;
    const NarrowKeys keys = {static_cast<uint32_t>(sx) - static_cast<uint32_t>(kSpanKeyBias),
                             static_cast<uint32_t>(sy) - static_cast<uint32_t>(kSpanKeyBias),
                             static_cast<uint32_t>(limitX), static_cast<uint32_t>(limitRow)};
    GatheredRow gathered;
    const Span* const end = spans.data() + spans.size();
    for (const Span* next = spans.data(); next != end; ++next) {
        // The common case: the margins hold the spans, nothing to cut.
        if (narrow) {
            const Span* after = GatherUncutRun(next, end, keys, counters, gathered, target, adder);
            if (after != next) {
                next = after - 1;
                continue;
            }
        }
        const Span& span = *next;
        int64_t x1 = static_cast<int64_t>(SpanKeyX(span.start)) + sx;
        int64_t x2 = static_cast<int64_t>(SpanKeyX(span.end)) + sx;
        const int64_t subRow = static_cast<int64_t>(SpanKeyRow(span.start)) + sy;
        x1 = std::max<int64_t>(x1, 0);
        x2 = std::min(x2, limitX);
        if (x2 <= x1 || subRow < 0 || subRow >= limitRow)
            continue;
        GatherSpan(static_cast<int32_t>(x1), static_cast<int32_t>(x2), static_cast<int32_t>(subRow), counters,
                   gathered, target, adder);
    }
    FlushRow(gathered, counters, target, adder);
    return true;
}

void AddCoverageRow(uint16_t* counters, uint8_t* pixels, int32_t count)
{
    uint16_t running = 0;
    for (int32_t i = 0; i < count; ++i) {
        running = static_cast<uint16_t>(running + counters[i]);
        counters[i] = 0;
        pixels[2 * i] = static_cast<uint8_t>(pixels[2 * i] + running);
    }
}

CoverageRowKernel CurrentCoverageRowKernel(int32_t plane)
{
    if (!(g_simdFlags & kSimdSse2))
        return AddCoverageRow;
    return plane == 0 ? AddCoverageRowPlane0Sse2 : AddCoverageRowPlane1Sse2;
}

} // namespace sl
