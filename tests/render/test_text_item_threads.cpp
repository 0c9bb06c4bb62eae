// The shared text DC across threads: its lifetime count under the lock, and
// measuring and outline capture serialised process-wide, so that items made
// on two threads at once come out as they do one after the other.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/text_item.h"
#include "tests/render/test_glyph_cache_support.h"
#include "tests/render/test_layout_line_support.h"

namespace {

TEST(SharedTextDC, TheFirstUserCreatesItAndTheLastDeletesIt)
{
    ASSERT_EQ(sl::SharedTextDCUserCount(), 0);
    EXPECT_EQ(sl::g_sharedTextDC, nullptr);
    HDC first = nullptr;
    {
        sl::CSharedTextDCUser a;
        ASSERT_TRUE(a.Valid());
        first = sl::g_sharedTextDC;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(GetBkMode(first), TRANSPARENT);
        EXPECT_EQ(GetTextColor(first), RGB(255, 255, 255));
        {
            sl::CSharedTextDCUser b;
            EXPECT_EQ(sl::g_sharedTextDC, first);
            EXPECT_EQ(sl::SharedTextDCUserCount(), 2);
        }
        EXPECT_EQ(sl::g_sharedTextDC, first);
    }
    EXPECT_EQ(sl::SharedTextDCUserCount(), 0);
    EXPECT_EQ(sl::g_sharedTextDC, nullptr);
    sl::ReleaseSharedTextDCUser(); // unmatched: nothing happens
    EXPECT_EQ(sl::SharedTextDCUserCount(), 0);
}

TEST(SharedTextDC, UsersComeAndGoOnManyThreads)
{
    sl::CSharedTextDCUser holder;
    const HDC dc = sl::g_sharedTextDC;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (!sl::AddSharedTextDCUser()) {
                    ++failures;
                    continue;
                }
                sl::ReleaseSharedTextDCUser();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(sl::SharedTextDCUserCount(), 1);
    EXPECT_EQ(sl::g_sharedTextDC, dc);
}

// What one thread makes: widths and overlays of items of one style.
struct Results {
    std::vector<int32_t> widths;
    std::vector<std::vector<uint8_t>> planes;
    bool operator==(const Results&) const = default;
};

Results MakeItems(const sl::StyleRecord& style, int rounds)
{
    Results results;
    const wchar_t* words[] = {L"Serialised", L"measuring", L"and", L"outlines", L"WWW", L"iii"};
    for (int round = 0; round < rounds; ++round) {
        for (const wchar_t* word : words) {
            sl::CTextItem item(style, word, sl::kKaraokeSwitch, 0, 0);
            results.widths.push_back(item.width);
            std::vector<uint8_t> plane;
            if (item.PrepareOverlay(0, 0, 0, 0))
                plane.assign(item.OverlayPixels(), item.OverlayPixels() + 2 * item.OverlayWidth() * item.OverlayHeight());
            results.planes.push_back(std::move(plane));
        }
    }
    return results;
}

// With the glyph outline cache off every item asks GDI, so the threads
// really meet in the shared context; with a tiny budget they meet in the
// cache's evictions as well.
TEST(SharedTextDC, TwoThreadsMeasureAsOneAfterTheOther)
{
    sl::CSharedTextDCUser user;
    sl::StyleRecord big = sltest::PlainStyle();
    big.faceName = L"Liberation Serif";
    big.fontSize = 40 * 64;
    sl::StyleRecord small = sltest::PlainStyle();
    small.faceName = L"DejaVu Sans Mono";
    small.fontSize = 11 * 64;
    small.letterSpacing = 64; // the per-character path selects and measures most often

    const int rounds = 20;
    Results expectBig, expectSmall;
    {
        sltest::CGlyphCacheOff off;
        expectBig = MakeItems(big, rounds);
        expectSmall = MakeItems(small, rounds);
    }
    ASSERT_NE(expectBig.widths, expectSmall.widths);
    for (size_t budget : {size_t(0), size_t(3000), sl::CGlyphOutlineCache::kDefaultRunBytes}) {
        SCOPED_TRACE(budget);
        sltest::CGlyphCacheBudget cache(budget, budget / 8);
        Results gotBig, gotSmall;
        std::thread a([&] { gotBig = MakeItems(big, rounds); });
        std::thread b([&] { gotSmall = MakeItems(small, rounds); });
        a.join();
        b.join();
        EXPECT_TRUE(gotBig == expectBig);
        EXPECT_TRUE(gotSmall == expectSmall);
    }
}

} // namespace
