// Shape reuse across the frames of an animated cue: an item whose outline,
// transform and border stay as they were keeps its spans (turned lines
// included), and every frame draws what a freshly built layout draws; where
// the rotation origin moves relative to a turned line, its spans are built
// again.
#include <gtest/gtest.h>

#include <string>

#include "render/styled_text/text_item_base.h"
#include "tests/render/test_fresh_layout_frames.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

const std::string kStyle =
    "Arial,36,&H00FFFFFF,&H000000FF,&H00102030,&H80000000,0,0,0,0,100,100,0,0,1,2,1.5,2,10,10,10,1";

constexpr int64_t kNeverStill = -1;

struct ReuseCase {
    const char* name;
    std::string text;
    // From the first frame at or after this time no outline is rebuilt:
    // the shapes stay still (kNeverStill: every frame rebuilds them).
    int64_t stillFromMs;
};

const ReuseCase kCases[] = {
    {"turned line, colour animated", "{\\an5\\pos(240,135)\\frz30\\t(\\c&H0000FF&\\3c&HFF0000&)}Turned line", 0},
    {"tilted line, fading border", "{\\an5\\pos(240,135)\\frx40\\fry-30\\t(\\3a&HFF&)}Tilted line", 0},
    {"turned line, blur animated", "{\\an5\\pos(240,135)\\frz-15\\t(\\blur3)}Blurring line", 0},
    {"unturned, colour animated", "{\\an5\\pos(240,135)\\t(\\c&H00FF00&)}Plain line", 0},
    {"turning stopped", "{\\an5\\pos(240,135)\\t(0,300,\\frz40)}Stopped turning", 300},
    {"origin fixed, line moving", "{\\org(100,100)\\move(60,200,420,120)\\frz20}Moving about an origin",
     kNeverStill},
    {"turning", "{\\an5\\pos(240,135)\\t(\\frz90)}Turning line", kNeverStill},
    {"growing while turned", "{\\an5\\pos(240,135)\\frz25\\t(\\fscx150)}Growing line", kNeverStill},
};

TEST(StyledTextShapeReuse, AnimatedCuesDrawWhatFreshLayoutsDraw)
{
    for (const ReuseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string script =
            sltest::ScriptText(sltest::Dialogue(c.text, "", "0:00:00.00", "0:00:02.00"), 480, 270, kStyle);
        bool stillFrameSeen = false;
        ASSERT_NO_FATAL_FAILURE(sltest::ExpectFramesMatchFreshLayouts(
            script, [] { return sl::CLayoutItem::ShapesBuilt(); },
            [&](int64_t ms, uint64_t built) {
                if (ms > 0) {
                    if (c.stillFromMs == kNeverStill) {
                        EXPECT_GT(built, 0u);
                    } else if (stillFrameSeen) {
                        EXPECT_EQ(built, 0u);
                    }
                }
                stillFrameSeen = stillFrameSeen || (c.stillFromMs != kNeverStill && ms >= c.stillFromMs);
            }));
    }
}

} // namespace
