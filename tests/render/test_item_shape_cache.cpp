// The shape cache: items built from the same outline share one shape.
// - Frames drawn with shared shapes equal, pixel for pixel, the frames of a
//   stream whose items each build their own (the former way, kept as the
//   stream's switch), over repeated lines, lines cut by the picture's edge,
//   turned, animated, boxed, blurred and drawn lines, on the preparation
//   pool and on the drawing thread alone, and within a small budget.
// - The repeated shapes are taken, not built again; the budget holds.
// - The cache itself: what a window may take, what is kept (a shape seen
//   twice or waited for, never a cut one), the arithmetic in the key, and
//   threads that want one shape at once build it once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/floating_point_control.h"
#include "render/styled_text/item_shape_cache.h"
#include "platform/simd_flags.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;

const std::string kStyle =
    "Arial,20,&H00FFFFFF,&H000000FF,&H00102030,&H80000000,0,0,0,0,100,100,0,0,1,1.5,1,2,10,10,10,1";

// lines lines of the same words, and a last one of others.
std::string RepeatedLines(int lines)
{
    std::string text = "{\\fs10}";
    for (int k = 0; k < lines; ++k)
        text += "the same words again and again, as long as a line of the picture may be\\N";
    return text + "and a last line";
}

// count cues of the same text with the given tags, the k-th at \pos(x(k), y(k)).
template <class X, class Y>
std::string SameCues(int count, const std::string& tags, const std::string& text, X x, Y y)
{
    std::string events;
    for (int k = 0; k < count; ++k)
        events += sltest::Dialogue("{\\an7\\pos(" + std::to_string(x(k)) + "," + std::to_string(y(k)) + ")" + tags +
                                       "}" + text,
                                   "", "0:00:00.00", "0:00:02.00");
    return events;
}

struct ShapeCase {
    const char* name;
    std::string events;
    bool boxed;             // border style 3
    size_t budget;          // of the shape cache
    uint64_t minimumHits;   // shapes taken over the case's frames
};

const size_t kDefault = sl::CItemShapeCache::kDefaultBytes;

const ShapeCase kCases[] = {
    {"a long cue of repeated lines", sltest::Dialogue(RepeatedLines(12), "", "0:00:00.00", "0:00:02.00"), false,
     kDefault, 10},
    {"the same line cut by every edge of the picture",
     SameCues(8, "", "Cut at the edge", [](int k) { return k % 2 ? -60 + k * 3 : 560 + k * 3; },
              [](int k) { return k < 4 ? -12 + k : 340 + k; }),
     false, kDefault, 1},
    {"the same turned line at many places, one with its own origin",
     SameCues(6, "\\frz30", "Turned the same way", [](int k) { return 40 + k * 90; }, [](int k) { return 60 + k * 40; }) +
         sltest::Dialogue("{\\an7\\pos(300,300)\\org(0,0)\\frz30}Turned the same way", "", "0:00:00.00",
                          "0:00:02.00"),
     false, kDefault, 3},
    {"lines turning in step",
     SameCues(5, "\\t(\\frz-90)\\blur1", "Turning in step", [](int k) { return 60 + k * 100; },
              [](int k) { return 40 + k * 60; }),
     false, kDefault, 10},
    {"boxed lines and drawings",
     SameCues(4, "", "Boxed", [](int k) { return 30 + k * 140; }, [](int) { return 80; }) +
         SameCues(4, "\\p1", "m 0 0 l 60 0 60 30 0 30", [](int k) { return 30 + k * 140; }, [](int) { return 200; }),
     true, kDefault, 4},
    {"fractional shadows, blur and a box blur",
     SameCues(4, "\\shad1.6\\blur2", "Soft and shadowed", [](int k) { return 30 + k * 150; }, [](int) { return 60; }) +
         SameCues(4, "\\be2\\bord3", "Box blurred", [](int k) { return 30 + k * 150; }, [](int) { return 200; }),
     false, kDefault, 4},
    {"a budget too small for the long lines",
     sltest::Dialogue(RepeatedLines(12), "", "0:00:00.00", "0:00:02.00") +
         SameCues(4, "\\fs12", "Small", [](int k) { return 30 + k * 150; }, [](int) { return 60; }),
     false, 256 << 10, 2},
};

