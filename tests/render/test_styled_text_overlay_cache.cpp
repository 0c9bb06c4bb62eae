// Overlay reuse across frames: an item drawn at two sub-pixel phases per
// frame (a shadow offset that is not a whole pixel away from the border and
// fill) keeps both overlays, and what it draws is what freshly built
// overlays draw.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/glyph_rasterizer.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;

// Style fields after the name with the given outline and shadow.
std::string StyleWith(const std::string& outline, const std::string& shadow)
{
    return "Arial,40,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1," + outline + "," + shadow +
           ",2,10,10,10,1";
}

struct CacheCase {
    const char* name;
    std::string outline;
    std::string shadow;
    std::string text;
};

const CacheCase kStaticCases[] = {
    {"whole shadow", "3", "2", "Static line"},
    {"fractional shadow", "3", "1.8", "Static line"},
    {"fractional shadow, no border", "0", "1.8", "Static line"},
    {"fractional shadow with blur", "3", "1.8", "{\\blur2}Static line"},
    {"half-pixel shadow, box blur", "2", "0.5", "{\\be1}Static line"},
};

TEST(StyledTextOverlayCache, StaticCueBuildsItsOverlaysOnlyOnTheFirstFrame)
{
    for (const CacheCase& c : kStaticCases) {
        SCOPED_TRACE(c.name);
        const std::string script =
            sltest::ScriptText(sltest::Dialogue(c.text), 640, 360, StyleWith(c.outline, c.shadow));
        CStreamHolder stream;
        ASSERT_TRUE(sltest::LoadScript(*stream, script));
        CTestPicture picture(640, 360);
        ASSERT_EQ(sltest::DrawAt(*stream, picture, 1000), S_OK);
        const uint64_t afterFirst = sl::CGlyphRasterizer::OverlaysBuilt();
        for (int64_t ms : {1040, 1080, 2000, 5000})
            ASSERT_EQ(sltest::DrawAt(*stream, picture, ms), S_OK);
        EXPECT_EQ(sl::CGlyphRasterizer::OverlaysBuilt(), afterFirst);

        // Reference: a stream of its own for the frame builds every overlay
        // afresh, as each pass did before overlays were kept per phase.
        CStreamHolder fresh;
        ASSERT_TRUE(sltest::LoadScript(*fresh, script));
        CTestPicture reference(640, 360);
        ASSERT_EQ(sltest::DrawAt(*fresh, reference, 5000), S_OK);
        EXPECT_EQ(picture.Pixels(), reference.Pixels());
        EXPECT_GT(sltest::CountOpaque(picture), 100u);
    }
}

// Moving and rotating cues change phase and outline between frames: the
// kept overlays must never stand in for ones of another phase or of an
// outline that changed.
TEST(StyledTextOverlayCache, ChangingCuesDrawWhatFreshOverlaysDraw)
{
    const std::string texts[] = {
        "{\\move(100,300,143,277)}Moving line",
        "{\\t(\\frz30)}Turning line",
        "{\\move(80,200,90,205)\\t(\\fscx150)}Growing line",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string script = sltest::ScriptText(sltest::Dialogue(text), 640, 360, StyleWith("3", "1.8"));
        CStreamHolder stream;
        ASSERT_TRUE(sltest::LoadScript(*stream, script));
        CTestPicture picture(640, 360);
        CTestPicture reference(640, 360);
        for (int64_t ms = 0; ms <= 1000; ms += 130) {
            SCOPED_TRACE(ms);
            ASSERT_EQ(sltest::DrawAt(*stream, picture, ms), S_OK);
            CStreamHolder fresh;
            ASSERT_TRUE(sltest::LoadScript(*fresh, script));
            ASSERT_EQ(sltest::DrawAt(*fresh, reference, ms), S_OK);
            EXPECT_EQ(picture.Pixels(), reference.Pixels());
        }
    }
}

// The rasterizer keeps the overlays of two phases; new spans (another
// outline, another border) make both unusable, and each kept overlay is the
// one built for its phase.
TEST(StyledTextOverlayCache, RasterizerKeepsTwoPhasesUntilTheSpansChange)
{
    sl::CGlyphRasterizer r;
    sltest::SetPolygons(r, {sltest::Rect64(0, 0, 64 * 12, 64 * 6)});
    ASSERT_TRUE(r.BuildSpans());
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    const std::vector<uint8_t> phase0(r.OverlayPixels(), r.OverlayPixels() + r.OverlayWidth() * r.OverlayHeight() * 2);
    ASSERT_TRUE(r.BuildOverlay(3, 5, 0, 0.0));
    EXPECT_TRUE(r.SelectOverlay(11, 13)); // the same phase
    EXPECT_TRUE(r.SelectOverlay(8, 16));  // phase 0, kept as the spare
    EXPECT_EQ(std::vector<uint8_t>(r.OverlayPixels(), r.OverlayPixels() + r.OverlayWidth() * r.OverlayHeight() * 2),
              phase0);
    EXPECT_TRUE(r.SelectOverlay(3, 5));
    EXPECT_FALSE(r.SelectOverlay(1, 0)); // a third phase

    sltest::SetPolygons(r, {sltest::Rect64(0, 0, 64 * 20, 64 * 9)});
    ASSERT_TRUE(r.BuildSpans());
    EXPECT_FALSE(r.SelectOverlay(0, 0));
    EXPECT_FALSE(r.SelectOverlay(3, 5));
    ASSERT_TRUE(r.BuildOverlay(0, 0, 0, 0.0));
    ASSERT_TRUE(r.WidenSpans(16, 16));
    EXPECT_FALSE(r.SelectOverlay(0, 0));
}

} // namespace
