// A stream draws from the blocks its track keeps between frames: every
// frame of a played file must be the frame drawn from blocks built afresh.
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/definition_text_stream.h"
#include "tests/render/definition/definition_stream_hold.h"
#include "tests/render/definition/fragment_test_support.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;

using CStreamHold = sltest::CDefinitionStreamHold;

struct Frame {
    // Starts as a failure, so a frame that was not drawn cannot pass for a painted one.
    HRESULT hr = E_FAIL;
    RECT drawn = {};
    std::vector<uint32_t> pixels;
};

// Each call draws on a new cleared picture, so pixels left by an earlier frame cannot hide or
// cause a difference.
Frame Draw(sl::CDefinitionTextStream& stream, int64_t time)
{
    sltest::TestPicture picture(kWidth, kHeight, sl::kClearPicturePixel);
    picture.buffer.videoRect = {0, 0, kWidth, kHeight};
    Frame frame;
    frame.hr = stream.DrawFrame(&picture.buffer, time, 25.0, &frame.drawn);
    // The picture is not used after the draw, so its pixels are moved out instead of copied.
    frame.pixels = std::move(picture.pixels);
    return frame;
}

// The start, middle and last 100 ns of every segment, forwards and back.
std::vector<int64_t> FrameTimes(sl::CDefinitionTextStream& stream)
{
    std::vector<int64_t> times;
    // The walk starts from a time far before any real segment. Halving the minimum leaves room to
    // subtract from it without overflow.
    for (sl::SubtitlePosition p = stream.PositionAtTime(INT64_MIN / 2, 25.0); p != 0; p = stream.NextPosition(p)) {
        const int64_t start = stream.SegmentStartTime(p, 25.0), stop = stream.SegmentStopTime(p, 25.0);
        // For a segment from 0 to 40000000 this gives 0, 20000000 and 39999999. The stop time
        // itself is left out because the segment has ended by then.
        for (int64_t t : {start, start + (stop - start) / 2, stop - 1})
            times.push_back(t);
    }
    times.insert(times.end(), times.rbegin(), times.rend());
    return times;
}

TEST(DefinitionKeptBlocksDraw, PlayedFramesAreTheFramesOfFreshBlocks)
{
    // The two flags state what each file must exercise. Without them a file that draws nothing, or
    // that keeps no block, would pass the frame comparison without testing anything.
    const struct {
        const wchar_t* file;
        bool paints;
        bool keeps; // has still blocks
    } cases[] = {
        {L"definition\\sample.ssf", true, true},
        {L"definition\\karaoke.ssf", true, false},
        {L"definition\\renders\\features.ssf", true, true},
        {L"fuzz\\definition_render\\many_static_blocks.ssf", true, true},
        {L"fuzz\\definition_render\\path_rotation_clip.ssf", false, false},
        {L"fuzz\\definition_render\\arabic_vertical_kerning.ssf", true, true},
    };
    for (const auto& c : cases) {
        const wchar_t* file = c.file;
        const std::string name(file, file + wcslen(file));
        // Both streams play the same file at the same times. They differ in that one has its built
        // blocks dropped before each frame.
        CStreamHold kept, fresh;
        ASSERT_TRUE(kept->OpenFile(sltest::FixturePath(file), L"")) << name;
        ASSERT_TRUE(fresh->OpenFile(sltest::FixturePath(file), L"")) << name;
        size_t painted = 0;
        for (int64_t time : FrameTimes(*fresh)) {
            // This has to come before the draw: it forces the expected frame to be made from newly
            // built blocks, while the other stream goes on with what it has kept.
            fresh->Track()->ForgetBuiltBlocks();
            const Frame expected = Draw(*fresh, time);
            const Frame actual = Draw(*kept, time);
            EXPECT_EQ(actual.hr, expected.hr) << name << " at " << time;
            EXPECT_TRUE(EqualRect(&actual.drawn, &expected.drawn)) << name << " at " << time;
            EXPECT_TRUE(actual.pixels == expected.pixels) << name << " at " << time;
            // The comparison adds 1 for each painted frame, and the sum is checked against the
            // paints flag after the loop.
            painted += expected.hr == S_OK;
        }
        EXPECT_EQ(painted > 0, c.paints) << name;
        // Checked after all frames, so it tells whether the kept stream really held blocks. The
        // karaoke file is expected to end with none.
        EXPECT_EQ(kept->Track()->BuiltBlocks().Size() > 0, c.keeps) << name;
    }
}

} // namespace
