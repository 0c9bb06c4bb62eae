// Memory the raster stages keep from one item to the next: span arrays an item
// is done with serve later items' spans (handed out empty, and only when they
// are not much larger than asked), stay within their budget with several
// threads at once, and never change what is built: items built on kept
// arrays full of junk and on the kept working memory of other shapes (chains,
// widening rows, blur scratch, paths) give the spans and overlays that items
// built first gave, on the plain and the SSE2 paths; spans shared between
// items stay as they were while other items take kept memory; a shared blur
// kernel is the kernel its sigma and floating-point settings make; blurs told
// where the coverage is (exactly or more widely) give the bytes of blurs that
// look for it.
#include <windows.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/floating_point_control.h"
#include "render/raster/glyph_rasterizer.h"
#include "render/raster/kept_path_arrays.h"
#include "render/raster/kept_span_arrays.h"
#include "render/raster/overlay_blur.h"
#include "render/raster/overlay_row_extents.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/support/test_seed.h"

using sl::CGlyphRasterizer;
using sl::Span;
using sltest::CSimdFlagsScope;
using sltest::PolyShape;

namespace {

// The budget the kept arrays promise.
constexpr size_t kKeptSpanBudgetBytes = size_t(16) << 20;

// An array of count spans' memory, all of it written with junk.
std::vector<Span> JunkArray(size_t count, std::mt19937& rng)
{
    std::vector<Span> spans(count);
    for (Span& s : spans)
        s = {uint64_t(rng()) << 32 | rng(), uint64_t(rng()) << 32 | rng()};
    return spans;
}

TEST(KeptSpanArrays, KeptArraysServeLaterSpansEmpty)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    struct Case {
        size_t kept;  // spans of the kept array
        size_t asked; // what a later item reserves
        bool taken;   // whether it gets the kept array
    };
    const Case cases[] = {
        {20000, 20000, true},  // the same line one frame on
        {20000, 15000, true},  // a little smaller
        {20000, 20001, false}, // larger than the array
        {100000, 1000, false}, // would waste a large array
        {100000, 30000, true}, // within the waste an array may carry
        {3000, 10, true},      // small arrays serve any smaller need
        {32, 16, false},       // too small to be kept at all
    };
    for (const Case& c : cases) {
        sl::DropKeptSpanArrays();
        std::vector<Span> done = JunkArray(c.kept, rng);
        const Span* const keptMemory = done.data();
        const size_t keptBytes = done.capacity() * sizeof(Span);
        sl::KeepSpanArray(done);
        EXPECT_EQ(0u, done.capacity()) << "kept " << c.kept;
        const bool worthKeeping = c.kept >= 64;
        EXPECT_EQ(worthKeeping ? keptBytes : 0u, sl::KeptSpanArrayBytes()) << "kept " << c.kept;
        std::vector<Span> next;
        sl::ReserveSpanArray(next, c.asked);
        EXPECT_TRUE(next.empty());
        EXPECT_GE(next.capacity(), c.asked);
        // A freed array's memory may come back from the heap: only a taken
        // one leaves the kept bytes.
        EXPECT_EQ(worthKeeping && !c.taken ? keptBytes : 0u, sl::KeptSpanArrayBytes())
            << "kept " << c.kept << " asked " << c.asked;
        if (c.taken) {
            EXPECT_EQ(keptMemory, next.data()) << "kept " << c.kept << " asked " << c.asked;
        }
    }
    // An array with enough memory of its own keeps it.
    std::vector<Span> own;
    own.reserve(500);
    const Span* const ownMemory = own.data();
    sl::ReserveSpanArray(own, 400);
    EXPECT_EQ(ownMemory, own.data());
    sl::DropKeptSpanArrays();
    EXPECT_EQ(0u, sl::KeptSpanArrayBytes());
}

