// Whole frames with the glyph outline cache on, with a budget small enough
// to evict all the time, and off (every outline from GDI, as before the
// cache): animated and static scripts must draw the same pixels at every
// frame, on one thread and on several at once, and an animated line asks
// GDI nothing after its first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "render/raster/glyph_outline_cache.h"
#include "tests/render/test_glyph_cache_support.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;

constexpr int kWidth = 480;
constexpr int kHeight = 270;

// Border 2, shadow 1.5: every pass of the painter runs.
const std::string kStyle =
    "Arial,32,&H00FFFFFF,&H000000FF,&H00102030,&H80000000,0,0,0,0,100,100,0,0,1,2,1.5,2,10,10,10,1";
const std::string kVerticalStyle =
    "@Arial,32,&H00FFFFFF,&H000000FF,&H00102030,&H80000000,0,0,0,0,100,100,0,0,1,2,1.5,5,10,10,10,1";

struct ScriptCase {
    const char* name;
    std::string events;
    std::string style;
};

std::string Events(std::initializer_list<std::string> texts)
{
    std::string events;
    for (const std::string& text : texts)
        events += sltest::Dialogue(text, "", "0:00:00.00", "0:00:03.00");
    return events;
}

const std::vector<ScriptCase>& Scripts()
{
    static const std::vector<ScriptCase> scripts = {
        {"turning", Events({"{\\an5\\pos(240,135)\\t(\\frz360)}Turning sign"}), kStyle},
        {"moving and turning",
         Events({"{\\move(40,200,400,120)\\t(\\frz-40)}Moving sign", "{\\an8}A static line above"}), kStyle},
        {"growing", Events({"{\\an5\\pos(240,135)\\t(\\fscx160\\fscy60)}Growing line"}), kStyle},
        {"shearing", Events({"{\\an5\\pos(240,135)\\t(\\fax0.6\\fay-0.2)}Sheared line"}), kStyle},
        {"three axes", Events({"{\\an5\\pos(240,135)\\t(\\frx70\\fry50\\frz20)}Tilting line"}), kStyle},
        {"vertical font",
         Events(
             {"{\\an5\\pos(240,135)\\frz270}Vertical", "{\\an5\\pos(120,135)\\t(\\frz90)}Turning vertical"}),
         kVerticalStyle},
        {"spacing",
         Events({"{\\an5\\pos(240,100)\\fsp4\\t(\\frz30)}Spaced out", "{\\an2\\t(\\fsp12)}Spreading"}),
         kStyle},
        {"font size", Events({"{\\an5\\pos(240,135)\\t(\\fs60)}Swelling"}), kStyle},
        {"karaoke and colours",
         Events({"{\\an8\\kf50}Ka{\\kf50}ra{\\kf80}o{\\kf80}ke {\\t(\\c&H0000FF&\\frz5)}line",
                 "Two words\\Nover two lines"}),
         kStyle},
        {"static", Events({"A plain static line", "{\\an8\\b1\\i1}Bold italic"}), kStyle},
    };
    return scripts;
}

// Every 90 ms over the cues' three seconds.
std::vector<int64_t> FrameTimes()
{
    std::vector<int64_t> times;
    for (int64_t ms = 0; ms < 3000; ms += 90)
        times.push_back(ms);
    return times;
}

using Frames = std::vector<std::vector<uint32_t>>;

Frames DrawFrames(const ScriptCase& script)
{
    Frames frames;
    CStreamHolder stream;
    EXPECT_TRUE(
        sltest::LoadScript(*stream, sltest::ScriptText(script.events, kWidth, kHeight, script.style)));
    CTestPicture picture(kWidth, kHeight);
    for (int64_t ms : FrameTimes()) {
        EXPECT_EQ(sltest::DrawAt(*stream, picture, ms), S_OK);
        frames.push_back(picture.Pixels());
    }
    return frames;
}

void ExpectSameFrames(const Frames& got, const Frames& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    const std::vector<int64_t> times = FrameTimes();
    for (size_t f = 0; f < got.size(); ++f)
        EXPECT_TRUE(got[f] == expected[f]) << "frame at " << times[f] << " ms differs";
}

Frames DrawWithoutCache(const ScriptCase& script)
{
    sltest::CGlyphCacheOff off;
    return DrawFrames(script);
}

TEST(StyledTextGlyphCache, FramesEqualThoseDrawnWithoutTheCache)
{
    for (const ScriptCase& script : Scripts()) {
        SCOPED_TRACE(script.name);
        const Frames reference = DrawWithoutCache(script);
        size_t drawn = 0;
        for (const std::vector<uint32_t>& frame : reference)
            drawn += std::any_of(frame.begin(), frame.end(),
                                 [](uint32_t p) { return p != sl::kClearPicturePixel; });
        EXPECT_EQ(drawn, reference.size()) << "frames without text prove nothing";

        sltest::CGlyphCacheBudget cache(sl::CGlyphOutlineCache::kDefaultRunBytes);
        SCOPED_TRACE("cache on");
        ExpectSameFrames(DrawFrames(script), reference);
        EXPECT_LE(sl::GlyphOutlineCache().Runs().Read().bytes, sl::CGlyphOutlineCache::kDefaultRunBytes);
        SCOPED_TRACE("cache warm");
        ExpectSameFrames(DrawFrames(script), reference);
    }
}

