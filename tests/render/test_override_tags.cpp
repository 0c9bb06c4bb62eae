// The override tags: name resolution with glued values, argument splitting,
// value readers, and what each tag does to the run style, the layout and
// the parse state.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <cwchar>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "render/styled_text/drawing_item.h"
#include "render/raster/glyph_rasterizer.h"
#include "render/styled_text/override_tags.h"
#include "tests/render/test_entry_layout_support.h"
#include "tests/support/test_seed.h"

namespace {

using sl::StyleRecord;
using sltest::CLayoutFixture;

// A tag's value is glued to its name, so the resolver must find where the name ends. Where several
// names fit, the longest wins: "fscx120" gives "fscx" and "120", although "fsc" and "fs" also fit.
// List tags match just when the text equals the name, so "posx" falls back to "p" with "osx" left,
// and "clip2" to "c" with "lip2".
TEST(OverrideTagNames, LongerNamesWinAndListTagsNeedExactNames)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* name; // null: unknown
        const wchar_t* rest;
    };
    // Case counts: "K50" and "k50" resolve to different tags, and "Bord2" to none. "tx" is unknown
    // because "t" is a list tag, which takes no glued text, and no other name begins the text.
    const Case cases[] = {
        {L"bord2.5", L"bord", L"2.5"}, {L"b1", L"b", L"1"},           {L"blur3", L"blur", L"3"},
        {L"be1", L"be", L"1"},         {L"iclip", L"iclip", L""},     {L"i1", L"i", L"1"},
        {L"fscx120", L"fscx", L"120"}, {L"fsc", L"fsc", L""},         {L"fsp2", L"fsp", L"2"},
        {L"fs+2", L"fs", L"+2"},       {L"kt5", L"kt", L"5"},         {L"kf50", L"kf", L"50"},
        {L"K50", L"K", L"50"},         {L"ko50", L"ko", L"50"},       {L"k50", L"k", L"50"},
        {L"shad2", L"shad", L"2"},     {L"s1", L"s", L"1"},           {L"alpha&H80&", L"alpha", L"&H80&"},
        {L"an5", L"an", L"5"},         {L"a5", L"a", L"5"},           {L"pbo-5", L"pbo", L"-5"},
        {L"pos", L"pos", L""},         {L"p1", L"p", L"1"},           {L"posx", L"p", L"osx"},
        {L"1c&HFF&", L"1c", L"&HFF&"}, {L"frz30", L"frz", L"30"},     {L"fr30", L"fr", L"30"},
        {L"fnArial", L"fn", L"Arial"}, {L"xbord1", L"xbord", L"1"},   {L"t", L"t", L""},
        {L"move", L"move", L""},       {L"fad", L"fad", L""},         {L"fade", L"fade", L""},
        {L"q2", L"q", L"2"},           {L"rAlt", L"r", L"Alt"},       {L"fe128", L"fe", L"128"},
        {L"tx", nullptr, L""},         {L"Bord2", nullptr, L""},      {L"zzz", nullptr, L""},
        {L"clip2", L"c", L"lip2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text).c_str());
        std::wstring_view rest;
        const wchar_t* name = sl::ResolveOverrideTagName(c.text, rest);
        // For an unknown name the null result is the whole check; what the resolver leaves in rest
        // is not tested here.
        if (!c.name) {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        ASSERT_NE(name, nullptr);
        // Both sides are wchar_t pointers, so one is wrapped in a string to compare characters
        // rather than addresses.
        EXPECT_EQ(std::wstring(name), c.name);
        EXPECT_EQ(std::wstring(rest), c.rest);
    }
}

// Compares the table with a hand-written list in both directions, so a tag added to or dropped
// from the table fails here until the list follows. The last loop then checks that no name is
// shadowed by a shorter one: "fscx" must come back as "fscx" with nothing cut off, not as "fsc".
TEST(OverrideTagNames, TableHoldsEveryPublicTagOnceAndEachResolvesToItself)
{
    // The tags of the sectioned-script override language, by kind.
    const std::set<std::wstring> known = {
        L"1c", L"2c", L"3c", L"4c", L"c", L"1a", L"2a", L"3a", L"4a", L"alpha",            // colours
        L"an", L"a", L"q", L"pos", L"move", L"org", L"fade", L"fad", L"clip", L"iclip", // placement
        L"b", L"i", L"u", L"s", L"fn", L"fs", L"fe", L"fscx", L"fscy", L"fsc", L"fsp",    // font
        L"frx", L"fry", L"frz", L"fr", L"fax", L"fay",                                     // transforms
        L"bord", L"xbord", L"ybord", L"shad", L"xshad", L"yshad", L"be", L"blur",          // outline
        L"k", L"K", L"kf", L"ko", L"kt",                                                   // karaoke
        L"p", L"pbo", L"r", L"t",                                                          // the rest
    };
    const std::vector<std::wstring> names = sl::OverrideTagNames();
    std::set<std::wstring> seen;
    for (const std::wstring& name : names) {
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        EXPECT_TRUE(known.count(name)) << "not a tag of the language: " << name;
    }
    for (const std::wstring& name : known)
        EXPECT_TRUE(seen.count(name)) << "missing from the table: " << name;
    for (const std::wstring& name : names) {
        std::wstring_view rest;
        const wchar_t* resolved = sl::ResolveOverrideTagName(name, rest);
        ASSERT_NE(resolved, nullptr) << std::string(name.begin(), name.end());
        EXPECT_EQ(std::wstring(resolved), name);
    }
}

// The resolution a walk over the whole table gives: the longest name that
// the text starts with (list names only when they equal the text).
const wchar_t* ResolveByWalk(std::wstring_view text, std::wstring_view& rest)
{
    // These names must equal the whole text. The set is kept by hand: a list tag that is new to
    // the table has to be added here too, or the walk would accept it with glued text and disagree
    // with the resolver.
    static const std::set<std::wstring> listNames = {L"clip", L"iclip", L"fade", L"fad", L"move",
                                                     L"org",  L"pos",   L"t"};
    // Static, because the function returns a pointer into one of these strings; with a local
    // vector it would dangle as soon as the call ended.
    static const std::vector<std::wstring> names = sl::OverrideTagNames();
    const std::wstring* best = nullptr;
    for (const std::wstring& name : names) {
        // substr clamps its length, so a text shorter than the name compares unequal instead of
        // throwing.
        const bool match = listNames.count(name) ? text == name : text.substr(0, name.size()) == name;
        // Two different names that both begin the same text cannot have the same length, so the
        // strict comparison leaves no ties and the table's order has no influence on the result.
        if (match && (!best || name.size() > best->size()))
            best = &name;
    }
    rest = best ? text.substr(best->size()) : std::wstring_view();
    return best ? best->c_str() : nullptr;
}

// Runs the resolver and the plain walk over the same generated texts and expects the same name and
// the same rest, so a faster lookup in the resolver cannot drift from the longest-match rule.
TEST(OverrideTagNames, ResolveAsAWalkOverTheWholeTable)
{
    // Starting points that the names below do not produce: empty text, first characters outside
    // ASCII, a bracket, a digit that begins no tag, and capitals, which must not match lower-case
    // names.
    std::vector<std::wstring> texts = {L"", L"\u00E9t", L"\u4E2D1", L"(", L"0", L"zzz", L"T1", L"FS12"};
    for (const std::wstring& name : sl::OverrideTagNames())
        for (const wchar_t* tail : {L"", L"1", L"x", L"(", L"&H80&", L"c", L"ord2", L"a5"}) {
            // Some tails turn one name into another: "b" with "ord2" makes "bord2", which must
            // resolve to "bord", and "fs" with "c" makes "fsc".
            texts.push_back(name + tail);
            // With the last character dropped, texts stop just short of a name: "fsc" becomes
            // "fs", and "1c" becomes "1", which the tail "c" completes again. A one-letter name
            // leaves the tail alone.
            texts.push_back(name.substr(0, name.size() - 1) + tail);
        }
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(testing::Message() << std::string(text.begin(), text.end()).c_str());
        std::wstring_view rest, expectedRest;
        const wchar_t* name = sl::ResolveOverrideTagName(text, rest);
        const wchar_t* expected = ResolveByWalk(text, expectedRest);
        // Both must agree on whether there is a name before either pointer is read. An unknown
        // text ends here without comparing the rests.
        ASSERT_EQ(name == nullptr, expected == nullptr);
        if (!name)
            continue;
        EXPECT_EQ(std::wstring(name), std::wstring(expected));
        EXPECT_EQ(rest, expectedRest);
    }
}

