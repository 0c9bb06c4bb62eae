/*
 * Checks a style record's defaults, its semicolon-separated text form, its comparisons and its
 * conversion to a LOGFONTW, then the field readers by themselves. The readers each cut one field
 * off the front of a string that they shorten in place, so successive calls walk through a text.
 * One full text serves several tests: it moves the fields it covers away from their defaults,
 * which makes a later reset or fallback visible. The font test needs a screen device context,
 * because expected heights depend on the screen's resolution.
 */
#include "subtitles/style_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace sl;

// The 34 fields of the text form, every one different from its default.
const wchar_t kFullText[] =
    L"11;12;13;14;7;1;1.5;2.5;3.5;4.5;&H00112233;&h445566;0x778899;4096;"
    L"1;2;3;511;128; Times New Roman;24.5;90;110;1.25;600;5;1;0;3;0.5;10;20;30;1";

TEST(StyleRecord, DefaultsAreTheUsualScriptDefaults)
{
    StyleRecord s;
    EXPECT_EQ(s.margins.left, 20);
    EXPECT_EQ(s.margins.top, 20);
    EXPECT_EQ(s.margins.right, 20);
    EXPECT_EQ(s.margins.bottom, 20);
    EXPECT_EQ(s.alignment, 2);
    EXPECT_EQ(s.borderStyle, 0);
    EXPECT_EQ(s.borderWidthX, 2.0);
    EXPECT_EQ(s.borderWidthY, 2.0);
    EXPECT_EQ(s.shadowDepthX, 2.0);
    EXPECT_EQ(s.shadowDepthY, 2.0);
    EXPECT_EQ(s.colors[kColorPrimary], 0xFFFFFFu);
    EXPECT_EQ(s.colors[kColorSecondary], 0x00FFFFu);
    EXPECT_EQ(s.colors[kColorBorder], 0u);
    EXPECT_EQ(s.colors[kColorShadow], 0u);
    EXPECT_EQ(s.alphas[kColorPrimary], 0);
    EXPECT_EQ(s.alphas[kColorShadow], 0x80);
    EXPECT_EQ(s.charset, 1);
    EXPECT_EQ(s.faceName, L"Arial");
    EXPECT_EQ(s.fontSize, 18.0);
    EXPECT_EQ(s.scaleX, 100.0);
    EXPECT_EQ(s.scaleY, 100.0);
    EXPECT_EQ(s.weight, 700);
    EXPECT_FALSE(s.italic || s.underline || s.strikeOut);
    EXPECT_EQ(s.placementReference, 2);

    StyleRecord changed;
    changed.ParseFromText(kFullText);
    // The text form has no shear field, so shear is changed by hand to show that SetDefaults
    // resets it too.
    changed.shearX = 3;
    changed.SetDefaults();
    EXPECT_TRUE(changed.Equals(s));
}

TEST(StyleRecord, ParseFromTextReadsEveryField)
{
    StyleRecord s;
    s.ParseFromText(kFullText);
    EXPECT_EQ(s.margins.left, 11);
    // The text gives the margins as left, right, top, bottom, so the second value, 12, is the
    // right margin and the third, 13, the top one.
    EXPECT_EQ(s.margins.right, 12);
    EXPECT_EQ(s.margins.top, 13);
    EXPECT_EQ(s.margins.bottom, 14);
    EXPECT_EQ(s.alignment, 7);
    EXPECT_EQ(s.borderStyle, 1);
    EXPECT_EQ(s.borderWidthX, 1.5);
    EXPECT_EQ(s.borderWidthY, 2.5);
    EXPECT_EQ(s.shadowDepthX, 3.5);
    EXPECT_EQ(s.shadowDepthY, 4.5);
    // The four colours cover the accepted notations: &H, &h and 0x prefixes for hexadecimal, and
    // plain decimal for 4096.
    EXPECT_EQ(s.colors[0], 0x00112233u);
    EXPECT_EQ(s.colors[1], 0x445566u);
    EXPECT_EQ(s.colors[2], 0x778899u);
    EXPECT_EQ(s.colors[3], 4096u);
    EXPECT_EQ(s.alphas[0], 1);
    EXPECT_EQ(s.alphas[1], 2);
    EXPECT_EQ(s.alphas[2], 3);
    EXPECT_EQ(s.alphas[3], 0xFF); // low byte of 511
    EXPECT_EQ(s.charset, 128);
    EXPECT_EQ(s.faceName, L"Times New Roman"); // leading blank dropped
    EXPECT_EQ(s.fontSize, 24.5);
    EXPECT_EQ(s.scaleX, 90.0);
    EXPECT_EQ(s.scaleY, 110.0);
    EXPECT_EQ(s.letterSpacing, 1.25);
    EXPECT_EQ(s.weight, 600);
    EXPECT_TRUE(s.italic); // 5 is true
    EXPECT_TRUE(s.underline);
    EXPECT_FALSE(s.strikeOut);
    EXPECT_EQ(s.blurPasses, 3);
    EXPECT_EQ(s.gaussianBlur, 0.5);
    // The angles come in the order Z, X, Y.
    EXPECT_EQ(s.angleZ, 10.0);
    EXPECT_EQ(s.angleX, 20.0);
    EXPECT_EQ(s.angleY, 30.0);
    EXPECT_EQ(s.placementReference, 1);
    // Shear is absent from the text and keeps its default.
    EXPECT_EQ(s.shearX, 0.0);
    EXPECT_EQ(s.shearY, 0.0);
}

