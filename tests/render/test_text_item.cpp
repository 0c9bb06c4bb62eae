// Text items measured and outlined through the shared text DC with the
// installed Liberation and DejaVu fonts ("Arial" resolves to Liberation
// Sans): metrics against GDI's own, letter spacing, scales, surrogate pairs,
// merging and duplicates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/text_item.h"
#include "render/styled_text/text_item_font.h"
#include "tests/render/test_layout_line_support.h"

using sl::CTextItem;

namespace {

// Compares text items with numbers taken straight from GDI, and their outlines with each other.
// Fonts are made 64 times larger than drawn, so GDI answers in 1/64 px, while items keep widths
// and heights in 1/8 px; the recurring (x + 4) >> 3 converts between them with rounding, turning
// 100 into 13. Measuring needs the shared text context, which the fixture holds for its tests; the
// last test leaves the fixture out to show what happens without it. An outline must be prepared at
// a position before it is blended or its pixels are read.
constexpr double kSize64ths = 20 * 64; // a 20 px cell

// The spacing is in 1/64 px like the font size, so 64 means one pixel.
sl::StyleRecord FontStyle(const wchar_t* face = L"Arial", double spacing = 0)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.faceName = face;
    style.fontSize = kSize64ths;
    style.weight = FW_NORMAL;
    style.letterSpacing = spacing;
    return style;
}

// GDI's own numbers for a face at the same cell height, from a DC of our
// own.
struct GdiMeasure {
    GdiMeasure(const wchar_t* face, const std::wstring& text, int weight = FW_NORMAL)
    {
        // A new memory DC maps one unit to one pixel, so the 1280-unit font below is measured
        // without further scaling.
        HDC dc = CreateCompatibleDC(nullptr);
        LOGFONTW lf = {};
        // A positive height asks GDI for the cell height, ascent plus descent; a negative one
        // would ask for the character height and give a larger font.
        lf.lfHeight = static_cast<LONG>(kSize64ths);
        lf.lfWeight = weight;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = ANTIALIASED_QUALITY;
        // lfFaceName holds LF_FACESIZE characters with the terminator, so a face name may have at
        // most 31.
        wcscpy(lf.lfFaceName, face);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size = {};
        GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size);
        cx = size.cx;
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        ascent = tm.tmAscent;
        descent = tm.tmDescent;
        wchar_t name[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, name);
        actualFace = name;
        // The font must leave the DC before it is deleted, as GDI does not allow deleting a
        // selected object.
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    long cx = 0, ascent = 0, descent = 0;
    std::wstring actualFace;
};

// Sums the first of the two bytes stored per pixel. The total grows with the inked area, which is
// enough to tell a longer text from a shorter one.
long Coverage(const sl::CGlyphRasterizer& r)
{
    long total = 0;
    for (int32_t i = 0; i < r.OverlayWidth() * r.OverlayHeight(); ++i)
        total += r.OverlayPixels()[2 * i];
    return total;
}

// Copies those same first bytes row after row. The result has no width of its own, so two planes
// of different shape could in principle compare equal.
std::vector<uint8_t> FillPlane(const sl::CGlyphRasterizer& r)
{
    std::vector<uint8_t> plane;
    for (int32_t i = 0; i < r.OverlayWidth() * r.OverlayHeight(); ++i)
        plane.push_back(r.OverlayPixels()[2 * i]);
    return plane;
}

class TextItem : public testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test runs without a valid context.
    void SetUp() override { ASSERT_TRUE(m_user.Valid()); }
    // Built with the fixture and destroyed after the test body, so it outlives each item a test
    // makes.
    sl::CSharedTextDCUser m_user;
};

TEST_F(TextItem, ArialIsLiberationSansAndMeasuresLikeGdi)
{
    const std::wstring text = L"Hello, world";
    const GdiMeasure arial(L"Arial", text);
    const GdiMeasure liberation(L"Liberation Sans", text);
    EXPECT_EQ(arial.cx, liberation.cx);
    ASSERT_GT(liberation.cx, 0);

    CTextItem item(FontStyle(), text, sl::kKaraokeSwitch, 0, 0);
    // The item must round exactly as here: half an eighth goes up, so 12.5 eighths become 13.
    EXPECT_EQ(item.width, (liberation.cx + 4) >> 3);
    // Ascent and descent are rounded separately, so their sum may miss 160 eighths, which is 20
    // px, by a little.
    EXPECT_EQ(item.ascent, (liberation.ascent + 4) >> 3);
    EXPECT_EQ(item.descent, (liberation.descent + 4) >> 3);
    // A 20 px cell: ascent + descent is about 20 px.
    EXPECT_NEAR(item.ascent + item.descent, 160, 2);
    EXPECT_FALSE(item.whitespace);
    EXPECT_FALSE(item.lineBreak);

    sl::CScaledFont font(FontStyle());
    EXPECT_EQ(font.ascent, item.ascent);
    EXPECT_EQ(font.descent, item.descent);
}

