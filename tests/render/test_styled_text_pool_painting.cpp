// Entries are painted on the drawing thread as soon as their lines are
// prepared, while the preparation workers go on with later lines: with any
// number of workers every frame equals, pixel for pixel and in its drawn
// area and result, the frame drawn with all preparation on the drawing
// thread. The cases are the kinds of cues the peer scripts time: signs that
// move, fade and turn, turning lines with border, blur and shadow, colour
// fades, karaoke sweeps, clips, and turning lines of several layers that
// overlap (where the order of the blends shows).
#include <gtest/gtest.h>

#include <string>

#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;

const std::string kStyle =
    "Arial,28,&H00FFFFFF,&H000000FF,&H00102030,&H80000000,0,0,0,0,100,100,0,0,1,3,2,2,10,10,10,1";

std::string Cue(const std::string& text, int layer = 0)
{
    return sltest::Dialogue(text, "", "0:00:00.00", "0:00:03.00", layer);
}

// Lines in a grid, each with tags(k) after its position; rows overlap when
// rowStep is small.
template <class Tags>
std::string GridOfLines(int count, int rowStep, const Tags& tags)
{
    std::string events;
    for (int k = 0; k < count; ++k) {
        const int x = 20 + (k % 4) * 150;
        const int y = 20 + (k / 4) * rowStep;
        events += Cue("{\\an7\\pos(" + std::to_string(x) + "," + std::to_string(y) + ")" + tags(k) + "}Line " +
                          std::to_string(k + 1) + " of many",
                      k % 3);
    }
    return events;
}

std::string Turn(int k) { return "\\t(\\frz" + std::to_string(k % 2 ? 360 : -360) + ")"; }

struct PoolPaintCase {
    const char* name;
    std::string events;
};

const PoolPaintCase kCases[] = {
    {"signs: move, fade, turn",
     Cue("{\\move(40,100,560,100)\\fad(300,300)}Moving across the picture") +
         Cue("{\\an5\\pos(320,180)\\t(\\frz360)}Turning sign") +
         Cue("{\\an7\\pos(30,260)\\fad(1000,1000)\\t(\\frz-20)}Fading sign")},
    {"turning lines with blur, border and shadow", GridOfLines(24, 56, [](int k) { return "\\blur2" + Turn(k); })},
    {"turning lines of three layers overlapping",
     GridOfLines(24, 22, [](int k) { return "\\bord1\\shad1.5\\1a&H60&" + Turn(k); })},
    {"colour fades on turning lines",
     GridOfLines(12, 56, [](int k) { return "\\blur1\\t(\\c&H0000FF&\\3c&HFF8000&\\frz" + std::to_string(10 * k) + ")"; })},
    {"karaoke sweeps and a clip",
     Cue("{\\an7\\pos(20,40)\\kf40}Ka{\\kf40}ra{\\kf60}o{\\kf60}ke {\\kf80}line") +
         Cue("{\\an7\\pos(20,120)\\t(\\frz-15)\\kf100}Turning {\\kf100}karaoke") +
         Cue("{\\an7\\pos(300,200)\\clip(300,190,420,240)\\t(\\frz-30)}Clipped and turning") +
         Cue("{\\an7\\pos(60,260)\\iclip(60,250,200,290)\\t(\\frz30)}Clipped inversely")},
};

TEST(StyledTextPoolPainting, FramesEqualThoseDrawnOnOneThreadWithAnyNumberOfWorkers)
{
    const unsigned kWorkerLimits[] = {1, 2, 3, 7};
    for (const PoolPaintCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string script = sltest::ScriptText(c.events, 640, 360, kStyle);
        CStreamHolder serial;
        ASSERT_TRUE(sltest::LoadScript(*serial, script));
        serial->SetSharedPreparation(false);
        for (unsigned limit : kWorkerLimits) {
            SCOPED_TRACE(limit);
            CStreamHolder pooled;
            ASSERT_TRUE(sltest::LoadScript(*pooled, script));
            pooled->SetPreparationWorkerLimit(limit);
            sltest::ExpectSameFrames(*pooled, *serial, 3000, 170);
            EXPECT_LE(pooled->PreparationWorkerCount(), size_t(limit));
        }
    }
}

} // namespace