TEST(ItemShapeCache, FramesEqualThoseOfItemsThatEachBuildTheirShape)
{
    for (const bool pool : {true, false}) {
        for (const ShapeCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (pool ? ", on the pool" : ", on the drawing thread"));
            std::string style = kStyle;
            if (c.boxed)
                style.replace(style.find(",1,1.5,1,"), 9, ",3,1.5,1,");
            const std::string script = sltest::ScriptText(c.events, 640, 360, style);
            CStreamHolder shared;
            CStreamHolder own;
            ASSERT_TRUE(sltest::LoadScript(*shared, script));
            ASSERT_TRUE(sltest::LoadScript(*own, script));
            shared->SetSharedPreparation(pool);
            own->SetSharedPreparation(pool);
            own->SetShapeSharing(false);
            shared->ShapeCache().SetByteBudget(c.budget);
            sltest::ExpectSameFrames(*shared, *own, 2000, 170, [&](int64_t) {
                EXPECT_LE(shared->ShapeCache().Shapes().Read().bytes, c.budget);
            });
            EXPECT_GE(shared->ShapeCache().Shapes().Read().hits, c.minimumHits);
            EXPECT_EQ(own->ShapeCache().Shapes().Read().hits + own->ShapeCache().Shapes().Read().misses, 0u)
                << "a stream that does not share asks its cache nothing";
        }
    }
}

bool SameSpans(const std::vector<sl::Span>& a, const std::vector<sl::Span>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const sl::Span& x, const sl::Span& y) { return x.start == y.start && x.end == y.end; });
}

// A filled square of side 64ths at (x, y) (1/64 pixel) as the path of r.
void SetSquare(sl::CGlyphRasterizer& r, int32_t x, int32_t y, int32_t side)
{
    sltest::SetPolygons(r, {sltest::Rect64(x, y, x + side, y + side)});
}

// Builds the shape of r's path as an item would, widened by 8 (1/8 pixel).
sl::ItemShapeKey KeyAndBuild(sl::CGlyphRasterizer& r, const RECT* window)
{
    sl::ItemShapeKey key = sl::ItemShapeKeyOf(r, true, 8, 8);
    EXPECT_TRUE(r.BuildSpans(window));
    EXPECT_TRUE(r.WidenSpans(8, 8));
    return key;
}

TEST(ItemShapeCache, KeepsAShapeSeenTwiceAndServesOnlyWindowsThatWouldNotCutIt)
{
    sl::CItemShapeCache cache;
    sl::CGlyphRasterizer first;
    SetSquare(first, 640, 640, 1280); // 10 px to 30 px
    const sl::ItemShapeKey key = sl::ItemShapeKeyOf(first, true, 8, 8);

    // Seen once: built and not kept.
    bool claimed = false;
    EXPECT_EQ(cache.Take(key, nullptr, claimed), nullptr);
    ASSERT_TRUE(claimed);
    KeyAndBuild(first, nullptr);
    cache.Finish(key, &first);
    EXPECT_EQ(cache.Shapes().Read().count, 0u);

    // Seen twice: kept.
    EXPECT_EQ(cache.Take(key, nullptr, claimed), nullptr);
    ASSERT_TRUE(claimed);
    cache.Finish(key, &first);
    ASSERT_EQ(cache.Shapes().Read().count, 1u);

    // The span box is 80..241 on both axes (1/8 pixel: the corner aligned
    // down to a whole pixel, the far side rounded up and one more); a window
    // cuts it unless it holds it after its own corner is aligned down too.
    struct WindowCase {
        RECT window;
        bool served;
    };
    const WindowCase windows[] = {
        {{0, 0, 1000, 1000}, true},
        {{87, 87, 1000, 1000}, true},  // aligned down to 80
        {{88, 0, 1000, 1000}, false},  // aligned to 88: cuts
        {{0, 0, 241, 241}, true},
        {{0, 0, 240, 1000}, false},
        {{0, 0, 1000, 200}, false},
        {{300, 300, 400, 400}, false}, // away from the shape
    };
    for (const WindowCase& w : windows) {
        SCOPED_TRACE(testing::Message() << w.window.left << "," << w.window.top << "," << w.window.right << ","
                                        << w.window.bottom);
        sl::CGlyphRasterizer fresh;
        SetSquare(fresh, 640, 640, 1280);
        const RECT& window = w.window;
        std::shared_ptr<const sl::CGlyphRasterizer> taken = cache.Take(key, &window, claimed);
        EXPECT_EQ(taken != nullptr, w.served);
        EXPECT_EQ(claimed, !w.served);
        KeyAndBuild(fresh, &window);
        if (taken) {
            EXPECT_TRUE(SameSpans(taken->FillSpans(), fresh.FillSpans()));
            EXPECT_TRUE(SameSpans(taken->WidenedSpans(), fresh.WidenedSpans()));
            EXPECT_EQ(taken->SpanOriginX(), fresh.SpanOriginX());
            EXPECT_EQ(taken->SpanWidth(), fresh.SpanWidth());
        } else {
            // A shape cut by its window is never kept in place of the whole.
            cache.Finish(key, &fresh);
            std::shared_ptr<const sl::CGlyphRasterizer> kept = cache.Take(key, nullptr, claimed);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->SpanWidth(), first.SpanWidth());
        }
    }
}

