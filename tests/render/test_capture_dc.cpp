// Glyph runs captured through capture contexts, on many threads at once,
// equal what the shared context captured before them (the former way: the
// font selected into g_sharedTextDC under its lock, then the extent, then
// TextOutW into a path); the kept contexts stay within their bound and go
// with the last styled-text user.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/raster/gdi_path_capture.h"
#include "render/styled_text/capture_dc.h"
#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/text_item_font.h"
#include "render/styled_text/text_item_run_font.h"
#include "tests/render/test_glyph_cache_support.h"
#include "tests/render/test_layout_line_support.h"

namespace {

// What one run yields: whether it could be measured, its advance, and its path as point types and
// coordinates. The defaults describe a failed capture, so two failures compare equal.
struct Capture {
    bool measured = false;
    int64_t advance = 0;
    bool outlined = false;
    std::vector<uint8_t> types;
    std::vector<POINT> points;
    bool operator==(const Capture& other) const
    {
        // The point counts are compared before std::equal, which takes no end for the second range
        // and would read past a shorter one. POINT has no operator== of its own, hence the lambda.
        return measured == other.measured && advance == other.advance && outlined == other.outlined &&
               types == other.types && points.size() == other.points.size() &&
               std::equal(points.begin(), points.end(), other.points.begin(),
                          [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; });
    }
};

// Produces the reference result on the one shared context. The lock is taken before the font is
// selected and, as locals go in reverse order, released only after the selection and then the font
// handle are gone. No other holder of the lock can therefore see this font in the context.
Capture FormerCapture(const sl::StyleRecord& style, const std::wstring& text)
{
    Capture capture;
    LOGFONTW font = {};
    sl::MakeScaledLogFont(style, font);
    sl::CSharedTextDCLock lock;
    sl::CGdiFontHandle handle;
    handle.Reset(sl::CreateScaledFont(font));
    sl::CSelectedFont selected(handle.Font());
    SIZE size = {};
    capture.measured =
        GetTextExtentPoint32W(sl::g_sharedTextDC, text.data(), static_cast<int>(text.size()), &size) != FALSE;
    capture.advance = size.cx;
    if (!capture.measured)
        return capture;
    // Between BeginPath and the end of the path, TextOutW records outlines instead of painting.
    // The text is drawn at (0, 0), so the points are relative to the run's own origin.
    BeginPath(sl::g_sharedTextDC);
    TextOutW(sl::g_sharedTextDC, 0, 0, text.data(), static_cast<int>(text.size()));
    capture.outlined = sl::CaptureEndedPath(sl::g_sharedTextDC, capture.types, capture.points);
    if (!capture.outlined) {
        // A failed capture may leave partial data behind, which would upset the comparison, so it
        // is reduced to empty lists.
        capture.types.clear();
        capture.points.clear();
    }
    return capture;
}

// Takes the same run through the cached font path and copies the shape into a Capture. A null
// shape counts as not measured and keeps the other defaults, just as FormerCapture returns early
// when the extent fails.
Capture CapturedNow(const sl::StyleRecord& style, const std::wstring& text)
{
    Capture capture;
    std::shared_ptr<const sl::GlyphRunShape> shape = sl::CCachedRunFont(style).Shape(text.data(), text.size());
    capture.measured = shape != nullptr;
    if (shape) {
        capture.advance = shape->advance;
        capture.outlined = shape->outlined;
        capture.types = shape->types;
        capture.points = shape->points;
    }
    return capture;
}

struct RunCase {
    const wchar_t* face;
    // Font size in 1/64 units: 48 * 64 = 3072 stands for size 48. RunStyle passes it on unscaled.
    double size64ths;
    int32_t weight;
    bool italic;
    bool underline;
    const wchar_t* text;
};

// Besides plain text the runs cover a character outside the 16-bit range, which takes two wchar_t
// units, a face name meant to be missing so that GDI substitutes another, and a lone space, which
// has an advance but no ink. The second test picks entry 1 by index.
const RunCase kRuns[] = {
    {L"Arial", 48 * 64, FW_NORMAL, false, false, L"Line 17 of forty"},
    {L"Arial", 12 * 64, FW_BOLD, false, false, L"words of a long plain cue that wraps over the picture"},
    {L"Liberation Serif", 30 * 64, FW_NORMAL, true, true, L"Italic, underlined"},
    {L"DejaVu Sans", 20 * 64, FW_NORMAL, false, false, L"a\U0001D49Cb fi ffl"},
    {L"No Such Face Sublayer", 24 * 64, FW_NORMAL, false, false, L"Fallback face"},
    {L"Arial", 24 * 64, FW_NORMAL, false, false, L" "},
};

sl::StyleRecord RunStyle(const RunCase& c)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.faceName = c.face;
    style.fontSize = c.size64ths;
    style.weight = c.weight;
    style.italic = c.italic;
    style.underline = c.underline;
    return style;
}

