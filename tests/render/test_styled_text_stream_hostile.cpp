// Hostile scripts: absurd tag values, floods of tags, deep nesting and giant
// drawings must draw something or nothing, never crash or hang. (The test
// runner's time limit catches a hang.)
#include <gtest/gtest.h>

#include <string>

#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;
using sltest::Dialogue;
using sltest::ScriptText;

// Feeds subtitle lines full of extreme or malformed markup to a stream and checks only that
// drawing reports success and stays inside the picture; the look of the result is not tested. Each
// input goes through one helper, which wraps it in a complete script, loads it into a new stream
// and draws it at three times, so no state passes from one input to the next. Long inputs are
// built by repeating a short piece, which keeps their size readable in the test.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// ASSERT_TRUE returns from this helper alone, so a script that fails to load is reported while the
// caller goes on with its next input.
void ExpectDrawsSafely(const std::string& text, const std::string& effect = "")
{
    CStreamHolder stream;
    ASSERT_TRUE(sltest::LoadScript(*stream, ScriptText(Dialogue(text, effect))));
    // The script's play resolution is 640 x 360, so this picture shows it at half size.
    CTestPicture picture(320, 180);
    // The line runs from 0 to 10000 ms: these are its first moment, a time early in its
    // animations, and its last millisecond.
    for (int ms : {0, 500, 9999}) {
        RECT drawn = {};
        const HRESULT hr = sltest::DrawAt(*stream, picture, ms, &drawn);
        // S_FALSE passes as well as S_OK, because a hostile line may end up with nothing to paint.
        // The code is printed in hex, the usual form of an HRESULT.
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
        // Whatever was painted lies inside the picture.
        if (!IsRectEmpty(&drawn)) {
            EXPECT_GE(drawn.left, 0);
            EXPECT_GE(drawn.top, 0);
            EXPECT_LE(drawn.right, 320);
            EXPECT_LE(drawn.bottom, 180);
        }
    }
}

TEST(StyledTextStreamHostile, AbsurdTagValues)
{
    // The numbers sit at or beyond the limits of double and of 32-bit integers, or are negative or
    // reversed where a size or an ordered range is usual. The last entries break the syntax
    // itself: unclosed braces and parentheses, broken HTML-like tags and invalid UTF-8.
    const char* texts[] = {
        "{\\fs1e308\\bord1e308\\shad-1e308\\blur1e308\\be99999999}Text",
        "{\\fs99999999\\fsp-99999999}Text",
        "{\\fscx99999999\\fscy-5\\fax1e300\\fay-1e300}Text",
        "{\\frz1e308\\frx90\\fry-90}Text",
        "{\\frx89.9999\\fry89.9999\\org(-99999999,99999999)}Text",
        "{\\pos(1e308,-1e308)}Text",
        "{\\pos(2147483647,2147483647)\\org(nan,inf)}Text",
        "{\\move(-1e9,-1e9,1e9,1e9,-2147483648,2147483647)}Text",
        "{\\fad(99999999,-99999999)}Text",
        "{\\fade(-1,9999,-9999,2147483647,-2147483648,0,5)}Text",
        "{\\k-2147483648\\kf2147483647\\ko2147483647}Kara{\\kt-99999999}oke",
        "{\\t(-5,-10,-1,\\fs999999\\frz1e300)}Text",
        "{\\t(0,0,1e-300,\\bord1000)}Text",
        "{\\t(0,1000,1e300,\\blur100)}Text",
        "{\\clip(-2147483648,-2147483648,2147483647,2147483647)}Text",
        "{\\iclip(2147483647,2147483647,-2147483648,-2147483648)}Text",
        "{\\clip(99999,m 0 0 l 1e9 0 1e9 1e9)}Text",
        "{\\clip(m 0 0 l 2147483647 0 2147483647 2147483647 0 2147483647)}Text",
        "{\\an-5\\a99\\q-9\\p-1\\pbo2147483647\\fe-1}Text",
        "{\\b-1\\b2147483647\\i9\\u-3\\s2}Text",
        "{\\1c&HFFFFFFFFFFFFFFFF&\\alpha&HZZ&\\3a-1}Text",
        "{\\fnAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA}Text",
        "{\\rNoSuchStyle\\r\\r\\r}Text",
        "{\\shad1e5\\xshad-1e5\\yshad1e5}Text",
        "Text\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\N\\NEnd",
        "{\\pos(10,10}{(((((((}{\\t(}{\\clip(}unclosed{\\",
        "<font color=\"#zzzzzz\" size=\"-99999999\" outline-level=\"1e308\"><k t=-5>x</font><b",
        "\xED\xA0\x80 lone surrogate bytes \xF0\x9F\x98",
    };
    for (const char* text : texts) {
        // Adds the script text to a failure message, which otherwise would not tell which entry
        // failed.
        SCOPED_TRACE(text);
        ExpectDrawsSafely(text);
    }
    // These go in the Effect field instead of the text. Its parts are separated by semicolons,
    // since a comma would end the field.
    ExpectDrawsSafely("Banner", "Banner;-2147483648;1;2147483647");
    ExpectDrawsSafely("Scroll", "Scroll up;-2147483648;2147483647;0;2147483647");
    ExpectDrawsSafely("Scroll", "Scroll down;2147483647;-2147483648;-5;-5");
}

