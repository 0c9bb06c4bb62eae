// LayOut with real fonts: lines and their rows, alignment, the layout cache
// (its key includes the reference rectangle and the target), placement of
// blocks of one layer, clipping, merging of equal styles, hostile blocks.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "render/definition/definition_text_renderer.h"
#include "tests/render/definition/definition_layout_support.h"
#include "tests/render/definition/fragment_test_support.h"

namespace {

using namespace sl;
using sltest::Entry;
using sltest::TrackBlocks;

constexpr SIZE kTarget = {640, 480};
constexpr RECT kVideo = {0, 0, 640, 480};

// The first style puts text at the top, so the first row starts at y 0. The second changes nothing
// but the colour, which splits a fragment off without altering its font metrics.
const wchar_t kStyles[] = L"style#top {placement {align {v: \"top\";};};};"
                          L"style#redtext {font {color: red;};};";

// The measured font of the default style (Arial 20, bold) at 64 units a
// pixel, as the layout makes it.
const TEXTMETRICW& DefaultFontMetrics(CDefinitionTextRenderer& renderer)
{
    // The height is given in 1/64 pixel, so 20 pixels are 1280 units. It has to match the default
    // style, or the metrics would belong to another font than the one laid out.
    const LOGFONTW lf = DescribeDefinitionFont(L"Arial", 20 * 64.0f, 700, false, false, false);
    const CKernedFont* font = renderer.Fonts().AcquireWithFallback(lf, renderer.DeviceContext());
    EXPECT_NE(font, nullptr);
    // The function returns a reference, so the fallback must outlive the call. Its zero metrics
    // then fail the caller's check that the ascent is positive. In the normal case the reference
    // points into the font held by the renderer.
    static TEXTMETRICW none = {};
    return font ? font->Metrics() : none;
}

TEST(DefinitionLayout, RowsFollowTheLineHeightsAndLinesAlignByThemselves)
{
    // "ab", a line of only a line break, then "cd" in red so that it stays a
    // fragment of its own.
    TrackBlocks t(std::wstring(kStyles) + Entry(L"e", L"style: top;", L"ab\\n\\n[redtext]{cd}"));
    ASSERT_EQ(t.blocks.size(), 1u);
    auto renderer = CDefinitionTextRenderer::Create();
    ASSERT_TRUE(renderer);
    const CTextLayoutResult* result = renderer->LayOut(*t.blocks[0], kTarget, kVideo);
    ASSERT_NE(result, nullptr);
    // Taken after the layout and from the same renderer, so the expected rows are computed from
    // the same font description that the layout measures with.
    const TEXTMETRICW& tm = DefaultFontMetrics(*renderer);
    ASSERT_GT(tm.tmAscent, 0);
    // The line-break fragments have no ink and are clipped away; "ab" and
    // "cd" remain, one fragment each.
    ASSERT_EQ(result->fragments.size(), 2u);
    const CTextFragment& ab = *result->fragments[0];
    const CTextFragment& cd = *result->fragments[1];
    EXPECT_EQ(ab.position.y, 0);
    // The second row lies below one full line and one half line. Ascent and descent are halved
    // separately because each division rounds down: 1159 and 271 give 579 + 135 = 714, whereas
    // half of their sum would be 715.
    EXPECT_EQ(cd.position.y, tm.tmAscent + tm.tmDescent + tm.tmAscent / 2 + tm.tmDescent / 2);
    // Centred lines of about the same width start near the middle.
    EXPECT_NEAR(ab.position.x, 320 * 64 - (ab.bounds.right - ab.bounds.left) / 2, 2 * 64);
    // Positions are in 1/64 pixel, so 320 * 64 = 20480 is the middle of the 640 pixel target.
    // Subtracting half the fragment's width gives the left edge, and the tolerance is two pixels.
    EXPECT_NEAR(cd.position.x, 320 * 64 - (cd.bounds.right - cd.bounds.left) / 2, 2 * 64);
    EXPECT_EQ(result->clip.left, 0);
    // The clip is in whole pixels, unlike the fragment positions above.
    EXPECT_EQ(result->clip.right, 640);
}

TEST(DefinitionLayout, StaticBlocksComeFromTheCacheUntilTheirFrameChanges)
{
    // With the video as its reference the block's layout depends on the video rectangle, which the
    // cases below move.
    TrackBlocks t(Entry(L"e", L"frame {reference: \"video\";};", L"cached"));
    ASSERT_EQ(t.blocks.size(), 1u);
    auto renderer = CDefinitionTextRenderer::Create();
    ASSERT_TRUE(renderer);
    const CTextLayoutResult* first = renderer->LayOut(*t.blocks[0], kTarget, kVideo);
    ASSERT_NE(first, nullptr);
    // The same pointer shows that the stored result was returned. The first call had to make it,
    // so there is one hit after two calls.
    EXPECT_EQ(renderer->LayOut(*t.blocks[0], kTarget, kVideo), first);
    EXPECT_EQ(renderer->Layouts().Hits(), 1u);

    // The cases run in order on one renderer, and each changes the target or the video rectangle
    // of the call before it. A result taken over from that call would therefore show the wrong
    // reference, target or clip.
    struct Case {
        const char* name;
        SIZE target;
        RECT video;
    } cases[] = {
        {"video moved", {640, 480}, {0, 60, 640, 420}},
        // Same video rectangle, other target: the clip depends on the target.
        {"target grown", {800, 600}, {0, 60, 640, 420}},
        {"back", {640, 480}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const CTextLayoutResult* again = renderer->LayOut(*t.blocks[0], c.target, c.video);
        ASSERT_NE(again, nullptr) << c.name;
        EXPECT_TRUE(EqualRect(&again->reference, &c.video)) << c.name;
        EXPECT_EQ(again->target.cx, c.target.cx) << c.name;
        EXPECT_EQ(again->clip.right, c.target.cx) << c.name;
        // A new layout of the same block replaces the stored one, so changing geometry does not
        // fill the cache with old results of one block.
        EXPECT_EQ(renderer->Layouts().Size(), 1u) << c.name;
    }
    // A reference rectangle of nothing draws nothing.
    EXPECT_EQ(renderer->LayOut(*t.blocks[0], kTarget, RECT{10, 10, 10, 300}), nullptr);

    // An animated block is laid out anew for every frame.
    TrackBlocks animated(Entry(L"a", L"", L"[{font.size: 40; time {start: 0; stop: 10;};}]{grows}"));
    ASSERT_EQ(animated.blocks.size(), 1u);
    ASSERT_TRUE(animated.blocks[0]->IsAnimated());
    // The count is taken here so that the hits of the static block above do not matter. Three
    // further layouts must leave it unchanged.
    const uint64_t hits = renderer->Layouts().Hits();
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_NE(renderer->LayOut(*animated.blocks[0], kTarget, kVideo), nullptr);
    EXPECT_EQ(renderer->Layouts().Hits(), hits);
}

TEST(DefinitionLayout, TheLayoutCacheKeepsTenResults)
{
    // Twelve blocks with names e0 to e11, each on its own layer, give twelve separate cache
    // entries.
    std::wstring text;
    for (int i = 0; i < 12; ++i)
        text += Entry(L"e" + std::to_wstring(i), L"layer: " + std::to_wstring(i) + L";", L"x");
    TrackBlocks t(text);
    ASSERT_EQ(t.blocks.size(), 12u);
    auto renderer = CDefinitionTextRenderer::Create();
    ASSERT_TRUE(renderer);
    for (const auto& b : t.blocks)
        ASSERT_NE(renderer->LayOut(*b, kTarget, kVideo), nullptr);
    EXPECT_EQ(renderer->Layouts().Size(), CLayoutResultCache::kLimit);
    // Twelve results stored in order with room for ten push out the two oldest, e0 and e1, while
    // the last one stays.
    EXPECT_FALSE(renderer->Layouts().Contains(L"e0"));
    EXPECT_FALSE(renderer->Layouts().Contains(L"e1"));
    EXPECT_TRUE(renderer->Layouts().Contains(L"e11"));
    // Laying out many blocks must keep the font cache within its limit as well.
    EXPECT_LE(renderer->Fonts().Size(), CFontObjectCache::kLimit);
}

TEST(DefinitionLayout, BlocksOfOneLayerAreStackedOthersOverlap)
{
    struct Case {
        const char* name;
        const wchar_t* secondLayer;
        bool stacked;
    } cases[] = {
        {"same layer: pushed above", L"0", true},
        {"other layer: stays", L"1", false},
    };
    for (const Case& c : cases) {
        TrackBlocks t(Entry(L"a", L"layer: 0;", L"first") +
                      Entry(L"b", std::wstring(L"layer: ") + c.secondLayer + L";", L"second"));
        ASSERT_EQ(t.blocks.size(), 2u) << c.name;
        auto renderer = CDefinitionTextRenderer::Create();
        ASSERT_TRUE(renderer);
        // The order of the two layouts matters: the first block's place is recorded in the
        // renderer, and the second block is then placed around it if both share a layer.
        const CTextLayoutResult* a = renderer->LayOut(*t.Find(L"a"), kTarget, kVideo);
        ASSERT_NE(a, nullptr);
        // The number is copied before the next layout, because the result belongs to the renderer
        // and the next call may change what it holds.
        const LONG aTop = a->fragments.at(0)->position.y;
        const CTextLayoutResult* b = renderer->LayOut(*t.Find(L"b"), kTarget, kVideo);
        ASSERT_NE(b, nullptr);
        const LONG bTop = b->fragments.at(0)->position.y;
        if (c.stacked) {
            // Bottom-aligned text moves up by at least one line.
            EXPECT_LE(bTop, aTop - 20 * 64) << c.name;
        } else {
            EXPECT_EQ(bTop, aTop) << c.name;
        }
    }
}

TEST(DefinitionLayout, FragmentsOutsideTheClipAreDroppedAndEqualStylesMerge)
{
    // The colour change gives three fragments, "some ", "red" and " words", while equal styles
    // join into one. Position 5000 lies beyond the 640x480 target, and the last case puts the text
    // at 320,240 while its clip is the 10x10 corner.
    struct Case {
        const char* name;
        std::wstring properties;
        std::wstring text;
        size_t fragments;
    } cases[] = {
        {"one style, one fragment", L"", L"some words", 1},
        {"a colour change splits", L"", L"some [redtext]{red} words", 3},
        {"far outside", L"style {placement {pos {x: 5000; y: 5000;};};};", L"gone", 0},
        {"clipped away", L"style {placement {clip {t: 0; r: 10; b: 10; l: 0;}; pos {x: 320; y: 240;};};};",
         L"gone", 0},
    };
    for (const Case& c : cases) {
        TrackBlocks t(std::wstring(kStyles) + Entry(L"e", c.properties, c.text));
        ASSERT_EQ(t.blocks.size(), 1u) << c.name;
        auto renderer = CDefinitionTextRenderer::Create();
        ASSERT_TRUE(renderer);
        const CTextLayoutResult* result = renderer->LayOut(*t.blocks[0], kTarget, kVideo);
        // A block whose fragments were all dropped still has a result. Null is what an empty
        // reference rectangle gives, so the two outcomes stay distinct.
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result->fragments.size(), c.fragments) << c.name;
        sltest::TestPicture picture(640, 480, kClearPicturePixel);
        const RECT painted = result->BlendInto(picture.buffer);
        // The painted rectangle must be empty exactly when no fragment is left.
        EXPECT_EQ(IsRectEmpty(&painted), c.fragments == 0) << c.name;
    }
}

TEST(DefinitionLayout, HostileBlocksStayBounded)
{
    // Values of 1e30 do not fit a 32-bit integer, so each must be limited before it becomes a
    // coordinate or font size. Margins of 320 on both sides leave 640 - 640 = 0 pixels for
    // balanced wrapping, angles at or near 90 degrees turn the text edge-on, and the 200 character
    // face exceeds what a LOGFONT holds.
    const std::wstring cases[] = {
        Entry(L"e", L"style {font {size: 1000000000000000000000000000000;};};", L"huge"),
        Entry(L"e",
              L"style {font {scale {cx: 1000000000000000000000000000000; cy: "
              L"-1000000000000000000000000000000;};};};",
              L"scaled"),
        Entry(L"e",
              L"style {placement {margin {t: 1000000000000000000000000000000; r: "
              L"1000000000000000000000000000000; b: 1000000000000000000000000000000; l: "
              L"1000000000000000000000000000000;};};};",
              L"no room"),
        Entry(L"e", L"wrap: \"even\"; style {placement {margin {l: 320; r: 320;};};};", L"a b c d e f"),
        Entry(L"e",
              L"style {placement {offset {x: 1000000000000000000000000000000; y: "
              L"-1000000000000000000000000000000;}; angle {x: 89.99; y: 90; z: "
              L"1000000000000000000000000000000;};};};",
              L"offsets"),
        Entry(L"e",
              L"style {font {spacing: 1000000000000000000000000000000;}; background {size: "
              L"1000000000000000000000000000000; blur: 1000000000000000000000000000000;}; shadow {depth: "
              L"1000000000000000000000000000000;};};",
              L"wide"),
        Entry(L"e", L"direction {primary: \"down\"; secondary: \"left\";};", L"vertical\\ntext"),
        Entry(L"e", L"style {font {face: \"" + std::wstring(200, L'F') + L"\";};};", L"long face"),
        Entry(L"e", L"", L"\\n\\n\\n"),
    };
    for (const std::wstring& text : cases) {
        TrackBlocks t(text);
        // The block must survive parsing, since otherwise the loop below would have nothing to lay
        // out and the case would test nothing.
        EXPECT_EQ(t.blocks.size(), 1u) << std::string(text.begin(), text.end());
        auto renderer = CDefinitionTextRenderer::Create();
        ASSERT_TRUE(renderer);
        sltest::TestPicture picture(640, 480, kClearPicturePixel);
        for (const auto& block : t.blocks) {
            const CTextLayoutResult* result = renderer->LayOut(*block, kTarget, kVideo);
            // Having no result is an accepted outcome for these blocks. What is drawn must stay
            // within the picture's width.
            if (result) {
                const RECT painted = result->BlendInto(picture.buffer);
                EXPECT_GE(painted.left, 0);
                EXPECT_LE(painted.right, 640);
            }
        }
    }
}

} // namespace

