// Frames whose lines need new shapes are prepared on worker threads and
// painted in order on the drawing thread: every frame equals, pixel for
// pixel, the frame drawn with all preparation on the drawing thread (the
// former way, kept as the stream's switch), over turning and static lines
// with borders, blur and shadows, wrapped cues, karaoke, clips, boxes,
// drawings and several layers; and the workers do start.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;

// The boxes case searches this string for ,1,2,1.5, (border style 1, outline 2, shadow 1.5) and
// puts border style 3 in its place. If those fields change, the search text must change too, or
// find returns npos and replace throws std::out_of_range.
const std::string kStyle =
    "Arial,28,&H00FFFFFF,&H000000FF,&H00102030,&H80000000,0,0,0,0,100,100,0,0,1,2,1.5,2,10,10,10,1";

// Four columns 150 apart and five rows 64 apart: k = 19 lands at x = 470, y = 276. The given tags
// stand before the \t and hold for the whole cue, while the angle turns 120 degrees a second, so
// the shapes differ from frame to frame.
std::string TwentyTurningLines(const std::string& tags)
{
    std::string events;
    for (int k = 0; k < 20; ++k) {
        const int x = 20 + (k % 4) * 150;
        const int y = 20 + (k / 4) * 64;
        // Layers cycle through 0, 1 and 2, so neighbours in the script lie in different layers and
        // the painting order is not the script order.
        events += sltest::Dialogue("{\\an7\\pos(" + std::to_string(x) + "," + std::to_string(y) + ")" + tags +
                                       "\\t(\\frz" + std::to_string(k % 2 ? 360 : -360) + ")}Line " +
                                       std::to_string(k + 1),
                                   "", "0:00:00.00", "0:00:03.00", k % 3);
    }
    return events;
}

struct SharedCase {
    const char* name;
    std::string events;
};

const SharedCase kCases[] = {
    {"turning lines, blur and border", TwentyTurningLines("\\blur2\\bord3")},
    {"turning lines, plain", TwentyTurningLines("\\bord0\\shad0")},
    {"turning lines, box blur, fractional shadow", TwentyTurningLines("\\be1\\shad1.7")},
    {"wrapped cue and stacked cues",
     sltest::Dialogue("A long line of dialogue that has to wrap over several lines of the picture because it is "
                      "far too wide for one",
                      "", "0:00:00.00", "0:00:03.00") +
         sltest::Dialogue("Second cue\\Nover two lines", "", "0:00:00.00", "0:00:03.00") +
         sltest::Dialogue("{\\an8}Top cue", "", "0:00:00.00", "0:00:03.00")},
    {"karaoke, clips and boxes",
     sltest::Dialogue("{\\an7\\pos(20,40)\\kf40}Ka{\\kf40}ra{\\kf60}o{\\kf60}ke", "", "0:00:00.00", "0:00:03.00") +
         sltest::Dialogue("{\\an7\\pos(20,120)\\iclip(60,110,200,150)\\frz10}Clipped inversely", "", "0:00:00.00",
                          "0:00:03.00") +
         sltest::Dialogue("{\\an7\\pos(300,200)\\clip(300,190,420,240)\\t(\\frz-30)}Clipped and turning", "",
                          "0:00:00.00", "0:00:03.00") +
         sltest::Dialogue("{\\an1\\pos(20,340)\\t(\\frz5\\3c&H00FF00&)}Boxed line\\Nin two", "", "0:00:00.00",
                          "0:00:03.00")},
    {"drawings and a moving origin",
     sltest::Dialogue("{\\an7\\pos(100,100)\\p1\\t(\\frz90)}m 0 0 l 100 0 100 40 0 40{\\p0}", "", "0:00:00.00",
                      "0:00:03.00") +
         sltest::Dialogue("{\\org(320,180)\\move(40,300,500,60)\\frz25}Moving about an origin", "", "0:00:00.00",
                          "0:00:03.00") +
         sltest::Dialogue("{\\an5\\pos(320,180)\\fad(500,500)\\t(\\fscx160\\frx30)}Growing", "", "0:00:00.00",
                          "0:00:03.00")},
};

TEST(StyledTextSharedPreparation, FramesEqualThoseWithEveryLinePreparedOnTheDrawingThread)
{
    for (const SharedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The case name picks the style: the word boxes in it turns on the opaque box, so renaming
        // a case can change what it tests. The name with "box blur" does not match.
        const bool boxed = std::string(c.name).find("boxes") != std::string::npos;
        std::string style = kStyle;
        if (boxed)
            style.replace(style.find(",1,2,1.5,"), 9, ",3,2,1.5,");
        const std::string script = sltest::ScriptText(c.events, 640, 360, style);
        CStreamHolder shared;
        CStreamHolder serial;
        ASSERT_TRUE(sltest::LoadScript(*shared, script));
        ASSERT_TRUE(sltest::LoadScript(*serial, script));
        // Switched before the first frame; the worker count of 0 checked below shows that the
        // reference frames were prepared on the drawing thread alone.
        serial->SetSharedPreparation(false);
        sltest::ExpectSameFrames(*shared, *serial, 3000, 130);
        EXPECT_EQ(serial->PreparationWorkerCount(), 0u);
        // hardware_concurrency may return 0 when the number is unknown. There, and on a single
        // core, only the start of workers goes unchecked; the pixels are still compared.
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(shared->PreparationWorkerCount(), 0u);
        }
    }
}

} // namespace
