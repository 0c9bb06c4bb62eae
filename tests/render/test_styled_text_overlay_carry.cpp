// Overlays carried across the frames of an animated cue: where a rebuilt
// layout keeps an item whose shape did not change, the item keeps its
// overlays while its blur stays, so a line animated in colour or
// transparency only blends after its first frame; where the blur changes,
// the overlays are built again, and an overlay of an old blur is never
// drawn (the shadow's other sub-pixel phase included). Every frame draws
// what a freshly built layout draws.
#include <gtest/gtest.h>

#include <string>

#include "render/raster/glyph_rasterizer.h"
#include "tests/render/test_fresh_layout_frames.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

// Border 2, a shadow 1.5 pixels away (a second sub-pixel phase per item),
// border style 1 or 3 (the opaque box) as given.
std::string StyleWithBorderStyle(int borderStyle)
{
    return "Arial,36,&H00FFFFFF,&H000000FF,&H00102030,&H80000000,0,0,0,0,100,100,0,0," +
           std::to_string(borderStyle) + ",2,1.5,2,10,10,10,1";
}

constexpr int64_t kAlwaysBuilds = -1;

struct CarryCase {
    const char* name;
    int borderStyle;
    std::string text;
    // From the first frame at or after this time no overlay is built
    // (kAlwaysBuilds: every frame builds some).
    int64_t stillFromMs;
};

const CarryCase kCases[] = {
    {"colour animated", 1, "{\\an5\\pos(240,135)\\t(\\c&H0000FF&\\3c&HFF0000&)}Colour line", 110},
    {"transparency animated", 1, "{\\an5\\pos(240,135)\\t(\\1a&H80&\\3a&HC0&)}Fading line", 110},
    {"turned, colour animated", 1, "{\\an5\\pos(240,135)\\frz30\\t(\\c&H0000FF&)}Turned line", 110},
    {"shadow growing", 1, "{\\an5\\pos(240,135)\\t(\\shad4)}Shadow line", kAlwaysBuilds},
    {"blur growing", 1, "{\\an5\\pos(240,135)\\t(\\blur3)}Blurring line", kAlwaysBuilds},
    {"blur growing, then still", 1, "{\\an5\\pos(240,135)\\t(0,500,\\blur3)}Blur then still", 660},
    {"box blur stepping", 1, "{\\an5\\pos(240,135)\\t(0,800,\\be3)}Box blur line", 990},
    {"opaque box, colour animated", 3, "{\\an5\\pos(240,135)\\t(\\3c&H00FF00&)}Boxed line", kAlwaysBuilds},
    {"origin fixed, line moving", 1, "{\\org(100,100)\\move(60,200,420,120)}Moving about an origin",
     kAlwaysBuilds},
};

TEST(StyledTextOverlayCarry, AnimatedCuesDrawWhatFreshLayoutsDrawAndBuildOverlaysOnlyWhenNeeded)
{
    for (const CarryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string script = sltest::ScriptText(sltest::Dialogue(c.text, "", "0:00:00.00", "0:00:02.00"),
                                                      480, 270, StyleWithBorderStyle(c.borderStyle));
        ASSERT_NO_FATAL_FAILURE(sltest::ExpectFramesMatchFreshLayouts(
            script, [] { return sl::CGlyphRasterizer::OverlaysBuilt(); },
            [&](int64_t ms, uint64_t built) {
                if (c.stillFromMs != kAlwaysBuilds && ms >= c.stillFromMs) {
                    EXPECT_EQ(built, 0u);
                }
            }));
    }
}

} // namespace