// Commas separate arguments until one of them contains a backslash; from the start of that
// argument the remaining text stays whole, commas included. So "a,b\\c,d" gives "a" and "b\\c,d",
// which keeps the tags nested in an animation together. Blanks around an argument are trimmed and
// empty arguments are dropped, so " 1 , , 2 " gives two, not three.
TEST(OverrideTagValues, ArgumentsSplitAtCommasUntilNestedTags)
{
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> args;
    };
    const Case cases[] = {
        {L"0,500,\\frz30\\c&HFF&", {L"0", L"500", L"\\frz30\\c&HFF&"}},
        {L" 1 , , 2 ", {L"1", L"2"}},
        {L"a,b\\c,d", {L"a", L"b\\c,d"}},
        {L"\\clip(0,0,10,10)", {L"\\clip(0,0,10,10)"}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> args;
        sl::SplitTagArguments(c.text, args);
        EXPECT_EQ(args, c.args);
    }
}

// ReadTagReal as the C library alone reads a value: the same bits, and the
// same refusal of what is not finite.
void ExpectRealReadsAsTheCLibrary(const std::wstring& text)
{
    SCOPED_TRACE(testing::Message() << std::string(text.begin(), text.end()).c_str());
    const std::wstring trimmed(sl::TrimTagText(text));
    wchar_t* end = nullptr;
    // wcstod leaves end at the start when it converts nothing. That case counts as a valid 0,
    // while an overflow such as "1e999" comes back as infinity and has to be refused.
    const double expected = std::wcstod(trimmed.c_str(), &end);
    const bool finite = end == trimmed.c_str() || std::isfinite(expected);
    // A start value that no tested text produces, so a reader that returns true without storing
    // anything is caught.
    double value = -123.0;
    ASSERT_EQ(sl::ReadTagReal(text, value), finite);
    if (!finite)
        return;
    const double want = end == trimmed.c_str() ? 0.0 : expected;
    // Compares bits because == treats 0.0 and -0.0 as equal, and "-0" must keep its sign.
    EXPECT_EQ(std::memcmp(&value, &want, sizeof value), 0) << value << " against " << want;
}