TEST(KeptSpanArrays, KeptArraysStayWithinTheirBudgetWithThreadsAtOnce)
{
    const uint32_t seed = sltest::TestSeed();
    constexpr int kThreads = 4;
    sl::DropKeptSpanArrays();
    std::vector<int> overBudget(kThreads, 0), badReserve(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(seed + t);
            std::uniform_int_distribution<size_t> size(50, 60000);
            for (int i = 0; i < 150; ++i) {
                std::vector<Span> spans;
                const size_t count = size(rng);
                sl::ReserveSpanArray(spans, count);
                if (!spans.empty() || spans.capacity() < count)
                    ++badReserve[t];
                spans.resize(count);
                sl::KeepSpanArray(spans);
                if (sl::KeptSpanArrayBytes() > kKeptSpanBudgetBytes)
                    ++overBudget[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(0, overBudget[t]) << "thread " << t << " seed " << seed;
        EXPECT_EQ(0, badReserve[t]) << "thread " << t << " seed " << seed;
    }
    EXPECT_GT(sl::KeptSpanArrayBytes(), 0u);
    sl::DropKeptSpanArrays();
}

// Bars of length x thickness (1/64 pixel) turned by degrees, side by side
// like the glyphs of a turned line: many chains, forks where they touch.
std::vector<PolyShape> TurnedBars(double degrees, int32_t length, int32_t thickness, int bars)
{
    std::vector<PolyShape> shapes;
    for (int b = 0; b < bars; ++b)
        shapes.push_back(sltest::TurnedRect64(4000 + b * (thickness * 2.2), 3000 + (b % 3) * 500, degrees, length,
                                              thickness));
    return shapes;
}

struct Look {
    int32_t border; // 1/8 pixel
    int32_t boxPasses;
    double sigma;
};

const Look kLooks[] = {{0, 0, 0.0}, {24, 0, 0.0}, {0, 0, 2.0}, {24, 0, 2.0}, {16, 2, 0.0}, {40, 1, 3.5}};
constexpr int kLookCount = sizeof(kLooks) / sizeof(kLooks[0]);
constexpr int kCases = 18;

// What an item of case k built: its spans and its overlay's bytes.
struct Built {
    std::vector<Span> fill;
    std::vector<Span> widened;
    int32_t overlayWidth = 0;
    int32_t overlayHeight = 0;
    std::vector<uint8_t> overlay;
    bool ok = false;
};

// Compares spans by their bytes, so junk in a key shows.
bool SameSpans(const std::vector<Span>& a, const std::vector<Span>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Span)) == 0);
}

std::unique_ptr<CGlyphRasterizer> BuildItem(int k)
{
    const Look& look = kLooks[k % kLookCount];
    auto r = std::make_unique<CGlyphRasterizer>();
    sltest::SetPolygons(*r, TurnedBars(k * 23.0 + 1.5, 5000 + (k % 7) * 900, 500 + (k % 3) * 250, 1 + k % 6));
    if (!r->BuildSpans() || !r->WidenSpans(look.border, look.border + (k % 2) * 8) ||
        !r->BuildOverlay(k % 8, (k * 3) % 8, look.boxPasses, look.sigma))
        return nullptr;
    return r;
}

Built Record(const CGlyphRasterizer* r)
{
    Built built;
    if (!r)
        return built;
    built.ok = true;
    built.fill = r->FillSpans();
    built.widened = r->WidenedSpans();
    built.overlayWidth = r->OverlayWidth();
    built.overlayHeight = r->OverlayHeight();
    const uint8_t* pixels = r->OverlayPixels();
    if (pixels)
        built.overlay.assign(pixels, pixels + size_t(built.overlayWidth) * built.overlayHeight * 2);
    return built;
}

bool Same(const Built& a, const Built& b)
{
    return a.ok == b.ok && SameSpans(a.fill, b.fill) && SameSpans(a.widened, b.widened) &&
           a.overlayWidth == b.overlayWidth && a.overlayHeight == b.overlayHeight && a.overlay == b.overlay;
}

