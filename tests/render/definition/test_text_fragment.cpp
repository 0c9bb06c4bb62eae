// CTextFragment and CTextLayoutResult: border shapes, path splines, point
// transforms, the planes painted for each border kind, and hostile styles.
#include <windows.h>

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "render/definition/text_fragment.h"
#include "subtitles/definition/definition_style_vocabulary.h"
#include "tests/render/definition/fragment_test_support.h"

using sl::CTextFragment;
using sl::CTextLayoutResult;

namespace {

void SetColor(sl::DefinitionColor& c, float opacity, float r, float g, float b)
{
    c[0] = opacity, c[1] = r, c[2] = g, c[3] = b;
}

// A 10 x 10 pixel square glyph at the fragment's origin, one reference unit
// per pixel (kx = ky = 64).
std::unique_ptr<CTextFragment> SquareFragment(POINT position)
{
    auto f = std::make_unique<CTextFragment>();
    f->character = L'X';
    f->fill = sltest::Rectangle(0, 0, 640, 640);
    f->position = position;
    f->ascent = f->lineAscent = 640;
    f->descent = f->lineDescent = 128;
    f->advance = 704;
    SetColor(f->style.textColor, 255, 255, 255, 255);
    SetColor(f->style.borderColor, 255, 0, 0, 255);
    SetColor(f->style.shadowColor, 255, 0, 255, 0);
    return f;
}

void Finish(CTextFragment& f)
{
    f.BuildBorderShape();
    f.BuildPathSpline(0, 0);
    const RECT box = {f.position.x, f.position.y, f.position.x + 640, f.position.y + 640};
    f.ApplyTransform(box, f.position.x, f.position.y);
    f.RasterizeAll();
}

} // namespace

TEST(TextFragment, PathSplinesFollowTheControlPoints)
{
    CTextFragment f;
    f.style.path = {{1, 2}};
    f.BuildPathSpline(0, 0);
    EXPECT_TRUE(f.path.empty()); // one point is no path

    f.style.path = {{0, 0}, {10, 20}};
    f.BuildPathSpline(1, 2);
    ASSERT_EQ(f.path.size(), 1u); // two points: one straight segment
    EXPECT_FLOAT_EQ(f.path[0].ax[0], 64.0f);
    EXPECT_FLOAT_EQ(f.path[0].ay[0], 128.0f);
    EXPECT_FLOAT_EQ(f.path[0].ax[1], 640.0f);
    EXPECT_FLOAT_EQ(f.path[0].ay[1], 1280.0f);
    EXPECT_FLOAT_EQ(f.path[0].ax[2], 0.0f);
    EXPECT_FLOAT_EQ(f.path[0].ax[3], 0.0f);

    // A closed path wraps: its first segment starts where the last ends.
    f.style.path = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    f.BuildPathSpline(0, 0);
    ASSERT_EQ(f.path.size(), 3u);
    const sl::PathSegment& last = f.path.back();
    const float endX = last.ax[0] + last.ax[1] + last.ax[2] + last.ax[3];
    const float endY = last.ay[0] + last.ay[1] + last.ay[2] + last.ay[3];
    EXPECT_NEAR(endX, f.path[0].ax[0], 1e-3);
    EXPECT_NEAR(endY, f.path[0].ay[0], 1e-3);
}

TEST(TextFragment, TransformWithoutEffectsKeepsPointsAndComputesBounds)
{
    auto f = SquareFragment({6400, 6400});
    f->fill = sltest::Rectangle(-64, 10, 600, 700);
    f->ApplyTransform({0, 0, 640, 640}, 0, 0);
    EXPECT_EQ(f->fill.points[0].x, -64);
    EXPECT_EQ(f->fill.points[2].y, 700);
    EXPECT_EQ(f->bounds.left, -64);
    EXPECT_EQ(f->bounds.top, 10);
    EXPECT_EQ(f->bounds.right, 600);
    EXPECT_EQ(f->bounds.bottom, 700);

    CTextFragment empty;
    empty.ApplyTransform({0, 0, 640, 640}, 0, 0);
    EXPECT_TRUE(IsRectEmpty(&empty.bounds));
    EXPECT_EQ(empty.bounds.left, 0);
}

