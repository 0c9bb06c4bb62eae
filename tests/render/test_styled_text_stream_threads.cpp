// Two streams drawing on two threads share g_sharedTextDC: every measuring
// and outline capture is serialised process-wide, so their pixels equal
// those drawn one after the other. The shared context lives from the first
// stream to the last, whatever threads make and drop them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "render/styled_text/shared_text_dc.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;
using sltest::Dialogue;
using sltest::ScriptText;

// Animated scripts, so every frame measures and captures outlines again.
std::string ScriptA()
{
    // All three lines last 10 seconds and overlap in time. The turn ends at 5000 ms, after the
    // last frame drawn at 4640 ms, and the move has no times of its own, so it spans the whole
    // line.
    return ScriptText(Dialogue("{\\t(0,5000,\\frz360)\\bord2\\shad2}Turning around") +
                      Dialogue("{\\move(10,20,300,200)\\blur2}Moving away") +
                      Dialogue("{\\kf100}Kara{\\kf100}oke {\\kf100}line"));
}

std::string ScriptB()
{
    // None of these lines uses the Arial of script A. If one thread measured while the other's
    // font was selected in the shared context, the pixels would differ.
    return ScriptText(Dialogue("{\\fnLiberation Serif\\t(\\fscx50\\fscy200)}Stretching serif") +
                          Dialogue("{\\an8\\fnDejaVu Sans\\t(0,3000,\\frx60\\fry30)}Tilting in depth") +
                          Dialogue("{\\an5\\fnLiberation Mono\\fsp4\\t(\\fs60)}Growing"),
                      640, 360);
}

// Frames are 200 ms apart from 40 ms on, so the last one is at 40 + 23 * 200 = 4640 ms.
constexpr int kFrames = 24;

// One picture serves all frames: DrawAt clears it before drawing, and push_back stores a copy of
// its pixels.
std::vector<std::vector<uint32_t>> DrawFrames(sl::CStyledTextStream& stream)
{
    std::vector<std::vector<uint32_t>> frames;
    CTestPicture picture(320, 180);
    for (int i = 0; i < kFrames; ++i) {
        sltest::DrawAt(stream, picture, 40 + i * 200);
        frames.push_back(picture.Pixels());
    }
    return frames;
}

TEST(StyledTextStreamThreads, TwoStreamsOnTwoThreadsDrawLikeOneAfterTheOther)
{
    std::vector<std::vector<uint32_t>> expectedA, expectedB;
    {
        // The reference frames are drawn on this thread alone. The block drops both streams before
        // the rounds begin, so no stream outlives it into the threaded part.
        CStreamHolder a, b;
        ASSERT_TRUE(sltest::LoadScript(*a, ScriptA()));
        ASSERT_TRUE(sltest::LoadScript(*b, ScriptB()));
        expectedA = DrawFrames(*a);
        expectedB = DrawFrames(*b);
    }
    // Threads interleave differently on each run, so three rounds raise the chance of a clash. New
    // streams each time keep results cached by an earlier round out of the comparison.
    for (int round = 0; round < 3; ++round) {
        CStreamHolder a, b;
        ASSERT_TRUE(sltest::LoadScript(*a, ScriptA()));
        ASSERT_TRUE(sltest::LoadScript(*b, ScriptB()));
        std::vector<std::vector<uint32_t>> gotA, gotB;
        // Each thread uses its own stream and writes its own vector, so the shared text context is
        // what they contend for. The captures are by reference: both joins must come before the
        // vectors are read and the streams go.
        std::thread first([&] { gotA = DrawFrames(*a); });
        std::thread second([&] { gotB = DrawFrames(*b); });
        first.join();
        second.join();
        // Stops here on a size mismatch, before the loop indexes the frames.
        ASSERT_EQ(gotA.size(), expectedA.size());
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_TRUE(gotA[i] == expectedA[i]) << "stream A, frame " << i << ", round " << round;
            EXPECT_TRUE(gotB[i] == expectedB[i]) << "stream B, frame " << i << ", round " << round;
        }
    }
}

TEST(StyledTextStreamThreads, TheSharedContextLivesFromTheFirstStreamToTheLast)
{
    // The test needs a start without users; a stream still held elsewhere would keep the context
    // alive and make the final checks fail.
    ASSERT_EQ(sl::SharedTextDCUserCount(), 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Eight threads make and drop 50 streams each, 400 in all, so the user count rises and falls
    // under contention.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                CStreamHolder stream;
                {
                    // The global is read only under the lock. The inner block releases the lock
                    // before the holder's destructor drops the stream.
                    sl::CSharedTextDCLock lock;
                    if (!sl::g_sharedTextDC)
                        ++failures; // a living stream always finds the context
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(sl::SharedTextDCUserCount(), 0);
    // The lock can be taken with no context present; under it, the pointer must be null again
    // after the last stream has gone.
    sl::CSharedTextDCLock lock;
    EXPECT_EQ(sl::g_sharedTextDC, nullptr);
}

} // namespace