TEST(StyleRecord, ParseFromTextFallsBackToDefaults)
{
    const StyleRecord defaults;
    // Each text fails at a different point or for a different reason. In the last one ten fields
    // parse before the eleventh, &HZZ, fails; none of those ten values may survive.
    const wchar_t* texts[] = {
        L"",
        L"no separator at all",
        L"1;2;3;4;5;6;x;8;9;10",            // seventh field is not a number
        L";;;;",                              // empty integer field
        L"1;2;3;4;5;6;1e39;2;2;2",            // beyond single precision
        L"1;2;3;4;5;6;nan;2;2;2",
        L"1;2;3;4;5;6;7;8;9;10;&HZZ;0;0;0",  // a prefix without digits
    };
    for (const wchar_t* text : texts) {
        StyleRecord s;
        // The record is first filled with other values, so the second parse must actively restore
        // the defaults. On a fresh record, a parser that simply gave up would pass as well.
        s.ParseFromText(kFullText);
        s.ParseFromText(text);
        EXPECT_TRUE(s.Equals(defaults)) << "text: " << testing::PrintToString(std::wstring(text));
    }
}

// A text cut short lacks fields; they never take the last value again
// (which once turned border, scales and margins into one huge number).
TEST(StyleRecord, TextThatStopsEarlyKeepsTheDefaults)
{
    StyleRecord s;
    // Seven valid fields out of 34: the eighth read finds nothing left, and the seven already read
    // are dropped as well.
    s.ParseFromText(L"1;2;3;4;5;6;7");
    EXPECT_TRUE(s.Equals(StyleRecord())) << "a text missing fields leaves the defaults";
}