TEST(TextFragment, ScaleAndRotationTurnAboutTheOrigin)
{
    auto f = SquareFragment({0, 0});
    f->style.scaleX = 2.0f;
    f->ApplyTransform({0, 0, 640, 640}, 0, 0);
    EXPECT_EQ(f->fill.points[1].x, 1280);
    EXPECT_EQ(f->bounds.right, 1280);

    // A quarter turn about z around the square's corner (0, 0): x = y, y = -x.
    f = SquareFragment({0, 0});
    f->style.rotationZ = 90.0f;
    f->ApplyTransform({0, 0, 640, 640}, 0, 0);
    EXPECT_EQ(f->fill.points[1].x, 0);
    EXPECT_EQ(f->fill.points[1].y, -640);
}

TEST(TextFragment, PathPlacesTheCharacterAlongTheCurve)
{
    // A vertical path from (0, 0) to (0, 100) pixels: a character at the
    // start of a horizontal box stands on the path's start, turned along it.
    auto f = SquareFragment({0, 0});
    f->style.path = {{0, 0}, {0, 100}};
    f->BuildPathSpline(0, 0);
    f->ApplyTransform({0, 0, 6400, 640}, 0, 0);
    EXPECT_EQ(f->fill.points[0].x, 0);
    EXPECT_EQ(f->fill.points[0].y, 0);
    // s past the box's end sits on the end of the last segment.
    auto g = SquareFragment({6400 * 2, 0});
    g->style.path = {{0, 0}, {0, 100}};
    g->BuildPathSpline(0, 0);
    g->ApplyTransform({0, 0, 6400, 640}, 6400 * 2, 0);
    EXPECT_EQ(g->fill.points[0].y + g->position.y, 6400);
}

TEST(TextFragment, BoxBordersHugTheLineAndSkipLineBreaks)
{
    auto f = SquareFragment({0, 0});
    f->style.borderKind = sl::definition_words::kBorderBoxWord;
    f->style.borderWidth = 0.0f;
    f->spacing = 64;
    f->BuildBorderShape();
    ASSERT_EQ(f->border.points.size(), 4u);
    EXPECT_EQ(f->border.points[0].x, -32);
    EXPECT_EQ(f->border.points[0].y, 0);
    EXPECT_EQ(f->border.points[2].x, -32 + 704 + 64);
    EXPECT_EQ(f->border.points[2].y, 640 + 128);

    f->character = L'\n';
    f->BuildBorderShape();
    EXPECT_TRUE(f->border.IsEmpty());

    f->character = L'X';
    f->style.borderKind = sl::definition_words::kBorderOffsetWord;
    f->style.borderWidth = 1.0f;
    f->BuildBorderShape();
    ASSERT_EQ(f->border.points.size(), 4u);
    EXPECT_EQ(f->border.points[0].x, -64); // the square grown by one pixel
}

TEST(TextFragment, PaintingUsesThePlaneOfEachBorderKind)
{
    struct Case {
        const char* name;
        const wchar_t* kind;
        float textOpacity;
        uint32_t inside;  // target pixel inside the glyph, before the body is painted over it
        uint32_t outside; // just outside the glyph, within the border
    };
    // Bodies are painted transparent here (opacity 0) unless fully opaque is
    // the point, so the border under the glyph stays visible.
    const Case cases[] = {
        {"widened under translucent text", sl::definition_words::kBorderWidenedWord, 128, 0x00000000u, 0x000000FEu},
        {"offset outline", sl::definition_words::kBorderOffsetWord, 0, 0x000000FEu, 0x000000FEu},
        {"no border", L"", 0, 0xFF000000u, 0xFF000000u},
    };
    for (const Case& c : cases) {
        auto f = SquareFragment({64 * 10, 64 * 10});
        f->style.borderKind = c.kind;
        f->style.borderWidth = 2.0f;
        SetColor(f->style.textColor, c.textOpacity, 0, 0, 0);
        Finish(*f);
        CTextLayoutResult result({0, 0, 40, 40}, {0, 0, 40, 40});
        result.fragments.push_back(std::move(f));
        sltest::TestPicture picture(40, 40, sl::kClearPicturePixel);
        result.BlendInto(picture.buffer);
        if (c.textOpacity == 0) {
            EXPECT_EQ(picture.At(15, 15), c.inside) << c.name;
        } else {
            // Translucent text over a ring border: no border under the glyph.
            EXPECT_EQ(picture.At(15, 15) & 0x00FF0000u, 0u) << c.name;
        }
        EXPECT_EQ(picture.At(9, 15), c.outside) << c.name;
        EXPECT_EQ(picture.At(30, 30), sl::kClearPicturePixel) << c.name;
    }
}