// A budget of a third of what a script's frames store: runs are evicted
// (or refused, when one alone exceeds it) while the frames are drawn, and
// what is stored never exceeds it.
TEST(StyledTextGlyphCache, EvictionKeepsTheFramesAndTheBound)
{
    uint64_t evicted = 0;
    for (const ScriptCase& script : Scripts()) {
        SCOPED_TRACE(script.name);
        const Frames reference = DrawWithoutCache(script);
        size_t runBytes = 0, fontBytes = 0;
        {
            sltest::CGlyphCacheBudget measure(sl::CGlyphOutlineCache::kDefaultRunBytes);
            DrawFrames(script);
            runBytes = sl::GlyphOutlineCache().Runs().Read().bytes / 3;
            fontBytes = sl::GlyphOutlineCache().Fonts().Read().bytes / 2;
        }
        sltest::CGlyphCacheBudget cache(runBytes, fontBytes);
        const uint64_t evictions = sl::GlyphOutlineCache().Runs().Read().evictions;
        Frames frames;
        CStreamHolder stream;
        ASSERT_TRUE(sltest::LoadScript(*stream, sltest::ScriptText(script.events, kWidth, kHeight, script.style)));
        CTestPicture picture(kWidth, kHeight);
        for (int64_t ms : FrameTimes()) {
            ASSERT_EQ(sltest::DrawAt(*stream, picture, ms), S_OK);
            frames.push_back(picture.Pixels());
            ASSERT_LE(sl::GlyphOutlineCache().Runs().Read().bytes, runBytes);
            ASSERT_LE(sl::GlyphOutlineCache().Fonts().Read().bytes, fontBytes);
        }
        evicted += sl::GlyphOutlineCache().Runs().Read().evictions - evictions;
        ExpectSameFrames(frames, reference);
    }
    EXPECT_GT(evicted, 0u);
}

// The rotating line's outlines and metrics come from the cache after the
// first frame: GDI is not asked again.
TEST(StyledTextGlyphCache, AnAnimatedLineAsksGdiOnlyOnItsFirstFrame)
{
    sltest::CGlyphCacheBudget cache(sl::CGlyphOutlineCache::kDefaultRunBytes);
    const std::string events = Events({"{\\an5\\pos(240,135)\\t(\\frz360)}Turning sign",
                                       "{\\move(40,200,400,120)\\t(\\fscx150\\fax0.3)}Moving sign"});
    CStreamHolder stream;
    ASSERT_TRUE(sltest::LoadScript(*stream, sltest::ScriptText(events, kWidth, kHeight, kStyle)));
    CTestPicture picture(kWidth, kHeight);
    ASSERT_EQ(sltest::DrawAt(*stream, picture, 0), S_OK);
    sl::CGlyphOutlineCache& glyphs = sl::GlyphOutlineCache();
    const uint64_t misses = glyphs.Runs().Read().misses + glyphs.Fonts().Read().misses;
    const uint64_t hits = glyphs.Runs().Read().hits + glyphs.Fonts().Read().hits;
    for (int64_t ms = 40; ms < 2000; ms += 40)
        ASSERT_EQ(sltest::DrawAt(*stream, picture, ms), S_OK);
    EXPECT_EQ(glyphs.Runs().Read().misses + glyphs.Fonts().Read().misses, misses);
    EXPECT_GT(glyphs.Runs().Read().hits + glyphs.Fonts().Read().hits, hits + 49);
}

// Streams drawing on several threads at once share the cache (and evict
// from it under a small budget) and draw what each draws alone without it.
TEST(StyledTextGlyphCache, StreamsOnSeveralThreadsDrawWhatTheyDrawAlone)
{
    const std::vector<ScriptCase>& scripts = Scripts();
    std::vector<Frames> reference;
    for (size_t i = 0; i < 4; ++i)
        reference.push_back(DrawWithoutCache(scripts[i]));
    for (size_t budget : {size_t(6000), sl::CGlyphOutlineCache::kDefaultRunBytes}) {
        SCOPED_TRACE(budget);
        sltest::CGlyphCacheBudget cache(budget, 1024);
        std::vector<Frames> got(reference.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < reference.size(); ++i)
            threads.emplace_back([&, i] { got[i] = DrawFrames(scripts[i]); });
        for (std::thread& thread : threads)
            thread.join();
        for (size_t i = 0; i < reference.size(); ++i) {
            SCOPED_TRACE(scripts[i].name);
            ExpectSameFrames(got[i], reference[i]);
        }
        EXPECT_LE(sl::GlyphOutlineCache().Runs().Read().bytes, budget);
    }
}

} // namespace
