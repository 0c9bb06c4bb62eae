// Overlay blocks kept from one item to the next: a block an item is done
// with (destroyed, or a spare not taken again) is kept for the overlays of
// other items and comes back all zero; the kept blocks stay within their
// budget, also with several threads keeping and taking at once; and items
// drawn from kept blocks (which held other shapes, borders and blurs) draw
// exactly what items drawn from fresh blocks drew.
#include <windows.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "render/raster/overlay_block.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_overlay_block_support.h"
#include "tests/support/test_seed.h"

using sl::CGlyphRasterizer;
using sl::OverlayBlock;
using sl::OverlayBlockUse;
using sl::OverlayRowExtent;
using sltest::AllZero;
using sltest::CSimdFlagsScope;
using sltest::DrawUse;
using sltest::PolyShape;
using sltest::TakeBlock;

namespace {

TEST(OverlayBlockPool, KeptBlocksServeOtherOverlaysAllZero)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    struct Case {
        OverlayBlockUse kept;
        OverlayBlockUse next;
        bool taken; // whether the next overlay gets the kept block
    };
    const Case cases[] = {
        {{300, 200}, {300, 200}, true},  // the same line one frame on, as a new item
        {{300, 200}, {280, 190}, true},  // a little smaller
        {{300, 200}, {301, 260}, false}, // larger than the block
        {{400, 400}, {40, 40}, false},   // would waste the block
        {{100, 100}, {60, 60}, true},    // within the waste a block may carry
        {{20, 20}, {2, 2}, false},       // a small block is no home for a tiny overlay
        {{1, 700}, {1, 600}, true},
    };
    for (const Case& c : cases) {
        OverlayBlock block = TakeBlock(sl::OverlayBlockBytes(c.kept));
        ASSERT_NE(nullptr, block.bytes);
        ASSERT_TRUE(AllZero(block));
        DrawUse(block, c.kept, rng);
        const uint8_t* const keptBytes = block.bytes;
        sl::KeepOverlayBlock(block, c.kept);
        EXPECT_EQ(nullptr, block.bytes);
        const size_t bytes = sl::OverlayBlockBytes(c.next);
        OverlayBlock next = TakeBlock(bytes);
        ASSERT_NE(nullptr, next.bytes);
        EXPECT_EQ(c.taken, next.bytes == keptBytes)
            << c.kept.width << "x" << c.kept.height << " -> " << c.next.width << "x" << c.next.height;
        EXPECT_GE(next.capacity, bytes);
        EXPECT_TRUE(AllZero(next)) << c.kept.width << "x" << c.kept.height << " seed " << seed;
        sl::FreeOverlayBlock(next);
        // What was kept and not taken waits for an overlay of its size.
        if (!c.taken) {
            OverlayBlock same = TakeBlock(sl::OverlayBlockBytes(c.kept));
            EXPECT_EQ(keptBytes, same.bytes) << c.kept.width << "x" << c.kept.height;
            EXPECT_TRUE(AllZero(same)) << "seed " << seed;
            sl::FreeOverlayBlock(same);
        }
    }
}

TEST(OverlayBlockPool, ARecycledBlockTooSmallForTheNextOverlayIsKeptForOthers)
{
    std::mt19937 rng(sltest::TestSeed());
    const OverlayBlockUse small = {200, 100}, large = {400, 300};
    OverlayBlock block = TakeBlock(sl::OverlayBlockBytes(small));
    DrawUse(block, small, rng);
    const uint8_t* const smallBytes = block.bytes;
    OverlayBlock grown = sl::TakeZeroedOverlayBlock(block, small, sl::OverlayBlockBytes(large));
    ASSERT_NE(nullptr, grown.bytes);
    EXPECT_NE(smallBytes, grown.bytes);
    EXPECT_TRUE(AllZero(grown));
    OverlayBlock other = TakeBlock(sl::OverlayBlockBytes(small));
    EXPECT_EQ(smallBytes, other.bytes);
    EXPECT_TRUE(AllZero(other));
    sl::FreeOverlayBlock(grown);
    sl::FreeOverlayBlock(other);
}

// Far more blocks than the budget holds: the rest are freed, and the kept
// ones are each handed out once.
TEST(OverlayBlockPool, KeptBlocksStayWithinTheirBudget)
{
    std::mt19937 rng(sltest::TestSeed());
    constexpr size_t kBudget = size_t(16) << 20;
    const OverlayBlockUse use = {512, 512}; // 0.5 MiB and a little
    std::vector<OverlayBlock> blocks;
    for (int i = 0; i < 100; ++i) {
        blocks.push_back(TakeBlock(sl::OverlayBlockBytes(use)));
        ASSERT_NE(nullptr, blocks.back().bytes);
        DrawUse(blocks.back(), use, rng);
    }
    const size_t before = sl::KeptOverlayBlockBytes();
    for (OverlayBlock& block : blocks)
        sl::KeepOverlayBlock(block, use);
    EXPECT_GT(sl::KeptOverlayBlockBytes(), before);
    EXPECT_LE(sl::KeptOverlayBlockBytes(), kBudget);
    std::set<const uint8_t*> handedOut;
    for (int i = 0; i < 100; ++i) {
        blocks[i] = TakeBlock(sl::OverlayBlockBytes(use));
        ASSERT_NE(nullptr, blocks[i].bytes);
        ASSERT_TRUE(AllZero(blocks[i])) << "block " << i;
        EXPECT_TRUE(handedOut.insert(blocks[i].bytes).second) << "handed out twice";
    }
    EXPECT_LE(sl::KeptOverlayBlockBytes(), before);
    for (OverlayBlock& block : blocks)
        sl::FreeOverlayBlock(block);
}

