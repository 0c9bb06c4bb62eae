/*
 * Pins down integer arithmetic that stops at the ends of its type, and the handling of empty
 * rectangles, mostly through tables of inputs and expected results. MulDivSaturated is checked
 * twice: against fixed numbers, then against the Windows MulDiv wherever the result lies inside
 * the 32-bit range. Rectangles with no width or a negative one count as empty.
 */
#include "platform/rect_math.h"
#include "platform/saturating_math.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using sl::SaturateToInt32;
using sl::SaturatingAdd;
using sl::SaturatingAdd32;

TEST(SaturatingMath, ConversionsAndSumsStopAtTheEnds)
{
    struct Case {
        int64_t value;
        int32_t expected;
    };
    const Case conversions[] = {
        {0, 0},
        {-1, -1},
        {INT32_MAX, INT32_MAX},
        {int64_t{INT32_MAX} + 1, INT32_MAX},
        {INT32_MIN, INT32_MIN},
        {int64_t{INT32_MIN} - 1, INT32_MIN},
        {INT64_MAX, INT32_MAX},
        {INT64_MIN, INT32_MIN},
    };
    for (const Case& c : conversions)
        EXPECT_EQ(SaturateToInt32(c.value), c.expected) << c.value;

    EXPECT_EQ(SaturatingAdd32(INT32_MAX, 1), INT32_MAX);
    EXPECT_EQ(SaturatingAdd32(INT32_MIN, -1), INT32_MIN);
    // The second operand is 64 bits wide and must not be cut down first: INT64_MAX truncated to 32
    // bits is -1, and the sum would end at the wrong limit.
    EXPECT_EQ(SaturatingAdd32(INT32_MIN, INT64_MAX), INT32_MAX);
    EXPECT_EQ(SaturatingAdd32(5, -7), -2);

    EXPECT_EQ(SaturatingAdd(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(SaturatingAdd(INT64_MIN, -1), INT64_MIN);
    // Operands of opposite sign cannot overflow, so the exact sum comes out, not a limit.
    EXPECT_EQ(SaturatingAdd(INT64_MAX, INT64_MIN), -1);
    EXPECT_EQ(SaturatingAdd(INT64_MIN, INT64_MAX), -1);
    EXPECT_EQ(SaturatingAdd(40, 2), 42);
}

TEST(SaturatingMath, MulDivRoundsLikeMulDivAndSaturates)
{
    struct Case {
        int32_t a, b, c, expected;
    };
    // INT32_MIN times -1 is 2147483648, one more than INT32_MAX, so it saturates. A zero divisor
    // gives 0, where MulDiv gives -1.
    const Case cases[] = {
        {10, 96, 72, 13},         // 13.33
        {3, 1, 2, 2},             // halves away from zero
        {-3, 1, 2, -2},
        {3, -1, 2, -2},
        {-3, -1, -2, -2},
        {48, 96, 72, 64},
        {INT32_MAX, 96, 72, INT32_MAX}, // where MulDiv answers -1
        {INT32_MIN, 96, 72, INT32_MIN},
        {INT32_MIN, -1, 1, INT32_MAX},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {5, 7, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sl::MulDivSaturated(c.a, c.b, c.c), c.expected) << c.a << " x " << c.b << " / " << c.c;
    // Within the range the answers are MulDiv's own.
    for (const Case& c : cases) {
        // The product of two 32-bit values fits in 64 bits, so this cannot overflow.
        const int64_t exact = int64_t{c.a} * c.b;
        // The zero divisor is tested first to keep the divisions from running. The quotient is
        // truncated and could still round outward by one, so results at the limits are skipped
        // too, such as the row of three INT32_MAX.
        if (c.c == 0 || exact / c.c <= INT32_MIN || exact / c.c >= INT32_MAX)
            continue;
        EXPECT_EQ(sl::MulDivSaturated(c.a, c.b, c.c), MulDiv(c.a, c.b, c.c)) << c.a << " x " << c.b << " / " << c.c;
    }
}

TEST(RectMath, EmptySidesAddNothingToAUnion)
{
    const RECT a = {0, 0, 10, 10};
    const RECT b = {5, -5, 20, 8};
    const RECT zeroWidth = {100, 100, 100, 200}; // would widen the union if counted
    // The right edge lies left of the left one, which is as empty as zero width.
    const RECT inverted = {50, 50, 40, 60};
    struct Case {
        RECT first, second, expected;
    };
    // In the first row the smaller left and top (0, -5) and the larger right and bottom (20, 10)
    // win. An empty side leaves the other rectangle unchanged, whichever comes first.
    const Case cases[] = {
        {a, b, {0, -5, 20, 10}},
        {a, zeroWidth, a},
        {zeroWidth, a, a},
        {inverted, b, b},
        {RECT{}, RECT{}, RECT{}},
    };
    for (const Case& c : cases) {
        const RECT u = sl::RectUnion(c.first, c.second);
        EXPECT_EQ(u.left, c.expected.left);
        EXPECT_EQ(u.top, c.expected.top);
        EXPECT_EQ(u.right, c.expected.right);
        EXPECT_EQ(u.bottom, c.expected.bottom);
    }
}

TEST(RectMath, IntersectionOfApartRectanglesIsEmpty)
{
    // The larger left and top (5, 2) meet the smaller right and bottom (10, 8).
    const RECT i = sl::RectIntersection({0, 0, 10, 10}, {5, 2, 20, 8});
    EXPECT_EQ(i.left, 5);
    EXPECT_EQ(i.top, 2);
    EXPECT_EQ(i.right, 10);
    EXPECT_EQ(i.bottom, 8);
    EXPECT_FALSE(sl::IsEmptyRect(i));
    // Touching edges share no pixel: right and bottom are exclusive.
    EXPECT_TRUE(sl::IsEmptyRect(sl::RectIntersection({0, 0, 10, 10}, {10, 0, 20, 10})));
    // Only emptiness is asked for here; the coordinates of an empty result are not pinned.
    EXPECT_TRUE(sl::IsEmptyRect(sl::RectIntersection({0, 0, 10, 10}, {30, 30, 40, 40})));
}

} // namespace