TEST(OverrideTagValues, RealsReadAsTheCLibraryReadsThem)
{
    // The long numbers sit on both sides of 15 digits. Integers of up to 15 digits are exact in a
    // double, but beyond 2^53, which has 16, rounding starts and a digit-by-digit sum could differ
    // from wcstod in the last bit. The others cover signs, blanks, exponents, hex, trailing text
    // and digits outside ASCII.
    for (const wchar_t* text :
         {L"0", L"-0", L"+0", L"48", L"-360", L"+2", L" 7 ", L"\t12\t", L"007", L"123456789012345",
          L"1234567890123456", L"99999999999999999999", L"-123456789012345", L"2.5", L"2.", L".5", L"2e3", L"2E-1",
          L"0x1A", L"0X10", L"12px", L"12,5", L"1 2", L"-", L"+", L"", L"  ", L"--1", L"+-1", L"1-", L"inf", L"nan",
          L"1e999", L"\u0663", L"\uFF11"})
        ExpectRealReadsAsTheCLibrary(text);
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    // Random integers of 1 to 17 digits, about a third each with minus, plus and no sign. Leading
    // zeros occur too, so the number of characters is not always the number of significant digits.
    for (int i = 0; i < 2000; ++i) {
        // Taking the remainder of the raw generator output, rather than using a standard
        // distribution, gives the same texts for the same seed with every standard library.
        const int digits = 1 + int(random() % 17);
        std::wstring text = random() % 3 == 0 ? L"-" : random() % 2 ? L"+" : L"";
        for (int d = 0; d < digits; ++d)
            text.push_back(wchar_t(L'0' + random() % 10));
        ExpectRealReadsAsTheCLibrary(text);
    }
}

TEST(OverrideTagValues, NumbersReadLikeTheCLibraryAndNonFiniteRealsAreRefused)
{
    // Integers skip leading blanks and stop at the first character that is no digit. Values beyond
    // 32 bits saturate instead of wrapping, and text without a leading number reads as 0.
    EXPECT_EQ(sl::ReadTagInt(L"  -12px"), -12);
    EXPECT_EQ(sl::ReadTagInt(L"99999999999999"), INT32_MAX);
    EXPECT_EQ(sl::ReadTagInt(L"-99999999999999"), INT32_MIN);
    EXPECT_EQ(sl::ReadTagInt(L""), 0);
    EXPECT_EQ(sl::ReadTagInt(L"x5"), 0);

    double v = -1;
    EXPECT_TRUE(sl::ReadTagReal(L"2.5", v));
    EXPECT_EQ(v, 2.5);
    // v still holds 2.5 from the read before, so the 0.0 proves that text without a number is
    // accepted and stored as zero. Tags therefore see a value here, unlike with the refused texts
    // below.
    EXPECT_TRUE(sl::ReadTagReal(L"abc", v));
    EXPECT_EQ(v, 0.0);
    for (const wchar_t* bad : {L"nan", L"inf", L"-INF", L"1e999", L"-1e400"})
        EXPECT_FALSE(sl::ReadTagReal(bad, v)) << std::wstring(bad);

    // The prefix may be &H, &h or 0x and the closing & may be missing. Eight digits fill all 32
    // bits, so 0xFF0000FF must come back unsigned with its top byte intact.
    EXPECT_EQ(sl::ReadTagHex(L"&H0000FF&"), 0xFFu);
    EXPECT_EQ(sl::ReadTagHex(L"&HFF0000FF&"), 0xFF0000FFu);
    EXPECT_EQ(sl::ReadTagHex(L"&h80"), 0x80u);
    EXPECT_EQ(sl::ReadTagHex(L"0x1F"), 0x1Fu);
    EXPECT_EQ(sl::ReadTagHex(L"zz"), 0u);
}

