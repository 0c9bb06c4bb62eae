// Frames of an animated cue drawn by one stream, each compared with what a
// freshly loaded stream draws at that time: the check of the tests that a
// layout kept across frames (its items, shapes or overlays) draws nothing
// else than one built anew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/render/test_styled_text_stream_support.h"

namespace sltest {

// Draws script every 110 ms from 0 to 2 s, 480 x 270. For each frame,
// counted() is read before and after the kept stream draws, and
// checkBuilt(ms, difference) runs; then the frame must equal a fresh
// stream's (which draws more than 50 opaque pixels).
template <class Counter, class Check>
void ExpectFramesMatchFreshLayouts(const std::string& script, Counter counted, Check checkBuilt)
{
    CStreamHolder stream;
    ASSERT_TRUE(LoadScript(*stream, script));
    CTestPicture picture(480, 270);
    CTestPicture reference(480, 270);
    for (int64_t ms = 0; ms < 2000; ms += 110) {
        SCOPED_TRACE(ms);
        const uint64_t before = counted();
        ASSERT_EQ(DrawAt(*stream, picture, ms), S_OK);
        checkBuilt(ms, counted() - before);

        CStreamHolder fresh;
        ASSERT_TRUE(LoadScript(*fresh, script));
        ASSERT_EQ(DrawAt(*fresh, reference, ms), S_OK);
        ASSERT_GT(CountOpaque(reference), 50u);
        EXPECT_TRUE(picture.Pixels() == reference.Pixels());
    }
}

} // namespace sltest