TEST(RasterScratchReuse, ItemsOnKeptMemoryBuildWhatItemsBuiltFirstBuilt)
{
    const uint32_t seed = sltest::TestSeed();
    constexpr int kThreads = 4;
    for (uint8_t flags : sltest::SimdSettings()) {
        CSimdFlagsScope scope(flags);
        // The references, all alive at once, their arrays new.
        sl::DropKeptSpanArrays();
        std::vector<std::unique_ptr<CGlyphRasterizer>> items;
        std::vector<Built> expected;
        for (int k = 0; k < kCases; ++k) {
            items.push_back(BuildItem(k));
            expected.push_back(Record(items.back().get()));
            ASSERT_TRUE(expected.back().ok) << "case " << k;
        }
        items.clear();
        // Junk arrays of every size for the items to come.
        std::mt19937 rng(seed);
        for (size_t count = 64; count < 200000; count = count * 3 / 2) {
            std::vector<Span> junk = JunkArray(count, rng);
            sl::KeepSpanArray(junk);
        }
        // Threads build the cases in their own orders, each item on what
        // the items before it (of any case, any thread) left.
        std::vector<int> mismatches(kThreads, 0), firstMismatch(kThreads, -1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // g_simdFlags is the process's: the scope above holds for them.
            threads.emplace_back([&, t] {
                std::mt19937 order(seed + 1 + t);
                for (int round = 0; round < 3; ++round) {
                    for (int i = 0; i < kCases; ++i) {
                        const int k = static_cast<int>(order() % kCases);
                        std::unique_ptr<CGlyphRasterizer> item = BuildItem(k);
                        if (!Same(expected[k], Record(item.get()))) {
                            ++mismatches[t];
                            if (firstMismatch[t] < 0)
                                firstMismatch[t] = k;
                        }
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(0, mismatches[t]) << "thread " << t << " first case " << firstMismatch[t] << " simd "
                                        << int(flags) << " seed " << seed;
        sl::DropKeptSpanArrays();
    }
}

TEST(RasterScratchReuse, SharedSpansStayWhileOtherItemsTakeKeptMemory)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    std::unique_ptr<CGlyphRasterizer> first = BuildItem(3);
    ASSERT_NE(nullptr, first);
    const Built before = Record(first.get());
    std::shared_ptr<const CGlyphRasterizer> shape = first->ShareSpans();
    auto reader = std::make_unique<CGlyphRasterizer>();
    reader->UseSharedSpans(shape);
    // The builder and the shape's own handle go; the reader holds the spans.
    first.reset();
    shape.reset();
    for (int k = 0; k < kCases; ++k) {
        std::vector<Span> junk = JunkArray(5000 + 3000 * k, rng);
        sl::KeepSpanArray(junk);
        std::unique_ptr<CGlyphRasterizer> other = BuildItem(k);
        ASSERT_NE(nullptr, other);
    }
    EXPECT_TRUE(SameSpans(before.fill, reader->FillSpans()));
    EXPECT_TRUE(SameSpans(before.widened, reader->WidenedSpans()));
    // Once the reader lets go, the spans' memory serves others.
    reader.reset();
    sl::DropKeptSpanArrays();
}

TEST(KeptPathArrays, KeptPathsComeBackEmptyAndServeLaterPaths)
{
    std::vector<uint8_t> types(5000, 0xAB);
    std::vector<POINT> points(5000, POINT{-7, 9});
    const POINT* const keptPoints = points.data();
    sl::KeepPathArrays(types, points);
    EXPECT_EQ(0u, types.capacity());
    EXPECT_EQ(0u, points.capacity());
    EXPECT_GT(sl::KeptPathArrayBytes(), 0u);
    std::vector<uint8_t> nextTypes;
    std::vector<POINT> nextPoints;
    sl::ReservePathArrays(nextTypes, nextPoints, 4000);
    EXPECT_TRUE(nextTypes.empty() && nextPoints.empty());
    EXPECT_GE(nextTypes.capacity(), 4000u);
    EXPECT_GE(nextPoints.capacity(), 4000u);
    EXPECT_EQ(keptPoints, nextPoints.data());
    // A path set on kept memory holds just its points.
    CGlyphRasterizer r;
    sl::KeepPathArrays(nextTypes, nextPoints);
    const uint8_t setTypes[] = {sl::kPathMove, sl::kPathLine, sl::kPathLine};
    const POINT setPoints[] = {{0, 0}, {640, 0}, {0, 640}};
    ASSERT_TRUE(r.SetPath(setTypes, setPoints, 3));
    ASSERT_EQ(3u, r.PathTypes().size());
    ASSERT_EQ(3u, r.PathPoints().size());
    EXPECT_EQ(0, std::memcmp(setTypes, r.PathTypes().data(), sizeof(setTypes)));
    EXPECT_EQ(0, std::memcmp(setPoints, r.PathPoints().data(), sizeof(setPoints)));
    ASSERT_TRUE(r.AppendPath(setTypes, setPoints, 3, 64));
    ASSERT_EQ(6u, r.PathPoints().size());
    EXPECT_EQ(64 + 640, r.PathPoints()[4].x);
}

// The x87 precision control (bits 8-9) set for a scope.
class CX87PrecisionScope {
public:
    explicit CX87PrecisionScope(uint16_t precisionBits) : m_saved(sl::ReadFloatingPointControl())
    {
        sl::FloatingPointControl changed = m_saved;
        changed.x87 = static_cast<uint16_t>((changed.x87 & ~0x0300) | precisionBits);
        sl::ApplyFloatingPointControl(changed);
    }
    ~CX87PrecisionScope() { sl::ApplyFloatingPointControl(m_saved); }

private:
    sl::FloatingPointControl m_saved;
};

bool SameKernel(const sl::CBlurKernel& a, const sl::CBlurKernel& b)
{
    return a.Weights() == b.Weights() && a.Sum() == b.Sum() && a.MirroredPairWords() == b.MirroredPairWords() &&
           a.Quotient().multiplier == b.Quotient().multiplier && a.Quotient().shift == b.Quotient().shift &&
           a.Quotient().exact == b.Quotient().exact;
}

TEST(SharedBlurKernel, IsTheKernelItsSigmaAndSettingsMake)
{
    const double sigmas[] = {0.3, 0.5, 1.0, 2.0, 2.0000001, 3.5, 7.25, 20.0, 99.9};
    // Three passes: the later ones find the kernels the first made (more
    // sigmas than are kept, so some are made again).
    for (int pass = 0; pass < 3; ++pass) {
        for (double sigma : sigmas) {
            const std::shared_ptr<const sl::CBlurKernel> shared = sl::SharedBlurKernel(sigma);
            ASSERT_NE(nullptr, shared);
            EXPECT_TRUE(SameKernel(sl::CBlurKernel(sigma), *shared)) << "sigma " << sigma << " pass " << pass;
        }
    }
    EXPECT_EQ(sl::SharedBlurKernel(2.0), sl::SharedBlurKernel(2.0));
    // A kernel made under 24-bit precision is not served to 64-bit callers
    // or the other way round: sigmas whose kernels differ between the two.
    std::vector<double> differing;
    for (double sigma = 0.5; sigma < 30 && differing.size() < 4; sigma += 0.0137) {
        std::unique_ptr<sl::CBlurKernel> single;
        {
            CX87PrecisionScope scope(0x0000);
            single = std::make_unique<sl::CBlurKernel>(sigma);
        }
        CX87PrecisionScope scope(0x0300);
        if (!SameKernel(*single, sl::CBlurKernel(sigma)))
            differing.push_back(sigma);
    }
    ASSERT_FALSE(differing.empty()) << "no sigma whose kernel depends on the x87 precision";
    for (int pass = 0; pass < 2; ++pass) {
        for (uint16_t precision : {uint16_t(0x0000), uint16_t(0x0300), uint16_t(0x0200)}) {
            CX87PrecisionScope scope(precision);
            for (double sigma : differing) {
                EXPECT_TRUE(SameKernel(sl::CBlurKernel(sigma), *sl::SharedBlurKernel(sigma)))
                    << "sigma " << sigma << " precision " << precision;
            }
        }
    }
}

TEST(BlurWithKnownCoverage, GivesTheBytesOfTheBlurThatScansForIt)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    struct Case {
        int32_t width, height;
        int32_t plane;
        double sigma;
        int32_t boxPasses;
    };
    const Case cases[] = {
        {64, 40, 1, 2.0, 0}, {97, 33, 0, 2.0, 0}, {200, 120, 1, 3.5, 1}, {31, 29, 0, 0.0, 2},
        {150, 90, 1, 0.0, 3}, {40, 200, 0, 7.0, 0}, {9, 9, 1, 1.0, 1},
    };
    for (uint8_t flags : sltest::SimdSettings()) {
        CSimdFlagsScope scope(flags);
        for (const Case& c : cases) {
            for (int widen = 0; widen < 3; ++widen) {
                // A band of coverage across the plane, as a turned line's.
                std::vector<uint8_t> bytes(size_t(c.width) * c.height * 2, 0);
                for (int32_t y = 0; y < c.height; ++y) {
                    const int32_t centre = int32_t(rng() % c.width);
                    const int32_t half = int32_t(rng() % 6);
                    for (int32_t x = std::max(0, centre - half); x < std::min(c.width, centre + half); ++x)
                        bytes[(size_t(y) * c.width + x) * 2 + c.plane] = uint8_t(1 + rng() % 64);
                }
                std::vector<sl::OverlayRowExtent> extents(static_cast<size_t>(c.height));
                sl::FindOverlayRowExtents(bytes.data(), c.width, c.height, c.plane, extents.data());
                // Wider extents, some beyond the row and some on empty rows.
                for (sl::OverlayRowExtent& e : extents) {
                    if (widen == 0)
                        continue;
                    if (e.first >= e.last && rng() % 2)
                        continue;
                    e.first -= int32_t(rng() % (4 * widen));
                    e.last += int32_t(rng() % (4 * widen)) + 1;
                }
                std::vector<uint8_t> scanned = bytes, told = bytes;
                const sl::OverlayPlane scannedPlane = {scanned.data() + c.plane, c.width, c.height, 2, c.width * 2};
                const sl::OverlayPlane toldPlane = {told.data() + c.plane, c.width, c.height, 2, c.width * 2};
                if (c.sigma > 0) {
                    const sl::CBlurKernel kernel(c.sigma);
                    if (kernel.Width() > c.width || kernel.Width() > c.height)
                        continue;
                    sl::GaussianBlurPlane(scannedPlane, kernel);
                    sl::GaussianBlurPlane(toldPlane, kernel, extents.data());
                } else {
                    sl::BoxBlurPlane(scannedPlane, c.boxPasses);
                    sl::BoxBlurPlane(toldPlane, c.boxPasses, extents.data());
                }
                EXPECT_TRUE(scanned == told) << c.width << " x " << c.height << " sigma " << c.sigma << " widen "
                                             << widen << " simd " << int(flags) << " seed " << seed;
            }
        }
    }
}

} // namespace