TEST(CaptureDC, RunsCapturedOnManyThreadsAtOnceEqualTheSharedContextsCaptures)
{
    // Keeps the shared context alive for the whole test; FormerCapture needs it.
    sl::CSharedTextDCUser user;
    ASSERT_TRUE(user.Valid());
    sltest::CGlyphCacheOff off; // every run is captured, none taken from the cache
    // Filled completely before any thread starts and only read afterwards, so the threads need no
    // lock for it.
    std::vector<Capture> expected;
    for (const RunCase& c : kRuns) {
        expected.push_back(FormerCapture(RunStyle(c), c.text));
        EXPECT_TRUE(expected.back().measured);
    }
    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    std::atomic<int> wrong{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            // Spins until all eight threads have arrived, so that their first captures really
            // overlap instead of running one after another as the threads are created.
            while (ready.load() < kThreads) {
            }
            for (int round = 0; round < kRounds; ++round) {
                // Each thread begins at a different entry and walks on by one per round. With 8
                // threads and 6 runs, threads 0 and 6 ask for the same run in a round while others
                // ask for different ones, and six rounds take each thread through the whole table.
                const size_t k = (size_t(t) + size_t(round)) % std::size(kRuns);
                // Mismatches are only counted here and judged after the join, on the main thread.
                if (!(CapturedNow(RunStyle(kRuns[k]), kRuns[k].text) == expected[k]))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    for (size_t k = 0; k < std::size(kRuns); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(CapturedNow(RunStyle(kRuns[k]), kRuns[k].text) == expected[k]) << "and on this thread";
    }
}

TEST(CaptureDC, ThreadsWantingOneRunAtOnceCaptureItOnce)
{
    sl::CSharedTextDCUser user;
    ASSERT_TRUE(user.Valid());
    const RunCase& run = kRuns[1];
    const Capture expected = FormerCapture(RunStyle(run), run.text);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Here the cache is on. The single miss expected below requires that each round begins
        // without the run in the cache.
        sltest::CGlyphCacheBudget cache(sl::CGlyphOutlineCache::kDefaultRunBytes);
        // The counter is read before the threads start, so only the misses of this round enter the
        // difference.
        const uint64_t missesBefore = sl::GlyphOutlineCache().Runs().Read().misses;
        constexpr int kThreads = 6;
        std::atomic<int> wrong{0};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < kThreads) {
                }
                if (!(CapturedNow(RunStyle(run), run.text) == expected))
                    ++wrong;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0);
        // All six threads must have got a correct result, yet only the first may count as a miss.
        // Two misses would mean that two threads captured the same run side by side.
        EXPECT_EQ(sl::GlyphOutlineCache().Runs().Read().misses - missesBefore, 1u)
            << "one capture, the others waited for it";
    }
}

TEST(CaptureDC, KeptContextsAreBoundedAndReusable)
{
    // More contexts at once than are kept: each one is usable, and those
    // given back beyond the bound are deleted.
    std::vector<HDC> seen;
    {
        std::vector<std::unique_ptr<sl::CCaptureDC>> held;
        for (int i = 0; i < 12; ++i) {
            held.push_back(std::make_unique<sl::CCaptureDC>());
            ASSERT_TRUE(held.back()->Handle());
            // A context has to arrive in a known state. MM_TEXT keeps one logical unit equal to
            // one pixel, and an opaque background could add the text's box to the captured path.
            EXPECT_EQ(GetMapMode(held.back()->Handle()), MM_TEXT);
            EXPECT_EQ(GetBkMode(held.back()->Handle()), TRANSPARENT);
            seen.push_back(held.back()->Handle());
        }
    }
    int deleted = 0;
    // GetObjectType returns 0 for a handle that no longer names an object. Twelve contexts were
    // held at once and eight may be kept, so four must be gone.
    for (HDC dc : seen)
        deleted += GetObjectType(dc) == 0 ? 1 : 0;
    EXPECT_EQ(deleted, 12 - 8);
    // A context taken again is one of the kept ones.
    {
        sl::CCaptureDC again;
        EXPECT_NE(std::find(seen.begin(), seen.end(), again.Handle()), seen.end());
    }
    // The block above has ended, so its context is back among the kept ones and is released with
    // them.
    sl::ReleaseCaptureDCs();
    for (HDC dc : seen)
        EXPECT_EQ(GetObjectType(dc), 0u);
}

} // namespace
