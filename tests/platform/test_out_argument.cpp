#include "platform/out_argument.h"

#include <gtest/gtest.h>

namespace {

TEST(OutArgument, AValueGoesOutAndANullOutIsRefused)
{
    RECT area = {1, 2, 3, 4};
    EXPECT_EQ(sl::SetOut(&area, RECT{5, 6, 7, 8}), S_OK);
    EXPECT_EQ(area.left, 5);
    EXPECT_EQ(area.bottom, 8);

    // A value of another type is converted as an assignment would.
    int frames = -1;
    EXPECT_EQ(sl::SetOut(&frames, 12L), S_OK);
    EXPECT_EQ(frames, 12);

    EXPECT_EQ(sl::SetOut(static_cast<RECT*>(nullptr), area), E_POINTER);
    EXPECT_EQ(sl::SetOut(static_cast<int*>(nullptr), 0), E_POINTER);
}

} // namespace