TEST(StyleRecord, EqualsComparesEveryFieldExactly)
{
    const StyleRecord base;
    // Each entry changes a single field to something other than its default, so an entry fails if
    // Equals ignores that field. The 1e-9 added to a border width shows that no tolerance is
    // applied. A new field in the record needs an entry here.
    std::function<void(StyleRecord&)> changes[] = {
        [](StyleRecord& s) { s.margins.left++; },
        [](StyleRecord& s) { s.margins.top++; },
        [](StyleRecord& s) { s.margins.right++; },
        [](StyleRecord& s) { s.margins.bottom++; },
        [](StyleRecord& s) { s.alignment = 5; },
        [](StyleRecord& s) { s.borderStyle = 1; },
        [](StyleRecord& s) { s.borderWidthX += 1e-9; },
        [](StyleRecord& s) { s.borderWidthY = 0; },
        [](StyleRecord& s) { s.shadowDepthX = 0; },
        [](StyleRecord& s) { s.shadowDepthY = 0; },
        [](StyleRecord& s) { s.colors[0] = 1; },
        [](StyleRecord& s) { s.colors[1] = 1; },
        [](StyleRecord& s) { s.colors[2] = 1; },
        [](StyleRecord& s) { s.colors[3] = 1; },
        [](StyleRecord& s) { s.alphas[0] = 1; },
        [](StyleRecord& s) { s.alphas[1] = 1; },
        [](StyleRecord& s) { s.alphas[2] = 1; },
        [](StyleRecord& s) { s.alphas[3] = 1; },
        [](StyleRecord& s) { s.charset = 0; },
        [](StyleRecord& s) { s.faceName = L"arial"; }, // letter case counts
        [](StyleRecord& s) { s.fontSize = 20; },
        [](StyleRecord& s) { s.scaleX = 99; },
        [](StyleRecord& s) { s.scaleY = 99; },
        [](StyleRecord& s) { s.letterSpacing = 1; },
        [](StyleRecord& s) { s.weight = 400; },
        [](StyleRecord& s) { s.italic = true; },
        [](StyleRecord& s) { s.underline = true; },
        [](StyleRecord& s) { s.strikeOut = true; },
        [](StyleRecord& s) { s.blurPasses = 1; },
        [](StyleRecord& s) { s.gaussianBlur = 1; },
        [](StyleRecord& s) { s.angleZ = 1; },
        [](StyleRecord& s) { s.angleX = 1; }, // the second angle
        [](StyleRecord& s) { s.angleY = 1; },
        [](StyleRecord& s) { s.shearX = 1; },
        [](StyleRecord& s) { s.shearY = 1; },
        [](StyleRecord& s) { s.placementReference = 1; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        StyleRecord s;
        changes[i](s);
        EXPECT_FALSE(s.Equals(base)) << "change " << i;
        // Asked both ways round, as equality has to be symmetric.
        EXPECT_FALSE(base.Equals(s)) << "change " << i;
        StyleRecord copy = s;
        EXPECT_TRUE(copy.Equals(s)) << "change " << i;
    }
    // EqualsFontFields ignores the left margin but not angleX. The margin stays changed for the
    // second check, so angleX alone turns the answer.
    StyleRecord fontOnly;
    fontOnly.margins.left = 0;
    EXPECT_TRUE(fontOnly.EqualsFontFields(base));
    fontOnly.angleX = 1;
    EXPECT_FALSE(fontOnly.EqualsFontFields(base));
}

TEST(StyleRecord, ToLogFont)
{
    const int dpi = GetScreenLogPixelsY();
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // EXPECT rather than ASSERT, so that a mismatch still reaches ReleaseDC; each GetDC needs its
    // release.
    EXPECT_EQ(dpi, GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(nullptr, dc);

    struct Case {
        double size;
        // 17.6 + 0.5 = 18.1 gives 18 and 17.4 + 0.5 = 17.9 gives 17. Truncation goes towards zero,
        // so -3 + 0.5 = -2.5 gives -2, not -3.
        int points; // size + 0.5, truncated
    } sizes[] = {{18, 18}, {17.6, 18}, {17.4, 17}, {0, 0}, {-3, -2}};
    for (const Case& c : sizes) {
        StyleRecord s;
        s.fontSize = c.size;
        LOGFONTW font = {};
        s.ToLogFont(font);
        // A negative lfHeight asks GDI for a character height rather than a cell height. At 96
        // dpi, 18 points become -MulDiv(18, 96, 72) = -24.
        EXPECT_EQ(font.lfHeight, -MulDiv(c.points, dpi, 72)) << c.size;
    }

    StyleRecord s;
    s.faceName = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"; // 40 characters
    s.charset = 128;
    s.weight = 400;
    s.italic = true;
    s.strikeOut = true;
    LOGFONTW font;
    // The fill pattern shows which members ToLogFont writes, and it leaves no zero behind that
    // could pass for the name's terminator.
    memset(&font, 0x5A, sizeof(font));
    s.ToLogFont(font);
    // lfFaceName holds 32 characters with its terminator, so 31 of the 40 remain: the 26 capitals
    // and "abcde".
    EXPECT_EQ(std::wstring(font.lfFaceName), L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
    EXPECT_EQ(font.lfCharSet, 128);
    EXPECT_EQ(font.lfWeight, 400);
    // A set flag is stored as 0xFF, not 1.
    EXPECT_EQ(font.lfItalic, 0xFF);
    EXPECT_EQ(font.lfUnderline, 0);
    EXPECT_EQ(font.lfStrikeOut, 0xFF);
    // Members the record does not own stay as the caller set them.
    EXPECT_EQ(font.lfWidth, 0x5A5A5A5A);
    EXPECT_EQ(font.lfQuality, 0x5A);

    s.fontSize = std::numeric_limits<double>::quiet_NaN();
    s.ToLogFont(font);
    // Not a number becomes height 0, with which GDI picks a default height.
    EXPECT_EQ(font.lfHeight, 0);
    // Sizes beyond any cell height saturate at the largest one (MulDiv's
    // overflow answer of -1 would make them one-pixel fonts).
    s.fontSize = 1e300;
    s.ToLogFont(font);
    EXPECT_EQ(font.lfHeight, -INT32_MAX);
    s.fontSize = -1e300;
    s.ToLogFont(font);
    // A negative size flips the sign of the height, so this one saturates at the positive end.
    EXPECT_EQ(font.lfHeight, INT32_MAX);
}

// The calls build on each other: each one removes the field and its separator from source, and the
// next continues with what is left.
TEST(StyleFields, TakeField)
{
    std::wstring source = L"a,b";
    EXPECT_EQ(TakeField(source, L','), L"a");
    EXPECT_EQ(source, L"b");
    EXPECT_EQ(TakeField(source, L','), L"b");
    EXPECT_EQ(source, L""); // no separator: the rest is consumed
    EXPECT_THROW(TakeField(source, L','), CFieldMissingError); // never the same field again
    source = L"  \t name ,x";
    EXPECT_EQ(TakeField(source, L','), L"name "); // only the left end is trimmed
    source = L"";
    // The same empty source threw CFieldMissingError above, so both expectations hold only because
    // that type is also a CFieldError.
    EXPECT_THROW(TakeField(source, L','), CFieldError);
    source = L"  \t";
    EXPECT_THROW(TakeField(source, L','), CFieldError);
    // EXPECT_THROW does not show the exception's contents, so the code is read in a handler.
    try {
        TakeField(source, L',');
    } catch (const CFieldError& e) {
        EXPECT_EQ(e.Code(), 1);
    }
}

TEST(StyleFields, TakeIntField)
{
    // Reading stops at the first character that is no digit, which is why "12px" and a closing &
    // are accepted. Decimal values beyond the range stop at the int32 limits. Hexadecimal ones
    // fill the 32 bits, so &HFF000000 comes out as -16777216.
    struct Case {
        const wchar_t* field;
        int32_t value;
    } cases[] = {
        {L"12", 12},
        {L" -7 ", -7},
        {L"+3", 3},
        {L"12px", 12},
        {L"&HFF", 255},
        {L"&hff", 255},
        {L"0xFF", 255},
        {L"&H00FFFFFF&", 0x00FFFFFF},
        {L"&HFF000000", static_cast<int32_t>(0xFF000000u)},
        {L"&H1FFFFFFFFF", static_cast<int32_t>(0xFFFFFFFFu)},
        {L"99999999999", INT32_MAX},
        {L"-99999999999", INT32_MIN},
        {L"0X10", 0}, // not one of the prefixes: decimal 0
    };
    for (const Case& c : cases) {
        // The appended rest proves that exactly the field and its separator are consumed, even
        // when part of the field was ignored.
        std::wstring source = std::wstring(c.field) + L";rest";
        EXPECT_EQ(TakeIntField(source, L';'), c.value) << testing::PrintToString(std::wstring(c.field));
        EXPECT_EQ(source, L"rest");
    }
    // These have no digit where the number should start; that, unlike trailing text, is an error.
    for (const wchar_t* bad : {L"x", L"&H", L"&HZZ", L"-", L""}) {
        std::wstring source = bad;
        EXPECT_THROW(TakeIntField(source, L';'), CFieldError) << testing::PrintToString(std::wstring(bad));
    }
}

TEST(StyleFields, TakeFloatField)
{
    // The results can be compared with EXPECT_EQ because the expected numbers are exact in single
    // precision, or, for 0.1, rounded to it first. Comparing with the double 0.1 would fail.
    struct Case {
        const wchar_t* field;
        double value;
    } cases[] = {
        {L"1.5", 1.5},
        {L" -3.25 ", -3.25},
        {L"+2", 2},
        {L"0.1", static_cast<double>(0.1f)}, // single precision, widened
        {L"7px", 7},
    };
    for (const Case& c : cases) {
        std::wstring source = c.field;
        EXPECT_EQ(TakeFloatField(source, L';'), c.value) << testing::PrintToString(std::wstring(c.field));
    }
    // 1e39 lies above the largest float, about 3.4e38. The words inf and nan are refused although
    // the C library's parsers accept them.
    for (const wchar_t* bad : {L"abc", L"1e39", L"inf", L"nan", L".", L""}) {
        std::wstring source = bad;
        EXPECT_THROW(TakeFloatField(source, L';'), CFieldError) << testing::PrintToString(std::wstring(bad));
    }
}

} // namespace