// A tag's effect on the run style of the text after it. The fixture's
// scale is 1: sizes come out x 64, borders and shadows x 8.
TEST(OverrideTagStyle, EachTagChangesItsField)
{
    // Each case reads one number from the resulting style through its own function, so integer,
    // flag and floating fields share one table.
    struct Case {
        const wchar_t* block;
        std::function<double(const StyleRecord&)> field;
        double expected;
    };
    auto weight = [](const StyleRecord& s) { return s.weight; };
    auto borderX = [](const StyleRecord& s) { return s.borderWidthX; };
    auto borderY = [](const StyleRecord& s) { return s.borderWidthY; };
    auto shadowX = [](const StyleRecord& s) { return s.shadowDepthX; };
    auto shadowY = [](const StyleRecord& s) { return s.shadowDepthY; };
    auto size = [](const StyleRecord& s) { return s.fontSize / 64; };
    auto scaleX = [](const StyleRecord& s) { return s.scaleX; };
    auto primary = [](const StyleRecord& s) { return double(s.colors[sl::kColorPrimary]); };
    // The base style has size 20, weight 400 and border 2. \\bord3 gives 3 * 8 = 24. \\bord and
    // \\shad stop at 0, while \\xshad-3 keeps its sign and gives -24. A signed \\fs moves by
    // tenths of the current size, so \\fs-20 would reach 20 - 40 = -20 and falls back to 20. Blur
    // and \\be are cut to 100 and the size to 16384. The \\alpha case adds two of the alphas, 0x80
    // + 0x80 = 0x100, and the last case adds weight 400 and italic 0 after the reset.
    const Case cases[] = {
        {L"\\b1", weight, 700},
        {L"\\b0", weight, 400},
        {L"\\b300", weight, 300},
        {L"\\b1\\b5", weight, 400}, // anything else: the base style's
        {L"\\i1", [](const StyleRecord& s) { return s.italic; }, 1},
        {L"\\u1", [](const StyleRecord& s) { return s.underline; }, 1},
        {L"\\s1", [](const StyleRecord& s) { return s.strikeOut; }, 1},
        {L"\\bord3", borderX, 24},
        {L"\\bord3", borderY, 24},
        {L"\\xbord1\\ybord2", borderX, 8},
        {L"\\xbord1\\ybord2", borderY, 16},
        {L"\\bord-2", borderX, 0},
        {L"\\bord5\\bord", borderX, 16}, // empty: back to the base style's 2
        {L"\\shad-3", shadowX, 0},
        {L"\\xshad-3", shadowX, -24}, // the axis tags may point left or up
        {L"\\yshad-2", shadowY, -16},
        {L"\\blur2.5", [](const StyleRecord& s) { return s.gaussianBlur; }, 2.5},
        {L"\\blur1e999", [](const StyleRecord& s) { return s.gaussianBlur; }, 0},
        {L"\\blurnan", [](const StyleRecord& s) { return s.gaussianBlur; }, 0},
        {L"\\blur1000", [](const StyleRecord& s) { return s.gaussianBlur; }, 100},
        {L"\\be2", [](const StyleRecord& s) { return s.blurPasses; }, 2},
        {L"\\be1000000", [](const StyleRecord& s) { return s.blurPasses; }, 100},
        {L"\\be-5", [](const StyleRecord& s) { return s.blurPasses; }, 0},
        {L"\\fs30", size, 30},
        {L"\\fs+2", size, 24}, // 20 + 2 * 20 / 10
        {L"\\fs-2", size, 16},
        {L"\\fs-20", size, 20}, // 0 or below: the base size
        {L"\\fs0", size, 20},
        {L"\\fs99999999", size, 16384},
        {L"\\fscx150", scaleX, 150},
        {L"\\fscx-5", scaleX, 0},
        {L"\\fscx150\\fscy50\\fsc", scaleX, 100},
        {L"\\fsp2.5", [](const StyleRecord& s) { return s.letterSpacing / 64; }, 2.5},
        {L"\\frz30", [](const StyleRecord& s) { return s.angleZ; }, 30},
        {L"\\fr45", [](const StyleRecord& s) { return s.angleZ; }, 45},
        {L"\\frx10", [](const StyleRecord& s) { return s.angleX; }, 10},
        {L"\\fry20", [](const StyleRecord& s) { return s.angleY; }, 20},
        {L"\\fax0.5", [](const StyleRecord& s) { return s.shearX; }, 0.5},
        {L"\\fay-0.25", [](const StyleRecord& s) { return s.shearY; }, -0.25},
        {L"\\fe128", [](const StyleRecord& s) { return s.charset; }, 128},
        {L"\\c&H0000FF&", primary, 0x0000FF},
        {L"\\1c&HFF00&", primary, 0x00FF00},
        {L"\\c&HFF0000FF&", primary, 0x0000FF}, // colour bytes kept from an 8-digit value
        {L"\\c&HFF&\\c", primary, 0},
        {L"\\3c&H123456&", [](const StyleRecord& s) { return double(s.colors[sl::kColorBorder]); }, 0x123456},
        {L"\\4c&H654321&", [](const StyleRecord& s) { return double(s.colors[sl::kColorShadow]); }, 0x654321},
        {L"\\2c&HABCDEF&", [](const StyleRecord& s) { return double(s.colors[sl::kColorSecondary]); }, 0xABCDEF},
        {L"\\alpha&H80&", [](const StyleRecord& s) { return s.alphas[0] + s.alphas[3]; }, 0x100},
        {L"\\2a&HFF&", [](const StyleRecord& s) { return s.alphas[sl::kColorSecondary]; }, 0xFF},
        {L"\\1a&H40&\\alpha", [](const StyleRecord& s) { return s.alphas[sl::kColorPrimary]; }, 0},
        {L"\\b1\\i1\\r", [](const StyleRecord& s) { return s.weight + s.italic; }, 400},
    };
    // Play resolution and target of the largest side: scale 1, and a frame
    // budget (frame_budget.h) that cuts none of the tag limits seen here.
    constexpr int kSide = sl::CGlyphRasterizer::kMaxTargetSide;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.block, c.block + wcslen(c.block)));
        // A new fixture for each case keeps styles and parse state of one block from reaching the
        // next.
        CLayoutFixture fixture(kSide, kSide, kSide, kSide);
        const StyleRecord style = fixture.FirstStyle(L"{" + std::wstring(c.block) + L"}Text");
        EXPECT_DOUBLE_EQ(c.field(style), c.expected);
    }
}