TEST_F(TextItem, BlanksAndLineBreaks)
{
    // Empty text stands for a line break: it has no width and also counts as whitespace.
    CTextItem empty(FontStyle(), L"", sl::kKaraokeSwitch, 0, 0);
    EXPECT_TRUE(empty.whitespace);
    EXPECT_TRUE(empty.lineBreak);
    EXPECT_EQ(empty.width, 0);
    EXPECT_GT(empty.ascent, 0); // an empty line still has the font's height
    CTextItem blank(FontStyle(), L" ", sl::kKaraokeSwitch, 0, 0);
    EXPECT_TRUE(blank.whitespace);
    EXPECT_FALSE(blank.lineBreak);
    EXPECT_GT(blank.width, 0);
    // Text built from two blanks does not count as whitespace; the flag is for a single blank. Two
    // single blanks that are merged later do keep it.
    CTextItem two(FontStyle(), L"  ", sl::kKaraokeSwitch, 0, 0);
    EXPECT_FALSE(two.whitespace);
}

TEST_F(TextItem, LetterSpacingAddsToEveryCharacter)
{
    const std::wstring text = L"spacing";
    const GdiMeasure gdi(L"Liberation Sans", text);
    // The cast to long below drops the fraction: 64.9 counts as 64 and 0.5 as 0. Seven letters at
    // 192 add 1344 / 64 = 21 px, and a negative spacing narrows the text.
    for (double spacing : {3.0 * 64, 64.9, -2.0 * 64, 0.5}) {
        CTextItem item(FontStyle(L"Arial", spacing), text, sl::kKaraokeSwitch, 0, 0);
        const long expected = (gdi.cx + long(text.size()) * long(spacing) + 4) >> 3;
        EXPECT_EQ(item.width, expected) << "spacing " << spacing;
    }
}

TEST_F(TextItem, ScalesStretchTheMetrics)
{
    const GdiMeasure gdi(L"Liberation Sans", L"Scale");
    sl::StyleRecord style = FontStyle();
    style.scaleX = 250;
    style.scaleY = 50;
    CTextItem item(style, L"Scale", sl::kKaraokeSwitch, 0, 0);
    // 250 percent is 5 / 2, applied before rounding: 1000 units become 2500 and then 313 eighths.
    EXPECT_EQ(item.width, (gdi.cx * 5 / 2 + 4) >> 3);
    // The height is rounded first and halved afterwards, and the order matters: 1160 gives 145 and
    // then 72, while halving first would give 73.
    EXPECT_EQ(item.ascent, ((gdi.ascent + 4) >> 3) / 2);
}

TEST_F(TextItem, OutlineFillsTheMeasuredBox)
{
    CTextItem item(FontStyle(), L"Wide", sl::kKaraokeSwitch, 0, 0);
    // Positions are in 1/8 px, so 10 * 8 puts the item exactly at pixel 10, 10.
    ASSERT_TRUE(item.PrepareOverlay(10 * 8, 10 * 8, 0, 0));
    sltest::CTestPicture picture(120, 48);
    const sl::GlyphColorList white = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
    item.BlendOverlay(picture.buffer, 10 * 8, 10 * 8, &white, true, false, picture.Whole());
    const RECT box = picture.DrawnBox();
    // The ink need not touch the measured box: letters have side bearings and smoothed edges,
    // hence the few pixels of play on either side.
    EXPECT_GE(box.left, 10);
    EXPECT_LE(box.left, 12);
    EXPECT_LE(box.right, 10 + item.width / 8 + 1);
    EXPECT_GE(box.right, 10 + item.width / 8 - 3);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.bottom, 10 + (item.ascent + item.descent) / 8 + 1);
}