TEST(OverlayBlockPool, ThreadsKeepAndTakeAtOnce)
{
    const uint32_t seed = sltest::TestSeed();
    constexpr int kThreads = 4, kRounds = 300;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(seed + static_cast<uint32_t>(t));
            for (int round = 0; round < kRounds; ++round) {
                const OverlayBlockUse use = {static_cast<int32_t>(40 + rng() % 300), static_cast<int32_t>(20 + rng() % 200)};
                OverlayBlock block = TakeBlock(sl::OverlayBlockBytes(use));
                if (!block.bytes || !AllZero(block)) {
                    ++failures[t];
                    sl::FreeOverlayBlock(block);
                    continue;
                }
                DrawUse(block, use, rng);
                sl::KeepOverlayBlock(block, use);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t << " seed " << seed;
}

// A bar of length x thickness (1/64 pixel) turned by degrees, with a square
// beside it.
std::vector<PolyShape> TurnedBar(double degrees, int32_t length, int32_t thickness)
{
    const double a = degrees * 3.14159265358979323846 / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = 4000, cy = 3000;
    const double corners[4][2] = {{-length / 2.0, -thickness / 2.0},
                                  {length / 2.0, -thickness / 2.0},
                                  {length / 2.0, thickness / 2.0},
                                  {-length / 2.0, thickness / 2.0}};
    PolyShape bar;
    for (const auto& p : corners)
        bar.push_back({static_cast<LONG>(std::lround(cx + p[0] * c - p[1] * s)),
                       static_cast<LONG>(std::lround(cy + p[0] * s + p[1] * c))});
    return {bar, sltest::Rect64(4100, 3050, 4400, 3300)};
}

struct Look {
    int32_t border; // 1/8 pixel
    int32_t boxPasses;
    double sigma;
};

const Look kLooks[] = {{0, 0, 0.0}, {24, 0, 0.0}, {0, 0, 2.0}, {24, 0, 2.0}, {16, 2, 0.0}};

// A new item with the shape, look and phase of case k of a round.
std::unique_ptr<CGlyphRasterizer> BuildItem(int k, int phase)
{
    const Look& look = kLooks[k % 5];
    auto r = std::make_unique<CGlyphRasterizer>();
    sltest::SetPolygons(*r, TurnedBar(k * 23.0, 6000 + (k % 7) * 900, 600 + (k % 3) * 250));
    if (!r->BuildSpans() || !r->WidenSpans(look.border, look.border) ||
        !r->BuildOverlay(phase % 8, (phase * 3) % 8, look.boxPasses, look.sigma))
        return nullptr;
    return r;
}

std::vector<uint8_t> OverlayBytes(const CGlyphRasterizer& r)
{
    const uint8_t* pixels = r.OverlayPixels();
    return std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(r.OverlayWidth()) * r.OverlayHeight() * 2);
}

TEST(OverlayBlockPool, ItemsFromKeptBlocksDrawWhatItemsFromFreshBlocksDrew)
{
    constexpr int kCases = 20;
    for (uint8_t flags : sltest::SimdSettings()) {
        CSimdFlagsScope scope(flags);
        // The references first, all alive at once, so that none of their
        // blocks was kept before: each is a fresh block.
        std::vector<std::unique_ptr<CGlyphRasterizer>> references;
        for (int k = 0; k < kCases; ++k) {
            references.push_back(BuildItem(k, k));
            ASSERT_NE(nullptr, references.back()) << "case " << k;
        }
        // Rounds of items made and dropped as an animation makes them, each
        // case drawn into the block some other case left.
        for (int round = 1; round <= 4; ++round) {
            for (int k = 0; k < kCases; ++k) {
                const int other = (k * 7 + round) % kCases;
                std::unique_ptr<CGlyphRasterizer> item = BuildItem(other, other + round);
                ASSERT_NE(nullptr, item);
                item.reset();
                std::unique_ptr<CGlyphRasterizer> again = BuildItem(k, k);
                ASSERT_NE(nullptr, again);
                const CGlyphRasterizer& expected = *references[k];
                ASSERT_EQ(expected.OverlayWidth(), again->OverlayWidth()) << "case " << k;
                ASSERT_EQ(expected.OverlayHeight(), again->OverlayHeight()) << "case " << k;
                ASSERT_TRUE(OverlayBytes(expected) == OverlayBytes(*again))
                    << "case " << k << " round " << round << " simd " << int(flags);
            }
        }
        references.clear();
    }
}

} // namespace
