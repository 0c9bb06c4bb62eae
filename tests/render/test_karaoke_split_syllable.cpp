// A karaoke syllable split by an override block ("{\kf100}cae{\c...}lum"):
// the part after the block carries no time of its own, so it keeps the
// secondary colour until the syllable has ended and then turns at once,
// while the first part sweeps (or switches) over the syllable's time. That
// is how libass draws such a syllable too, and karaoke scripts are timed
// against it; a run split off by an override block never borrows the
// sweep of the run before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/render/test_styled_text_stream_support.h"

namespace {

// Pixels of at least half opacity in one of the three colours of the
// script: white (the primary colour), red (the secondary colour) and yellow
// (the primary colour of the part after the block).
struct ColourCounts {
    size_t white = 0, red = 0, yellow = 0;
};

ColourCounts CountColours(const sltest::CTestPicture& picture)
{
    ColourCounts counts;
    for (uint32_t p : picture.Pixels()) {
        if (sltest::Opacity(p) < 128)
            continue;
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r > 200 && g > 200 && b > 200)
            ++counts.white;
        else if (r > 200 && g < 60 && b < 60)
            ++counts.red;
        else if (r > 200 && g > 200 && b < 60)
            ++counts.yellow;
    }
    return counts;
}

TEST(KaraokeSplitSyllable, ThePartAfterTheBlockTurnsWhenTheSyllableEnds)
{
    const std::string style = "Arial,60,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,5,"
                              "10,10,10,1";
    struct Case {
        const char* tag;
        int64_t ms;
        bool white;  // some of the first part is in its primary colour
        bool yellow; // the second part is in its primary colour
    };
    const Case cases[] = {
        {"\\kf100", 500, true, false}, {"\\kf100", 990, true, false}, {"\\kf100", 1100, true, true},
        {"\\k100", 100, true, false},  {"\\k100", 990, true, false},  {"\\k100", 1100, true, true},
    };
    for (const Case& c : cases) {
        sltest::CStreamHolder stream;
        const std::string events = sltest::Dialogue(std::string("{") + c.tag + "}cae{\\c&H00FFFF&}lum");
        ASSERT_TRUE(sltest::LoadScript(*stream, sltest::ScriptText(events, 640, 360, style)));
        sltest::CTestPicture picture(640, 360);
        ASSERT_EQ(sltest::DrawAt(*stream, picture, c.ms), S_OK) << c.tag << " at " << c.ms;
        const ColourCounts counts = CountColours(picture);
        EXPECT_EQ(counts.white > 0, c.white) << c.tag << " at " << c.ms;
        EXPECT_EQ(counts.yellow > 0, c.yellow) << c.tag << " at " << c.ms;
        // Before the end the second part is wholly in the secondary colour.
        if (!c.yellow)
            EXPECT_GT(counts.red, 0u) << c.tag << " at " << c.ms;
        else
            EXPECT_EQ(counts.red, 0u) << c.tag << " at " << c.ms;
    }
}

} // namespace