TEST(StyledTextStreamHostile, TenThousandTagsInOneLine)
{
    // Five tags 2000 times make ten thousand tags in a single block.
    ExpectDrawsSafely("{" + Repeat("\\b1\\i0\\c&HFF00FF&\\bord3\\fs30", 2000) + "}Flood of tags");
    // The colour changes at each letter, so 5000 neighbouring pieces of text differ in style.
    ExpectDrawsSafely(Repeat("{\\c&H0000FF&}a{\\c&H00FF00&}b", 2500));
    ExpectDrawsSafely(Repeat("{\\t(0,1000,\\frz10)}", 10000) + "Animated ten thousand times");
}

TEST(StyledTextStreamHostile, NestedAnimationsAndParentheses)
{
    // Balanced nesting 10000 levels deep; a parser that calls itself once per level would need
    // that much stack.
    ExpectDrawsSafely("{" + Repeat("\\t(", 10000) + "\\frz30" + Repeat(")", 10000) + "}Nested");
    // The same depth without a single closing parenthesis, so the search for the end fails at each
    // level.
    ExpectDrawsSafely("{" + Repeat("\\t(0,1000,", 10000) + "}Unclosed nesting");
    ExpectDrawsSafely("{\\pos" + Repeat("(", 20000) + "}Parentheses");
}

TEST(StyledTextStreamHostile, GiantDrawingsAndWords)
{
    ExpectDrawsSafely("{\\p1}m 0 0 l 1000000000 0 1000000000 1000000000 0 1000000000");
    ExpectDrawsSafely("{\\p1}m -2147483648 -2147483648 b 2147483647 0 0 2147483647 5 5");
    // 50000 repeats of three points give 150000 line segments crossing the picture, with a wide
    // border and a blur on top.
    ExpectDrawsSafely("{\\p1\\bord20\\blur10}m 0 0 " + Repeat("l 300 170 0 170 300 0 ", 50000));
    ExpectDrawsSafely("{\\p1}m 0 0 s " + Repeat("100 0 100 100 0 100 ", 20000) + "c");
    // 30000 separate figures of two points each, none of which encloses an area.
    ExpectDrawsSafely("{\\p1}" + Repeat("m 0 0 l 10 10 ", 30000));
    ExpectDrawsSafely("{\\p1}" + Repeat("x", 100000));
    // One word without a blank, so there is no ordinary place to wrap it; the next script has 3000
    // places.
    ExpectDrawsSafely(Repeat("W", 20000));
    ExpectDrawsSafely("{\\fs200}" + Repeat("W ", 3000));
}

} // namespace
