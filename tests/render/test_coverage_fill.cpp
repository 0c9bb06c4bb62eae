// Span coverage by difference counters against the former span-by-span fill,
// kept here as the reference: tables of span sets (overlapping, touching,
// huge, out of bounds, unsorted, overflowing a byte) at every sub-pixel
// offset and on overlays of many sizes, with junk in both planes and the
// whole buffer compared; the row kernels' SSE2 twins against the plain one
// over every width; and overlays built from real shapes.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/coverage_fill.h"
#include "render/raster/glyph_rasterizer.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_guarded_bytes.h"
#include "tests/support/test_seed.h"

using sl::CGlyphRasterizer;
using sl::CoverageTarget;
using sl::MakeSpanKey;
using sl::Span;
using sltest::CGuardedBytes;
using sltest::CSimdFlagsScope;
using sltest::SimdSettings;

namespace {

// The former fill: every span adds its pixels one by one.
void FormerAddSpans(const std::vector<Span>& spans, int32_t sx, int32_t sy, uint8_t* overlay, int32_t width,
                    int32_t height, int plane)
{
    // Spans count in eighths of a pixel in both directions, so the limits are eight times the
    // sides. The sums are 64-bit because huge test spans and offsets are added before any
    // clipping.
    const int64_t limitX = static_cast<int64_t>(width) * 8;
    const int64_t limitRow = static_cast<int64_t>(height) * 8;
    for (const Span& span : spans) {
        int64_t x1 = static_cast<int64_t>(sl::SpanKeyX(span.start)) + sx;
        int64_t x2 = static_cast<int64_t>(sl::SpanKeyX(span.end)) + sx;
        int64_t row = static_cast<int64_t>(sl::SpanKeyRow(span.start)) + sy;
        // Columns are clipped to the overlay, but a row outside it drops the whole span. Empty and
        // reversed spans fall out through the same x2 <= x1 test.
        x1 = std::max<int64_t>(x1, 0);
        x2 = std::min(x2, limitX);
        if (x2 <= x1 || row < 0 || row >= limitRow)
            continue;
        // Each pixel holds two interleaved bytes, one per plane, hence the factor 2 here and in
        // the indices below. Eight sub-scanlines share one pixel row.
        uint8_t* line = overlay + (row >> 3) * width * 2 + plane;
        int64_t p1 = x1 >> 3;
        // The end is exclusive, so the last pixel touched is the one holding column x2 - 1. With
        // x2 = 16 that is pixel 1, not pixel 2.
        int64_t p2 = (x2 - 1) >> 3;
        if (p1 == p2) {
            line[2 * p1] += static_cast<uint8_t>(x2 - x1);
            continue;
        }
        // Example: x1 = 5 and x2 = 19 give p1 = 0 and p2 = 2. The first pixel gets 8 - 5 = 3, the
        // middle one 8 and the last 19 - 16 = 3, together the 14 columns of the span. A pixel
        // covered on all eight sub-scanlines thus reaches 64.
        line[2 * p1] += static_cast<uint8_t>(8 - (x1 & 7));
        for (int64_t p = p1 + 1; p < p2; ++p)
            line[2 * p] += 8;
        line[2 * p2] += static_cast<uint8_t>(x2 - 8 * p2);
    }
}

// Both keys carry the same row, since a span never leaves its sub-scanline; the reference fill
// reads the row from the start key alone.
Span MakeSpan(int32_t row, int32_t x1, int32_t x2) { return {MakeSpanKey(row, x1), MakeSpanKey(row, x2)}; }

// A span set for an overlay of width x height pixels (1/8-pixel columns
// 0 .. 8 * width, sub-scanlines 0 .. 8 * height).
using SpanSetMaker = std::vector<Span> (*)(int32_t width, int32_t height, std::mt19937& rng);

std::vector<Span> InsidePixels(int32_t width, int32_t height, std::mt19937&)
{
    // Every start and length inside one pixel, on every sub-scanline of the
    // first pixel row.
    std::vector<Span> spans;
    // A step of 9 columns moves the start phase on by one each time: columns 0, 9, 18 have phases
    // 0, 1, 2. The length depends on the row, from 1 to 7 columns, and the end is held at the
    // right edge.
    for (int32_t row = 0; row < std::min(8, 8 * height); ++row)
        for (int32_t x = 0; x < 8 * width; x += 9)
            spans.push_back(MakeSpan(row, x, std::min(x + 1 + row % 7, 8 * width)));
    return spans;
}

// Lays spans of 1 to 20 columns end to end on every sub-scanline. The end of one is the start of
// the next, so a closing and an opening step fall on the same column. The last span of a row may
// run up to 19 columns past the right edge.
std::vector<Span> Touching(int32_t width, int32_t height, std::mt19937& rng)
{
    std::vector<Span> spans;
    for (int32_t row = 0; row < 8 * height; ++row) {
        int32_t x = static_cast<int32_t>(rng() % 5);
        while (x < 8 * width) {
            const int32_t end = x + 1 + static_cast<int32_t>(rng() % 20);
            spans.push_back(MakeSpan(row, x, end));
            x = end;
        }
    }
    return spans;
}

// Puts six spans with random starts on every third sub-scanline, so they may overlap and come in
// no order within the row. A start may equal the right edge, which leaves nothing of that span at
// offset 0.
std::vector<Span> Overlapping(int32_t width, int32_t height, std::mt19937& rng)
{
    std::vector<Span> spans;
    for (int32_t row = 0; row < 8 * height; row += 3)
        for (int k = 0; k < 6; ++k) {
            const int32_t x = static_cast<int32_t>(rng() % (8 * width + 1));
            spans.push_back(MakeSpan(row, x, x + 1 + static_cast<int32_t>(rng() % (8 * width))));
        }
    return spans;
}

std::vector<Span> Huge(int32_t width, int32_t height, std::mt19937&)
{
    // Wider than the overlay on both sides, from far outside.
    std::vector<Span> spans;
    // At 2^28 columns to either side these spans still cover the overlay when the test shifts them
    // by 2^24.
    for (int32_t row = 0; row < 8 * height; ++row)
        spans.push_back(MakeSpan(row, -(1 << 28), (1 << 28)));
    // One more span over row 0, reaching just 5 columns beyond each side. At offset 0 it lifts the
    // first pixel row from 64 to 72.
    spans.push_back(MakeSpan(0, -5, 8 * width + 5));
    return spans;
}

std::vector<Span> OutOfBounds(int32_t width, int32_t height, std::mt19937& rng)
{
    std::vector<Span> spans;
    const int32_t right = 8 * width, bottom = 8 * height;
    // Rows just outside the overlay as well as far away ones. The offsets of the test carry some
    // of them across the border: row -1 enters with sy = 1, and row bottom leaves the outside with
    // sy = -6.
    const int32_t rows[] = {-(1 << 20), -9, -8, -1, 0, bottom - 1, bottom, bottom + 7, bottom + 8, 1 << 20};
    for (int32_t row : rows) {
        spans.push_back(MakeSpan(row, -20, -1));          // left of the overlay
        spans.push_back(MakeSpan(row, -3, 3));            // across the left edge
        spans.push_back(MakeSpan(row, right - 2, right + 9)); // across the right edge
        spans.push_back(MakeSpan(row, right, right + 30));    // right of it
        spans.push_back(MakeSpan(row, 4, 4));             // empty
        spans.push_back(MakeSpan(row, 9, 2));             // reversed
        const int32_t x = static_cast<int32_t>(rng() % (right + 1));
        spans.push_back(MakeSpan(row, x, x + 3));
    }
    return spans;
}

// Shuffles touching and overlapping spans together, so neither rows nor columns arrive in order.
// The result must not depend on the order of the input.
std::vector<Span> Unsorted(int32_t width, int32_t height, std::mt19937& rng)
{
    std::vector<Span> spans = Touching(width, height, rng);
    std::vector<Span> more = Overlapping(width, height, rng);
    spans.insert(spans.end(), more.begin(), more.end());
    std::shuffle(spans.begin(), spans.end(), rng);
    return spans;
}

std::vector<Span> ByteOverflow(int32_t width, int32_t height, std::mt19937& rng)
{
    // Far more than 64 per pixel: the bytes wrap as byte adds do.
    std::vector<Span> spans;
    // On an overlay one pixel high and at least three wide, each pixel between the first and last
    // gets 300 * 8 = 2400 at offset 0. A byte keeps 2400 - 9 * 256 = 96, and the fill under test
    // has to arrive at the same remainder.
    for (int k = 0; k < 300; ++k) {
        const int32_t row = static_cast<int32_t>(rng() % (8 * height));
        spans.push_back(MakeSpan(row, static_cast<int32_t>(rng() % 8), 8 * width - static_cast<int32_t>(rng() % 8)));
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    return spans;
}

std::vector<Span> RandomSorted(int32_t width, int32_t height, std::mt19937& rng)
{
    // Sorted and apart within a row, as the scan converter gives them.
    std::vector<Span> spans;
    // Begins a full pixel above the overlay and ends a full pixel below it, with columns running
    // from up to 16 left of it to beyond its right edge, so clipping is exercised on sorted input
    // too.
    for (int32_t row = -8; row < 8 * height + 8; ++row) {
        int32_t x = -16 + static_cast<int32_t>(rng() % 24);
        while (x < 8 * width + 16) {
            const int32_t end = x + 1 + static_cast<int32_t>(rng() % 40);
            // About a third of the spans are left out, which makes some gaps much wider. Even
            // without that, at least one free column separates neighbours.
            if (rng() % 3 != 0)
                spans.push_back(MakeSpan(row, x, end));
            x = end + 1 + static_cast<int32_t>(rng() % 30);
        }
    }
    return spans;
}

// Pairs a span set with the name shown when a comparison fails.
struct SpanSetCase {
    const char* name;
    SpanSetMaker make;
};

const SpanSetCase kSpanSets[] = {
    {"inside pixels", InsidePixels}, {"touching", Touching},          {"overlapping", Overlapping},
    {"huge", Huge},                  {"out of bounds", OutOfBounds}, {"unsorted", Unsorted},
    {"byte overflow", ByteOverflow}, {"random sorted", RandomSorted},
};

struct OverlaySize {
    int32_t width, height;
};

// Eight two-byte pixels fill one 16-byte SSE2 register, so widths 7, 8, 9 and 15, 16, 17 lie on
// either side of whole registers. The rest give very small overlays and longer rows with a
// remainder.
const OverlaySize kSizes[] = {{1, 1}, {1, 4}, {2, 3}, {7, 2}, {8, 1}, {9, 3}, {15, 2}, {16, 4}, {17, 1}, {33, 5}, {100, 3}};

// Random starting contents make two errors visible that a zeroed buffer would hide: storing
// coverage instead of adding it, and writing back the other plane's bytes changed.
std::vector<uint8_t> Junk(size_t bytes, std::mt19937& rng)
{
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

TEST(CoverageFill, SpanSetsMatchTheFormerFillAtEveryOffset)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    // Every sub-pixel phase with the margins BuildOverlay adds, and offsets
    // that move everything out on either side.
    std::vector<std::pair<int32_t, int32_t>> offsets;
    // All 64 combinations of a horizontal and a vertical phase.
    for (int32_t sy = 0; sy < 8; ++sy)
        for (int32_t sx = 0; sx < 8; ++sx)
            offsets.push_back({sx, sy});
    offsets.insert(offsets.end(), {{27, 19}, {-13, -6}, {-(1 << 24), 0}, {1 << 24, 3}, {5, 1 << 24}});
    for (uint8_t flags : SimdSettings()) {
        // Sets the SIMD flags for one pass over all sets and sizes.
        CSimdFlagsScope scope(flags);
        for (const SpanSetCase& set : kSpanSets) {
            for (const OverlaySize& size : kSizes) {
                // The generator runs on between passes, so each SIMD setting meets new random
                // spans. They are compared with the reference and not with the result of another
                // setting.
                const std::vector<Span> spans = set.make(size.width, size.height, rng);
                const size_t bytes = static_cast<size_t>(size.width) * size.height * 2;
                for (const auto& [sx, sy] : offsets) {
                    for (int plane = 0; plane < 2; ++plane) {
                        const std::vector<uint8_t> junk = Junk(bytes, rng);
                        std::vector<uint8_t> expected = junk;
                        CGuardedBytes actual(bytes);
                        // Has to come before the reference fill, which changes expected in place;
                        // both fills must start from the same junk.
                        std::memcpy(actual.Bytes(), expected.data(), bytes);
                        FormerAddSpans(spans, sx, sy, expected.data(), size.width, size.height, plane);
                        // {-5, 9} is no valid answer for any row, so a row whose extent was never
                        // written fails the range check below.
                        std::vector<sl::OverlayRowExtent> extents(static_cast<size_t>(size.height), {-5, 9});
                        const CoverageTarget target = {actual.Bytes(), size.width, size.height, plane,
                                                       extents.data()};
                        ASSERT_TRUE(sl::AddSpanCoverage(spans, sx, sy, target));
                        ASSERT_EQ(0, std::memcmp(expected.data(), actual.Bytes(), bytes))
                            << set.name << " " << size.width << "x" << size.height << " offset " << sx << ","
                            << sy << " plane " << plane << " simd " << int(flags);
                        // Every changed byte lies inside its row's extent.
                        for (int32_t y = 0; y < size.height; ++y) {
                            const sl::OverlayRowExtent e = extents[y];
                            // Extents are half-open pixel ranges. An empty one must be exactly {0,
                            // 0}, any other must lie within the row.
                            ASSERT_TRUE(e.first == e.last ? e.first == 0 : 0 <= e.first && e.last <= size.width);
                            for (int32_t x = 0; x < size.width; ++x) {
                                const size_t at = (static_cast<size_t>(y) * size.width + x) * 2 + plane;
                                // Only one direction is tested: a changed byte must be inside the
                                // extent, while the extent may also take in bytes that did not
                                // change. A byte that wraps round to its old value counts as
                                // unchanged.
                                if (actual.Bytes()[at] != junk[at]) {
                                    ASSERT_TRUE(e.first <= x && x < e.last)
                                        << set.name << " row " << y << " column " << x << " offset " << sx << ","
                                        << sy;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(CoverageFill, NoSpansNoOverlayOrImpossibleSidesLeaveTheBytes)
{
    std::vector<uint8_t> bytes(8, 0x5A);
    // Filled with a range that looks valid, to show that the call clears old extents even when it
    // has no spans to add.
    std::vector<sl::OverlayRowExtent> extents(2, {1, 2});
    const CoverageTarget target = {bytes.data(), 2, 2, 0, extents.data()};
    EXPECT_TRUE(sl::AddSpanCoverage({}, 0, 0, target));
    // No spans: no row has coverage.
    EXPECT_EQ(0, extents[0].first + extents[0].last + extents[1].first + extents[1].last);
    // A width of 0 is a valid, empty overlay: the call succeeds and adds nothing, although a span
    // is given.
    const CoverageTarget empty = {bytes.data(), 0, 2, 0};
    EXPECT_TRUE(sl::AddSpanCoverage({MakeSpan(0, 0, 16)}, 0, 0, empty));
    // Sides no overlay can have are refused before anything is touched.
    const CoverageTarget tooWide = {bytes.data(), sl::kMaxCoverageSide + 1, 1, 0};
    const CoverageTarget tooHigh = {bytes.data(), 1, sl::kMaxCoverageSide + 1, 1};
    EXPECT_FALSE(sl::AddSpanCoverage({MakeSpan(0, 0, 16)}, 0, 0, tooWide));
    EXPECT_FALSE(sl::AddSpanCoverage({MakeSpan(0, 0, 16)}, 0, 0, tooHigh));
    // One comparison after all the calls covers them together: none of them may have changed a
    // byte.
    EXPECT_EQ(std::vector<uint8_t>(8, 0x5A), bytes);
}

// The row kernels' twins: random counters (sums that wrap included), junk
// pixels in both bytes, the row at the very end of its buffer; the whole
// buffer and the counters (zeroed) compared.
TEST(CoverageFill, RowKernelTwinsMatchThePlainKernelAtEveryWidth)
{
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2";
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    // Indexed by plane: each twin handles one of the two interleaved bytes, whereas the plain
    // kernel serves both through the pointer it is given.
    const sl::CoverageRowKernel twins[] = {sl::AddCoverageRowPlane0Sse2, sl::AddCoverageRowPlane1Sse2};
    for (int plane = 0; plane < 2; ++plane) {
        // Takes in rows shorter than one register, rows of whole registers and all remainders
        // between them.
        for (int32_t count = 1; count <= 80; ++count) {
            for (int round = 0; round < 4; ++round) {
                std::vector<uint16_t> counters(static_cast<size_t>(count));
                for (uint16_t& c : counters) {
                    // A quarter of the counters are zero, a quarter are arbitrary words and half
                    // are small steps from -8 to 8, the most one span edge can contribute.
                    // Negative steps are stored modulo 2^16, so -8 becomes 65528.
                    switch (rng() % 4) {
                    case 0:
                        c = 0;
                        break;
                    case 1:
                        c = static_cast<uint16_t>(rng());
                        break;
                    default:
                        c = static_cast<uint16_t>(static_cast<int>(rng() % 17) - 8);
                    }
                }
                // Zero stretches with nothing running, which the twins skip,
                // and long ones with a sum running (wide spans).
                if (round == 1)
                    std::fill(counters.begin(), counters.begin() + count / 2, uint16_t(0));
                // Roughly one counter in twelve may be non-zero and none is negative. The running
                // sum therefore only grows and is carried over long stretches of zeros. These
                // rounds replace the mixed values from above.
                if (round >= 2)
                    for (uint16_t& c : counters)
                        c = rng() % 12 == 0 ? static_cast<uint16_t>(rng() % 9) : 0;
                const size_t bytes = static_cast<size_t>(count) * 2;
                const std::vector<uint8_t> junk = Junk(bytes, rng);
                std::vector<uint8_t> expected = junk;
                // Both kernels clear the counters they read, so each needs its own copy.
                std::vector<uint16_t> plainCounters = counters;
                sl::AddCoverageRow(plainCounters.data(), expected.data() + plane, count);
                CGuardedBytes actual(bytes), twinCounters(counters.size() * 2);
                std::memcpy(actual.Bytes(), junk.data(), bytes);
                std::memcpy(twinCounters.Bytes(), counters.data(), counters.size() * 2);
                uint16_t* twinCountersWords = reinterpret_cast<uint16_t*>(twinCounters.Bytes());
                // The pointer starts at the plane's byte. For plane 1 the last pixel's byte is
                // then the very last of the buffer, and a full register loaded from there would
                // reach past it.
                twins[plane](twinCountersWords, actual.Bytes() + plane, count);
                ASSERT_EQ(0, std::memcmp(expected.data(), actual.Bytes(), bytes))
                    << "plane " << plane << " count " << count << " round " << round << " seed " << seed;
                for (int32_t i = 0; i < count; ++i) {
                    // The counters must come back as zero, not merely be used up, so that the next
                    // row can start from them.
                    ASSERT_EQ(0, plainCounters[i]);
                    ASSERT_EQ(0, twinCountersWords[i]) << "count " << count << " at " << i;
                }
            }
        }
    }
}

// Whole overlays from the scan converter and the widening at every
// sub-pixel phase: the overlay without blur is the former fill of its spans.
TEST(CoverageFill, BuiltOverlaysMatchTheFormerFillOfTheirSpans)
{
    using sltest::PolyShape;
    using sltest::Rect64;
    // The outlines range from a plain square to a ten-point star and strips only 3 units thick. In
    // the last set a horizontal strip starting at a negative x crosses two vertical ones.
    const std::vector<std::vector<PolyShape>> shapes = {
        {Rect64(0, 0, 64, 64)},
        {Rect64(5, 3, 901, 333), Rect64(200, 100, 700, 250, false)},
        {{{0, 0}, {2000, 700}, {300, 1400}}},
        {{{1000, 0}, {1300, 900}, {2000, 950}, {1400, 1300}, {1600, 2100}, {1000, 1600}, {400, 2100}, {600, 1300},
          {0, 950}, {700, 900}}},
        {Rect64(0, 0, 3, 3000), Rect64(100, 0, 103, 3000), Rect64(-50, 1490, 4000, 1493)},
    };
    const int32_t borders[] = {0, 3, 24};
    for (uint8_t flags : SimdSettings()) {
        CSimdFlagsScope scope(flags);
        for (size_t s = 0; s < shapes.size(); ++s) {
            for (int32_t border : borders) {
                CGlyphRasterizer r;
                sltest::SetPolygons(r, shapes[s]);
                ASSERT_TRUE(r.BuildSpans());
                // The two borders differ whenever they are not zero: 3 goes with 8 and 24 with 29.
                // Mixing up the horizontal and vertical amounts would thus show. Border 0 widens
                // by nothing.
                ASSERT_TRUE(r.WidenSpans(border, border + 5 * (border != 0)));
                // Spans are built and widened once per shape and border, then reused for all 64
                // phases. The low three bits are the horizontal phase and the rest the vertical
                // one: phase 13 is 5 across and 1 down.
                for (int32_t phase = 0; phase < 64; ++phase) {
                    ASSERT_TRUE(r.BuildOverlay(phase & 7, phase >> 3, 0, 0.0));
                    const int32_t w = r.OverlayWidth(), h = r.OverlayHeight();
                    std::vector<uint8_t> expected(static_cast<size_t>(w) * h * 2, 0);
                    // Spans and overlay have separate origins. Their difference moves span
                    // coordinates into the overlay, and it is read after BuildOverlay so that it
                    // belongs to the current phase.
                    const int32_t sx = r.SpanOriginX() - r.OverlayOriginX();
                    const int32_t sy = r.SpanOriginY() - r.OverlayOriginY();
                    // Plane 1 holds the widened shape and plane 0 the fill itself. Both go into
                    // one zeroed buffer, so a single comparison checks both planes and also that
                    // the overlay has nothing left over from the phase before.
                    FormerAddSpans(r.WidenedSpans(), sx, sy, expected.data(), w, h, 1);
                    FormerAddSpans(r.FillSpans(), sx, sy, expected.data(), w, h, 0);
                    ASSERT_EQ(0, std::memcmp(expected.data(), r.OverlayPixels(), expected.size()))
                        << "shape " << s << " border " << border << " phase " << phase << " simd " << int(flags);
                }
            }
        }
    }
}

} // namespace