TEST(OverrideTagStyle, FaceNamesAndStyleResetByName)
{
    CLayoutFixture fixture;
    // Starts from the base test style and changes just the face and the weight, so a difference
    // seen after \\rAlt can come from these two alone.
    StyleRecord alt = sltest::TagTestStyle();
    alt.faceName = L"DejaVu Sans";
    alt.weight = FW_BOLD;
    fixture.document.AddStyle(L"Alt", std::make_unique<StyleRecord>(alt));
    EXPECT_EQ(fixture.FirstStyle(L"{\\fnLiberation Serif}Text").faceName, L"Liberation Serif");
    // "0" is no face name here: it brings back the face of the base style.
    EXPECT_EQ(fixture.FirstStyle(L"{\\fnLiberation Serif\\fn0}Text").faceName, L"Liberation Sans");
    // \\rAlt replaces the whole run style, so the \\b0 before it is lost and the weight becomes
    // that of Alt.
    const StyleRecord reset = fixture.FirstStyle(L"{\\b0\\rAlt}Text");
    EXPECT_EQ(reset.faceName, L"DejaVu Sans");
    EXPECT_EQ(reset.weight, FW_BOLD);
    // An unknown style name still resets: the face set by \\fnX is gone and the entry's own style
    // applies.
    EXPECT_EQ(fixture.FirstStyle(L"{\\fnX\\rNoSuchStyle}Text").faceName, L"Liberation Sans");
}

TEST(OverrideTagLayout, FirstAlignmentTagWinsInBothForms)
{
    struct Case {
        const wchar_t* text;
        int32_t alignment;
    };
    // \\a uses the older numbering: 1 to 3 are the bottom row, adding 4 gives the top and adding 8
    // the middle. So \\a5 becomes 7 and \\a9 becomes 4, while \\a4 and \\a8, which name no column,
    // both give 7. Values out of range, such as \\an0, \\an10 and \\a12, leave the style's 2. The
    // first tag wins across separate blocks and between the two forms.
    const Case cases[] = {
        {L"{\\an7\\an3}Text", 7},   {L"{\\an3}{\\an7}Text", 3}, {L"{\\a5\\an3}Text", 7},
        {L"{\\an3\\a5}Text", 3},    {L"{\\an0}Text", 2},        {L"{\\an10}Text", 2},
        {L"{\\a1}Text", 1},         {L"{\\a2}Text", 2},         {L"{\\a3}Text", 3},
        {L"{\\a5}Text", 7},         {L"{\\a6}Text", 8},         {L"{\\a7}Text", 9},
        {L"{\\a9}Text", 4},         {L"{\\a10}Text", 5},        {L"{\\a11}Text", 6},
        {L"{\\a4}Text", 7},         {L"{\\a8}Text", 7},         {L"{\\a12}Text", 2},
        {L"Text", 2},
    };
    for (const Case& c : cases) {
        CLayoutFixture fixture;
        auto layout = fixture.Layout(c.text);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->alignment, c.alignment) << std::wstring(c.text);
    }
}