TEST_F(TextItem, ASurrogatePairIsOneCharacter)
{
    // U+1D400 MATHEMATICAL BOLD CAPITAL A, which DejaVu Serif Bold holds.
    const std::wstring text = L"A\U0001D400B";
    // A wchar_t has 16 bits on Windows, so the middle character takes two units and the text has
    // four units for three characters.
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(sl::CharacterLength(text, 0), 1u);
    EXPECT_EQ(sl::CharacterLength(text, 1), 2u);
    EXPECT_EQ(sl::CharacterLength(L"\xD835", 0), 1u);     // a lone high surrogate
    // A low surrogate followed by a high one is the wrong order for a pair, so the first unit
    // counts alone.
    EXPECT_EQ(sl::CharacterLength(L"\xDC00\xD835", 0), 1u);

    sl::StyleRecord style = FontStyle(L"DejaVu Serif");
    style.weight = FW_BOLD;
    CTextItem whole(style, text, sl::kKaraokeSwitch, 0, 0);
    // Three characters: the spacing is added three times, not four.
    style.letterSpacing = 10 * 64;
    CTextItem spaced(style, text, sl::kKaraokeSwitch, 0, 0);
    // Three times 10 px is 240 eighths; counting units instead of characters would give 320.
    EXPECT_EQ(spaced.width - whole.width, 3 * 10 * 8);

    // Drawn per character (spacing below one unit) the pair gives the same
    // outline as the whole text: the glyph is not cut into halves. (Wine's
    // GDI draws a pair as two missing-glyph boxes either way; Windows draws
    // the glyph.)
    style.letterSpacing = 0.5;
    CTextItem perCharacter(style, text, sl::kKaraokeSwitch, 0, 0);
    // Half a unit of spacing is cut to zero, so drawing per character does not change the width.
    EXPECT_EQ(perCharacter.width, whole.width);
    ASSERT_TRUE(whole.PrepareOverlay(0, 0, 0, 0));
    ASSERT_TRUE(perCharacter.PrepareOverlay(0, 0, 0, 0));
    // Equal widths are checked first because the planes compared next carry no shape.
    EXPECT_EQ(perCharacter.OverlayWidth(), whole.OverlayWidth());
    EXPECT_EQ(FillPlane(perCharacter), FillPlane(whole));
}

TEST_F(TextItem, MergingFollowsStyleBreaksAndKaraoke)
{
    const sl::StyleRecord style = FontStyle();
    sl::StyleRecord other = style;
    other.colors[sl::kColorPrimary] = 0x123456;
    struct Case {
        const wchar_t* text;
        sl::StyleRecord style;
        int32_t kind, start, end;
        bool merges;
    };
    // Each piece is offered to "Hel", whose karaoke time is 0 to 100. The first two match it in
    // style and kind, and their start equals their end, so they bring no time of their own; each
    // later row breaks one condition.
    const Case cases[] = {
        {L"lo", style, 0, 500, 500, true},
        {L" ", style, 0, 0, 0, true},
        {L"lo", other, 0, 0, 0, false},   // another style
        {L"lo", style, 0, 0, 300, false}, // its own karaoke time
        {L"lo", style, 1, 0, 0, false},   // another karaoke kind
        {L"", style, 0, 0, 0, false},     // a line break
    };
    for (const Case& c : cases) {
        CTextItem first(style, L"Hel", sl::kKaraokeSwitch, 0, 100);
        CTextItem second(c.style, c.text, c.kind, c.start, c.end);
        // Summed before the merge, because merging changes first.width.
        const int32_t widths = first.width + second.width;
        EXPECT_EQ(first.TryMerge(second), c.merges) << testing::PrintToString(std::wstring(c.text));
        if (c.merges) {
            EXPECT_EQ(first.text, std::wstring(L"Hel") + c.text);
            EXPECT_EQ(first.width, widths);
            // Holds for the blank too: "Hel" with a blank added is still visible text.
            EXPECT_FALSE(first.whitespace);
        }
    }
    // Drawings never merge into text.
    CTextItem text(style, L"a", sl::kKaraokeSwitch, 0, 0);
    // The box has the same style as the text, so a difference in style cannot be the reason for
    // the refusal.
    EXPECT_FALSE(text.TryMerge(*sltest::BoxItem(4, 4, style)));
    // Two blanks merged are still a blank.
    CTextItem blank(style, L" ", sl::kKaraokeSwitch, 0, 0);
    ASSERT_TRUE(blank.TryMerge(CTextItem(style, L" ", sl::kKaraokeSwitch, 0, 0)));
    EXPECT_TRUE(blank.whitespace);
}