namespace {

TEST(DefinitionLayout, KerningMovesOnlyPairsOfOneFontThatBothAllowIt)
{
    auto renderer = sl::CDefinitionTextRenderer::Create();
    ASSERT_TRUE(renderer);
    // The two descriptions differ by one pixel of height and nothing else, which is enough to make
    // them separate fonts in the cache.
    const LOGFONTW lf = sl::DescribeDefinitionFont(L"Arial", 40 * 64.0f, 400, false, false, false);
    const LOGFONTW other = sl::DescribeDefinitionFont(L"Arial", 41 * 64.0f, 400, false, false, false);
    const sl::CKernedFont* font = renderer->Fonts().AcquireWithFallback(lf, renderer->DeviceContext());
    const sl::CKernedFont* otherFont = renderer->Fonts().AcquireWithFallback(other, renderer->DeviceContext());
    ASSERT_NE(font, nullptr);
    ASSERT_NE(otherFont, nullptr);
    const int32_t k = font->Kerning(L'A', L'V');
    // If the pair had no kerning, the cases that expect k and those that expect 0 could not be
    // told apart.
    ASSERT_NE(k, 0) << "the test font kerns A V";
    // The second fragment is moved when both styles allow kerning and both fragments use the same
    // font. The last case asks the font itself for its expected value, so it does not depend on
    // the installed version of Arial.
    struct Case {
        const char* name;
        bool firstKerns, secondKerns, sameFont;
        wchar_t second;
        int32_t expected;
    } cases[] = {
        {"both kern", true, true, true, L'V', k},
        {"first does not", false, true, true, L'V', 0},
        {"second does not", true, false, true, L'V', 0},
        {"other font", true, true, false, L'V', 0},
        {"pair not in the map", true, true, true, L'x', font->Kerning(L'A', L'x')},
    };
    for (const Case& c : cases) {
        sl::FragmentLine line;
        for (int i = 0; i < 2; ++i) {
            auto f = std::make_unique<sl::CTextFragment>();
            f->character = i == 0 ? L'A' : c.second;
            // The first fragment uses the main font in each case; the second gets the other one
            // when the case asks for different fonts.
            f->font = i == 0 || c.sameFont ? font : otherFont;
            f->style.kerning = i == 0 ? c.firstKerns : c.secondKerns;
            f->advance = 1000;
            // The rectangle starts at x 0, so after kerning the x of its first point is the
            // distance the outline was moved.
            sltest::AddRectangle(f->fill, 0, 0, 64, 64);
            line.fragments.push_back(std::move(f));
        }
        sl::ApplyKerning(line);
        EXPECT_EQ(line.fragments[0]->advance, 1000) << c.name;
        // The pair's kerning goes to the second fragment, both to its advance and to its outline.
        // With a kerning of -150 the advance becomes 850 and the first point lies at -150, while
        // the first fragment keeps its 1000.
        EXPECT_EQ(line.fragments[1]->advance, 1000 + c.expected) << c.name;
        EXPECT_EQ(line.fragments[1]->fill.points[0].x, c.expected) << c.name;
    }
}

} // namespace