TEST(OverrideTagLayout, PositionMoveOriginAndFadeComeOnceEach)
{
    CLayoutFixture fixture(320, 180, 640, 360); // layout scale 2
    auto layout = fixture.Layout(L"{\\move(1,2,3,4)\\pos(10,10)}Text");
    ASSERT_TRUE(layout && layout->Effect(sl::kEffectMove));
    const sl::EntryEffect& move = *layout->Effect(sl::kEffectMove);
    // Script coordinates are stored in eighths of a target pixel: 1 * scale 2 * 8 = 16. The \\pos
    // after the \\move changes nothing.
    EXPECT_EQ(move.p[0], 16);
    EXPECT_EQ(move.p[1], 32);
    EXPECT_EQ(move.p[2], 48);
    EXPECT_EQ(move.p[3], 64);
    // -1 marks times that were not given, which keeps this form apart from a \\move with explicit
    // times.
    EXPECT_EQ(move.t[0], -1);
    EXPECT_EQ(move.t[1], -1);

    // \\pos shares the move effect: start and end are the same point, 10 * 2 * 8 = 160 and 20 * 2
    // * 8 = 320. That is also why it blocks a later \\move, and why the layout does not count as
    // animated.
    layout = fixture.Layout(L"{\\pos(10,20)\\move(1,2,3,4,5,6)}Text");
    const sl::EntryEffect& pos = *layout->Effect(sl::kEffectMove);
    EXPECT_EQ(pos.p[0], 160);
    EXPECT_EQ(pos.p[2], 160);
    EXPECT_EQ(pos.p[1], 320);
    EXPECT_EQ(pos.p[3], 320);
    EXPECT_EQ(pos.t[0], 0);
    EXPECT_FALSE(layout->animated);

    layout = fixture.Layout(L"{\\move(1,2,3,4,100,900)}Text");
    EXPECT_EQ(layout->Effect(sl::kEffectMove)->t[0], 100);
    EXPECT_EQ(layout->Effect(sl::kEffectMove)->t[1], 900);
    // A wrong number of arguments or a value that is not finite drops the whole tag, so no
    // half-filled effect is left behind.
    EXPECT_FALSE(fixture.Layout(L"{\\move(1,2,3)}Text")->Effect(sl::kEffectMove));
    EXPECT_FALSE(fixture.Layout(L"{\\pos(nan,2)}Text")->Effect(sl::kEffectMove));
    EXPECT_FALSE(fixture.Layout(L"{\\pos(1e999,2)}Text")->Effect(sl::kEffectMove));

    layout = fixture.Layout(L"{\\org(10,20)\\org(1,1)}Text");
    ASSERT_TRUE(layout->Effect(sl::kEffectOrigin));
    EXPECT_EQ(layout->Effect(sl::kEffectOrigin)->p[0], 160);
    EXPECT_EQ(layout->Effect(sl::kEffectOrigin)->p[1], 320);
    EXPECT_FALSE(layout->animated);
    // A rotation origin with a move: the layout depends on the time.
    EXPECT_TRUE(fixture.Layout(L"{\\org(10,20)\\move(1,2,3,4)}Text")->animated);

    // \\fad fills the same effect as \\fade: transparent 255, opaque 0, transparent 255, with the
    // two durations in the middle times and -1 in the outer ones. The later \\fade is ignored.
    layout = fixture.Layout(L"{\\fad(300,500)\\fade(1,2,3,4,5,6,7)}Text");
    const sl::EntryEffect& fade = *layout->Effect(sl::kEffectFade);
    EXPECT_EQ(fade.p[0], 255);
    EXPECT_EQ(fade.p[1], 0);
    EXPECT_EQ(fade.p[2], 255);
    EXPECT_EQ(fade.t[0], -1);
    EXPECT_EQ(fade.t[1], 300);
    EXPECT_EQ(fade.t[2], 500);
    EXPECT_EQ(fade.t[3], -1);

    // Transparencies from files are cut to 0..255.
    layout = fixture.Layout(L"{\\fade(300,-5,999,0,100,200,300)}Text");
    const sl::EntryEffect& full = *layout->Effect(sl::kEffectFade);
    EXPECT_EQ(full.p[0], 255);
    EXPECT_EQ(full.p[1], 0);
    EXPECT_EQ(full.p[2], 255);
    EXPECT_EQ(full.t[3], 300);
    // Three values fit neither the two of \\fad nor the seven of \\fade, so no effect is made.
    EXPECT_FALSE(fixture.Layout(L"{\\fad(1,2,3)}Text")->Effect(sl::kEffectFade));
}

TEST(OverrideTagLayout, ClipRectanglesAreScaledAndOffsetByTheVideo)
{
    CLayoutFixture fixture(320, 180, 640, 360);
    // Clip rectangles are kept in whole target pixels, not in the eighths used for positions: 10 *
    // scale 2 = 20.
    auto layout = fixture.Layout(L"{\\clip(10,20,30,40)}Text");
    EXPECT_EQ(layout->clipRect.left, 20);
    EXPECT_EQ(layout->clipRect.top, 40);
    EXPECT_EQ(layout->clipRect.right, 60);
    EXPECT_EQ(layout->clipRect.bottom, 80);
    EXPECT_FALSE(layout->clipRectInverse);
    EXPECT_TRUE(fixture.Layout(L"{\\iclip(10,20,30,40)}Text")->clipRectInverse);
    // Without a clip: the whole target.
    layout = fixture.Layout(L"Text");
    EXPECT_EQ(layout->clipRect.right, 640);
    EXPECT_EQ(layout->clipRect.bottom, 360);

    // Relative to a letterboxed video: all four sides move with it.
    StyleRecord video = sltest::TagTestStyle();
    video.placementReference = sl::kPlacementVideo;
    fixture.document.AddStyle(L"Video", std::make_unique<StyleRecord>(video));
    // The video fills rows 60 to 420 of a 480-row target. It is 360 high, so the scale stays 2 and
    // the sides only shift: top 20 * 2 + 60 = 100, bottom 40 * 2 + 60 = 140. Left and right stay,
    // because the video starts at column 0.
    fixture.SetTarget(640, 480, {0, 60, 640, 420});
    layout = fixture.Layout(L"{\\clip(10,20,30,40)}Text", 0, 1000, L"", L"Video");
    EXPECT_EQ(layout->clipRect.left, 20);
    EXPECT_EQ(layout->clipRect.top, 100);
    EXPECT_EQ(layout->clipRect.right, 60);
    EXPECT_EQ(layout->clipRect.bottom, 140);
}