TEST(ItemShapeCache, KeysTellApartWhatChangesTheSpans)
{
    sl::CGlyphRasterizer r;
    SetSquare(r, 0, 0, 640);
    const sl::ItemShapeKey base = sl::ItemShapeKeyOf(r, true, 8, 8);
    EXPECT_TRUE(base == sl::ItemShapeKeyOf(r, true, 8, 8));
    EXPECT_FALSE(base == sl::ItemShapeKeyOf(r, true, 8, 16));
    EXPECT_FALSE(base == sl::ItemShapeKeyOf(r, false, 0, 0));
    EXPECT_TRUE(sl::ItemShapeKeyOf(r, false, 3, 5) == sl::ItemShapeKeyOf(r, false, 0, 0)) << "unwidened: radii unused";
    {
        const auto saved = sl::g_simdFlags;
        sl::g_simdFlags = saved == 0 ? sl::kSimdSse2 : 0;
        const sl::ItemShapeKey other = sl::ItemShapeKeyOf(r, true, 8, 8);
        sl::g_simdFlags = saved;
        EXPECT_FALSE(base == other);
    }
    {
        // 24-bit precision, as a host's Direct3D may leave it.
        const sl::FloatingPointControl saved = sl::ReadFloatingPointControl();
        sl::FloatingPointControl single = saved;
        single.x87 = static_cast<uint16_t>(saved.x87 & ~0x0300);
        sl::ApplyFloatingPointControl(single);
        const sl::ItemShapeKey other = sl::ItemShapeKeyOf(r, true, 8, 8);
        sl::ApplyFloatingPointControl(saved);
        EXPECT_FALSE(base == other);
    }
    if (sl::g_simdFlags & sl::kSimdSse2) {
        // The exception flags of SSE (set by any inexact result) are no part
        // of the key; the rounding mode is.
        const sl::FloatingPointControl saved = sl::ReadFloatingPointControl();
        sl::FloatingPointControl changed = saved;
        changed.sse = saved.sse | 0x3F;
        sl::ApplyFloatingPointControl(changed);
        const sl::ItemShapeKey flagged = sl::ItemShapeKeyOf(r, true, 8, 8);
        changed.sse = (saved.sse & ~0x6000u) | 0x2000u; // round down
        sl::ApplyFloatingPointControl(changed);
        const sl::ItemShapeKey roundedDown = sl::ItemShapeKeyOf(r, true, 8, 8);
        sl::ApplyFloatingPointControl(saved);
        EXPECT_TRUE(base == flagged);
        EXPECT_FALSE(base == roundedDown);
    }
    sl::CGlyphRasterizer moved;
    SetSquare(moved, 1, 0, 640);
    EXPECT_FALSE(base == sl::ItemShapeKeyOf(moved, true, 8, 8));
}

TEST(ItemShapeCache, ThreadsWantingOneShapeAtOnceBuildItOnce)
{
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        sl::CItemShapeCache cache;
        sl::CGlyphRasterizer model;
        SetSquare(model, 0, 0, 64 * 40);
        const sl::ItemShapeKey key = sl::ItemShapeKeyOf(model, true, 8, 8);
        std::atomic<int> builds{0};
        std::atomic<int> ready{0};
        std::vector<sl::CGlyphRasterizer> results(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) {
                }
                bool claimed = false;
                if (std::shared_ptr<const sl::CGlyphRasterizer> taken = cache.Take(key, nullptr, claimed)) {
                    results[t] = *taken;
                    return;
                }
                ++builds;
                SetSquare(results[t], 0, 0, 64 * 40);
                results[t].BuildSpans();
                results[t].WidenSpans(8, 8);
                if (claimed)
                    cache.Finish(key, &results[t]);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // The first claim's build is kept whenever another thread waited for
        // it; when none did, the second one's is (a shape seen twice).
        EXPECT_LE(builds.load(), 2);
        for (int t = 1; t < kThreads; ++t) {
            EXPECT_TRUE(SameSpans(results[t].FillSpans(), results[0].FillSpans()));
            EXPECT_TRUE(SameSpans(results[t].WidenedSpans(), results[0].WidenedSpans()));
        }
    }
}

} // namespace