TEST(TextFragment, ShadowWithoutBorderPaintsFromTheFillCoverage)
{
    auto f = SquareFragment({64 * 10, 64 * 10});
    f->style.shadowDistance = 4.0f; // pixels, at angle 0: to the right
    f->style.shadowAngle = 0.0f;
    Finish(*f);
    EXPECT_EQ(f->shadowPosition.x, 64 * 14);
    EXPECT_EQ(f->shadowPosition.y, 64 * 10);
    EXPECT_TRUE(f->fillRasterizer.FillSpans().IsEmpty()); // taken over by the shadow
    CTextLayoutResult result({0, 0, 40, 40}, {0, 0, 40, 40});
    result.fragments.push_back(std::move(f));
    sltest::TestPicture picture(40, 40, sl::kClearPicturePixel);
    const RECT painted = result.BlendInto(picture.buffer);
    EXPECT_EQ(picture.At(22, 12), 0x0000FE00u); // shadow right of the glyph
    EXPECT_EQ(picture.At(12, 12), 0x00FEFEFEu); // the body over it
    EXPECT_EQ(painted.left, 10);
    EXPECT_GE(painted.right, 24);
}

TEST(TextFragment, HostileStylesStayBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float scale, rotation, border, blur, shadow;
        bool zeroBox;
    };
    const Case cases[] = {
        {"huge scale", 1e9f, 0, 0, 0, 0, false},
        {"infinite scale and border", inf, 45, inf, inf, inf, false},
        {"nan everywhere", nan, nan, nan, nan, nan, false},
        {"perspective edge-on", 1.0f, 89.9f, 1, 1e9f, 0, false},
        {"path on a box of no length", 1.0f, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        auto f = SquareFragment({-64 * 5, 64 * 5});
        f->style.scaleX = f->style.scaleY = c.scale;
        f->style.rotationX = f->style.rotationY = c.rotation;
        f->style.borderKind = sl::definition_words::kBorderWidenedWord;
        f->style.borderWidth = c.border;
        f->style.borderBlur = c.blur;
        f->style.shadowDistance = c.shadow;
        f->style.path = {{0, 0}, {0, 0}, {10, 10}};
        f->position.x = -64 * 3;
        f->BuildBorderShape();
        f->BuildPathSpline(0, 0);
        const RECT box = c.zeroBox ? RECT{0, 0, 0, 0} : RECT{0, 0, 640, 640};
        f->ApplyTransform(box, 0, 0);
        for (const POINT& p : f->fill.points) {
            EXPECT_LE(std::abs(double(p.x)), double(1 << 26)) << c.name;
            EXPECT_LE(std::abs(double(p.y)), double(1 << 26)) << c.name;
        }
        const RECT clip = {0, 0, 32, 32};
        f->RasterizeAll(&clip);
        CTextLayoutResult result({0, 0, 32, 32}, clip);
        result.fragments.push_back(std::move(f));
        sltest::TestPicture picture(32, 32, sl::kClearPicturePixel);
        const RECT painted = result.BlendInto(picture.buffer);
        EXPECT_GE(painted.left, 0) << c.name;
        EXPECT_LE(painted.right, 32) << c.name;
    }
}