TEST(OverrideTagLayout, OnlyTheFirstClipDrawingCounts)
{
    CLayoutFixture fixture;
    auto layout = fixture.Layout(L"{\\clip(m 0 0 l 10 0 10 10 0 10)\\iclip(m 0 0 l 99 0 99 99)}Text");
    ASSERT_TRUE(layout->clip);
    EXPECT_FALSE(layout->clip->inverse);
    EXPECT_EQ(layout->clip->maskWidth, 640);
    EXPECT_EQ(layout->clip->maskHeight, 360);
    // The mask holds one value per target pixel, row by row, so pixel (x, y) is at y * 640 + x.
    // Pixel (5, 5) is inside the first square. Pixel (50, 50) is outside it but inside the second,
    // so 0 there proves that the second drawing was not added.
    EXPECT_EQ(layout->clip->mask[5 * 640 + 5], 64);
    EXPECT_EQ(layout->clip->mask[50 * 640 + 50], 0);
    // Level 2 halves the coordinates.
    layout = fixture.Layout(L"{\\clip(2,m 0 0 l 20 0 20 20 0 20)}Text");
    ASSERT_TRUE(layout->clip);
    EXPECT_EQ(layout->clip->mask[5 * 640 + 5], 64);
    // Pixel (15, 15) would be inside the square of side 20, but at level 2 the side is 10 and the
    // pixel is empty.
    EXPECT_EQ(layout->clip->mask[15 * 640 + 15], 0);
}

TEST(OverrideTagAnimation, ColourMovesEachByteOnItsOwn)
{
    CLayoutFixture fixture;
    // From black to 0xFF8040 halfway: every byte halves by itself
    // (0x7F4020), not the whole number (0x7FC020).
    const StyleRecord s = fixture.FirstStyle(L"{\\t(0,1000,\\c&HFF8040&)}Text", 500);
    // Half of 0xFF is 127.5, which is cut to 0x7F, not rounded up.
    EXPECT_EQ(s.colors[sl::kColorPrimary], 0x7F4020u);
    EXPECT_EQ(fixture.FirstStyle(L"{\\t(0,1000,\\c&HFF8040&)}Text", 1000).colors[sl::kColorPrimary], 0xFF8040u);
    EXPECT_EQ(fixture.FirstStyle(L"{\\t(0,1000,\\c&HFF8040&)}Text", 0).colors[sl::kColorPrimary], 0u);
}

TEST(OverrideTagAnimation, SpansAccelerationJumpsAndResets)
{
    struct Case {
        const wchar_t* text;
        int32_t now;
        double scaleX;
    };
    // The base scale is 100. The number of values before the tags decides their meaning: none is
    // the whole cue, one is the exponent, two are the times, three are the times and the exponent.
    // Before the span the old value holds, and after it the target stays. The -1 case is tested at
    // time 0 because 0 to a negative power is infinite.
    const Case cases[] = {
        {L"{\\t(0,1000,\\fscx200)}T", 500, 150},
        {L"{\\t(\\fscx200)}T", 250, 125},          // the whole cue
        {L"{\\t(0,0,\\fscx200)}T", 500, 150},      // 0, 0: the whole cue too
        {L"{\\t(0,1000,2,\\fscx200)}T", 500, 125}, // 100 + 100 * 0.5^2
        {L"{\\t(2,\\fscx200)}T", 500, 125},
        {L"{\\t(0,1000,0,\\fscx200)}T", 500, 150}, // a curve exponent <= 0 keeps the line
        {L"{\\t(0,1000,-1,\\fscx200)}T", 0, 100},
        {L"{\\t(0,1000,nan,\\fscx200)}T", 500, 150},
        {L"{\\t(500,500,\\fscx200)}T", 499, 100}, // t1 = t2: a jump at t1
        {L"{\\t(500,500,\\fscx200)}T", 500, 200},
        {L"{\\t(200,600,\\fscx200)}T", 100, 100},
        {L"{\\t(200,600,\\fscx200)}T", 700, 200},
        // A \t inside a \t is ignored; the tags around it still animate.
        {L"{\\t(0,1000,\\t(0,1000,\\fscx300)\\fscx200)}T", 500, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text) << " at " << c.now);
        CLayoutFixture fixture;
        auto layout = fixture.Layout(c.text, c.now);
        ASSERT_TRUE(layout && !layout->items.empty());
        // This holds outside the span too, for example at 100 when the change runs from 200 to
        // 600: the layout depends on the time even while the value stands still.
        EXPECT_TRUE(layout->animated);
        EXPECT_NEAR(layout->items.front()->style.scaleX, c.scaleX, 1e-9);
        EXPECT_TRUE(std::isfinite(layout->items.front()->style.scaleX));
    }
    // Inside an animation an empty value still resets at once.
    CLayoutFixture fixture;
    // 16 is the base style's 2 * 8. An interpolation would still show 6 * 8 = 48 at time 0.
    EXPECT_EQ(fixture.FirstStyle(L"{\\bord6\\t(0,1000,\\bord)}T", 0).borderWidthX, 16);
    // A move alone is drawn moving but the layout itself stays.
    EXPECT_FALSE(fixture.Layout(L"{\\move(0,0,100,100)}T")->animated);
}