TEST_F(TextItem, AMergedItemRebuildsItsOutline)
{
    const sl::StyleRecord style = FontStyle();
    CTextItem merged(style, L"Hel", sl::kKaraokeSwitch, 0, 0);
    // Prepared before the merge so that there is an outline to go stale. Without one, the test
    // could not show that merging discards it.
    ASSERT_TRUE(merged.PrepareOverlay(0, 0, 0, 0));
    const long before = Coverage(merged);
    ASSERT_TRUE(merged.TryMerge(CTextItem(style, L"lo", sl::kKaraokeSwitch, 0, 0)));
    // Preparing again at the same phase could otherwise return the outline of "Hel" alone.
    EXPECT_FALSE(merged.overlayValid);
    ASSERT_TRUE(merged.PrepareOverlay(0, 0, 0, 0)); // same phase as before
    CTextItem fresh(style, L"Hello", sl::kKaraokeSwitch, 0, 0);
    ASSERT_TRUE(fresh.PrepareOverlay(0, 0, 0, 0));
    // More ink than before shows that the added letters are there; the next check shows that they
    // sit where one whole text would put them.
    EXPECT_GT(Coverage(merged), before);
    EXPECT_EQ(FillPlane(merged), FillPlane(fresh));
}

TEST_F(TextItem, DuplicatesPaintWhatTheOriginalPaints)
{
    sl::StyleRecord style = FontStyle();
    // A border gives the item a second shape to paint, so the comparison covers more than the
    // fill.
    style.borderWidthX = style.borderWidthY = 12;
    CTextItem item(style, L"Copy", sl::kKaraokeSwitch, 0, 0);
    ASSERT_TRUE(item.PrepareOverlay(5, 3, 0, 0));
    const auto copy = item.Duplicate();
    // The duplicate is marked valid although it holds no pixels yet: its overlay width is 0 until
    // it is prepared itself.
    EXPECT_TRUE(copy->overlayValid);
    EXPECT_EQ(copy->OverlayWidth(), 0);
    ASSERT_TRUE(copy->PrepareOverlay(5, 3, 0, 0)); // the phase the original had
    sltest::CTestPicture a(96, 40), b(96, 40);
    const sl::GlyphColorList white = {0xFFFFFFFF, sl::kSingleColorMarker, 0, 0};
    // Adding 64 eighths moves the item by 8 whole pixels and keeps the phase it was prepared for:
    // 69 and 67 leave 5 and 3 when divided by 8.
    item.BlendOverlay(a.buffer, 5 + 64, 3 + 64, &white, true, true, a.Whole());
    copy->BlendOverlay(b.buffer, 5 + 64, 3 + 64, &white, true, true, b.Whole());
    // Two empty pictures would also be equal, so something must have been drawn.
    EXPECT_NE(b.DrawnBox().right, 0);
    EXPECT_EQ(a.Pixels(), b.Pixels());
}

TEST_F(TextItem, AnUnknownFaceStillMeasures)
{
    // GDI's font mapper picks a substitute for a face that is not installed, so the text still
    // gets a size and an outline.
    CTextItem item(FontStyle(L"No Such Face Sublayer"), L"fallback", sl::kKaraokeSwitch, 0, 0);
    EXPECT_GT(item.width, 0);
    EXPECT_GT(item.ascent, 0);
    EXPECT_TRUE(item.PrepareOverlay(0, 0, 0, 0));
}

TEST(TextItemWithoutContext, NothingIsMeasuredWithoutTheSharedContext)
{
    // A plain TEST instead of the fixture, so nothing here holds the context. A user left over
    // from elsewhere would make the checks below meaningless.
    ASSERT_EQ(sl::SharedTextDCUserCount(), 0);
    // Constructing an item without the context must be harmless: its width stays 0, and preparing
    // an outline returns false.
    CTextItem item(FontStyle(), L"none", sl::kKaraokeSwitch, 0, 0);
    EXPECT_EQ(item.width, 0);
    EXPECT_FALSE(item.PrepareOverlay(0, 0, 0, 0));
}

} // namespace