TEST(OverrideTagState, KaraokeSyllablesBaselineLevelAndWrapStyle)
{
    CLayoutFixture fixture;
    auto layout = fixture.Layout(L"{\\k50}A{\\kf30}B{\\ko20}C{\\kt100}D{\\K10}E{\\k}F");
    ASSERT_TRUE(layout);
    struct Expected {
        const wchar_t* text;
        int32_t kind, start, end;
    };
    // Durations are hundredths of a second and results are milliseconds: \\k50 lasts 500, and each
    // syllable starts where the last one ended. \\kt100 sets the clock to 1000 instead of adding
    // to it and opens no span, so D has no length, keeps the kind of C, and E starts at 1000. A
    // \\k without a value lasts 1000, so F ends at 2100.
    const Expected expected[] = {{L"A", sl::kKaraokeSwitch, 0, 500},   {L"B", sl::kKaraokeSweep, 500, 800},
                                 {L"C", sl::kKaraokeBorder, 800, 1000}, {L"D", sl::kKaraokeBorder, 1000, 1000},
                                 {L"E", sl::kKaraokeSweep, 1000, 1100}, {L"F", sl::kKaraokeSwitch, 1100, 2100}};
    ASSERT_EQ(layout->items.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const sl::CLayoutItem& item = *layout->items[i];
        EXPECT_EQ(item.text, expected[i].text);
        EXPECT_EQ(item.karaokeKind, expected[i].kind) << i;
        EXPECT_EQ(item.karaokeStart, expected[i].start) << i;
        EXPECT_EQ(item.karaokeEnd, expected[i].end) << i;
    }
    // Absurd syllables saturate instead of wrapping around.
    layout = fixture.Layout(L"{\\k2147483647\\k2147483647}A");
    EXPECT_EQ(layout->items.front()->karaokeEnd, INT32_MAX);

    layout = fixture.Layout(L"{\\q2}T");
    EXPECT_EQ(layout->wrapStyle, sl::kWrapNone);
    fixture.document.lineWrapMode = 1;
    // A value out of range or missing falls back to the document's wrap mode, set to 1 above so
    // that the fallback can be told from a default of 0.
    EXPECT_EQ(fixture.Layout(L"{\\q7}T")->wrapStyle, 1);
    EXPECT_EQ(fixture.Layout(L"{\\q}T")->wrapStyle, 1);
}

TEST(OverrideTagState, DrawingLevelsScaleTheDrawing)
{
    CLayoutFixture fixture;
    auto layout = fixture.Layout(L"{\\p1}m 0 0 l 10 0 10 10 0 10{\\p0}");
    ASSERT_EQ(layout->items.size(), 1u);
    auto* drawing = dynamic_cast<sl::CDrawingItem*>(layout->items[0].get());
    ASSERT_NE(drawing, nullptr);
    // 10 units at level 1 are 10 pixels, stored as 80 eighths. Level 2 below divides by 2, which
    // gives 40.
    EXPECT_EQ(drawing->width, 80);
    EXPECT_EQ(drawing->ascent, 80);

    layout = fixture.Layout(L"{\\p2}m 0 0 l 10 0 10 10 0 10");
    EXPECT_EQ(layout->items[0]->width, 40);
    // Levels from files are cut: 2^(1000 - 1) is no divisor.
    layout = fixture.Layout(L"{\\p1000}m 0 0 l 100000 0 100000 100000 0 100000");
    ASSERT_EQ(layout->items.size(), 1u);
    EXPECT_EQ(layout->items[0]->width, 0);
    // A negative level switches drawing off, so the commands become ordinary text and the first
    // item is the word "m".
    EXPECT_EQ(fixture.Layout(L"{\\p-3}m 0 0 l 1 1")->items[0]->text, L"m");

    layout = fixture.Layout(L"{\\p1\\pbo5}m 0 0 l 10 0 10 10 0 10");
    // The offset is stored as written, while the descent it causes is in eighths of a pixel: 5 * 8
    // = 40.
    EXPECT_EQ(dynamic_cast<sl::CDrawingItem*>(layout->items[0].get())->baselineOffset, 5);
    EXPECT_EQ(layout->items[0]->descent, 40);
}

} // namespace
