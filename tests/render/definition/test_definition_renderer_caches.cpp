// The definition-language renderer's caches and font description: eviction
// order, keys, real GDI fonts and outlines, and the placement map's resets.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "render/definition/definition_text_renderer.h"
#include "render/definition/font_object_cache.h"
#include "render/definition/keyed_object_cache.h"

using sl::CDefinitionTextRenderer;
using sl::CKeyedObjectCache;

namespace {

// Counts the living objects through the test's own counter, so that each deletion by the cache can
// be seen from outside.
struct CountedObject {
    explicit CountedObject(int* live) : live(live) { ++*live; }
    virtual ~CountedObject() { --*live; }
    // Not owned. The counter must outlive each object, which is why the test declares it outside
    // the scope of the cache.
    int* live;
};

// Takes whole pixels and passes 1/64 pixel units, so 10 becomes 640.
LOGFONTW ArialOfHeight(int32_t heightPixels)
{
    return sl::DescribeDefinitionFont(L"Arial", float(heightPixels * 64), 400.0f, false, false, false);
}

} // namespace

TEST(DefinitionRendererCaches, KeyedCacheEvictsInFirstStoredOrderAndOwnsItsObjects)
{
    int live = 0;
    {
        CKeyedObjectCache<CountedObject> cache(3);
        for (const wchar_t* key : {L"a", L"b", L"c", L"d"})
            cache.Store(key, std::make_unique<CountedObject>(&live));
        // Storing may exceed the limit of three; the surplus stays until Trim is called.
        EXPECT_EQ(live, 4); // no trimming on store
        EXPECT_NE(cache.Find(L"a"), nullptr); // a hit does not reorder
        cache.Trim();
        EXPECT_EQ(live, 3);
        // The key "a" goes although it was found a moment ago, since eviction follows the order of
        // storing and not the last use.
        EXPECT_FALSE(cache.Contains(L"a"));
        EXPECT_TRUE(cache.Contains(L"d"));

        // Replacing keeps the key's place: "b" is still the oldest.
        cache.Store(L"b", std::make_unique<CountedObject>(&live));
        // The replaced object is deleted as the new one is stored, so the count stays at three.
        EXPECT_EQ(live, 3);
        cache.Store(L"e", std::make_unique<CountedObject>(&live));
        cache.Trim();
        // The keys are now b, c, d and e, one over the limit. Had replacing moved "b" to the end,
        // "c" would have gone instead.
        EXPECT_FALSE(cache.Contains(L"b"));
        EXPECT_TRUE(cache.Contains(L"c"));

        // A released key keeps its place without an object.
        cache.Release(L"c");
        // Of c, d and e the objects of d and e are left, while the size below still counts all
        // three keys.
        EXPECT_EQ(live, 2);
        EXPECT_TRUE(cache.Contains(L"c"));
        EXPECT_EQ(cache.Find(L"c"), nullptr);
        EXPECT_EQ(cache.Size(), 3u);

        // Earlier lookups have already counted, so the test compares differences: the stored "d"
        // adds one hit and the unknown "zz" one miss.
        const uint64_t hits = cache.Hits(), misses = cache.Misses();
        cache.Find(L"d");
        cache.Find(L"zz");
        EXPECT_EQ(cache.Hits(), hits + 1);
        EXPECT_EQ(cache.Misses(), misses + 1);

        cache.DeleteAll();
        EXPECT_EQ(live, 0);
        EXPECT_EQ(cache.Size(), 0u);
        // The cache can be used again after DeleteAll. This object is left in it on purpose for
        // the destructor.
        cache.Store(L"f", std::make_unique<CountedObject>(&live));
    }
    EXPECT_EQ(live, 0); // the destructor deletes what is left
}

TEST(DefinitionRendererCaches, FontDescriptionClampsAndCutsTheFace)
{
    struct Case {
        const char* name;
        float height;
        float weight;
        LONG expectedHeight;
        LONG expectedWeight;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Heights and weights are rounded to the nearest whole number, so 1535.5 gives 1536 and 699.6
    // gives 700. Too large values stop at the limits, a weight of -5 passes unchanged, and values
    // that are not numbers become 0.
    const Case cases[] = {
        {"ordinary", 1535.5f, 699.6f, 1536, 700},
        {"huge", 1e30f, 1e9f, sl::kMaxFontHeightD64, 1000},
        {"negative", -inf, -5.0f, -sl::kMaxFontHeightD64, -5},
        {"not a number", nan, nan, 0, 0},
    };
    for (const Case& c : cases) {
        const LOGFONTW lf = sl::DescribeDefinitionFont(L"Arial", c.height, c.weight, true, false, true);
        EXPECT_EQ(lf.lfHeight, c.expectedHeight) << c.name;
        EXPECT_EQ(lf.lfWeight, c.expectedWeight) << c.name;
        // The flags were passed as on, off, on, so an underline mixed up with either neighbour
        // would show.
        EXPECT_EQ(lf.lfItalic, 1) << c.name;
        EXPECT_EQ(lf.lfUnderline, 0) << c.name;
        EXPECT_EQ(lf.lfStrikeOut, 1) << c.name;
        EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS) << c.name;
        EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY) << c.name;
        EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET) << c.name;
    }
    const std::wstring longFace(200, L'x');
    const LOGFONTW lf = sl::DescribeDefinitionFont(longFace, 640.0f, 400.0f, false, false, false);
    // The face field of a LOGFONTW has 32 characters including the terminator, so 31 of the 200
    // remain.
    EXPECT_EQ(std::wstring(lf.lfFaceName), std::wstring(31, L'x'));
}

TEST(DefinitionRendererCaches, FontKeysSeparateEveryField)
{
    const LOGFONTW base = sl::DescribeDefinitionFont(L"Arial", 640.0f, 400.0f, false, false, false);
    // The first entry stays equal to the base and each of the others changes one field of it, so
    // two equal keys would mean that a field is missing from the key.
    LOGFONTW variants[6] = {base, base, base, base, base, base};
    variants[1].lfHeight = 641;
    variants[2].lfWeight = 700;
    variants[3].lfItalic = 1;
    variants[4].lfUnderline = 1;
    // A face name that itself contains a bar and the height must not produce the key of another
    // font.
    wcscpy(variants[5].lfFaceName, L"Arial|640");
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            EXPECT_NE(sl::MakeFontKey(variants[i]), sl::MakeFontKey(variants[j])) << i << " " << j;
    // The height 640.2 is rounded to 640 before the key is made, so both descriptions share one
    // cached font.
    EXPECT_EQ(sl::MakeFontKey(base), sl::MakeFontKey(sl::DescribeDefinitionFont(L"Arial", 640.2f, 400.0f, false,
                                                                                false, false)));
}

TEST(DefinitionRendererCaches, RendererOwnsAPreparedDeviceContext)
{
    const auto renderer = CDefinitionTextRenderer::Create();
    ASSERT_NE(renderer, nullptr);
    const HDC dc = renderer->DeviceContext();
    // Text drawn through this DC must leave the background alone. In MM_TEXT one logical unit is
    // one device pixel, so the font heights of 64 units a pixel are used without further scaling.
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(renderer->Fonts().Limit(), 20u);
    EXPECT_EQ(renderer->Glyphs().Limit(), 100u);
}

TEST(DefinitionRendererCaches, FontsAreCreatedOnceAndTheTwentyFirstEvictsTheOldest)
{
    const auto renderer = CDefinitionTextRenderer::Create();
    ASSERT_NE(renderer, nullptr);
    auto& fonts = renderer->Fonts();
    sl::CKernedFont* first = fonts.Acquire(ArialOfHeight(10), renderer->DeviceContext());
    ASSERT_NE(first, nullptr);
    // Ten pixels are 640 units, and the ascent must be more than half of that. A font measured at
    // its plain pixel size would stay far below 320.
    EXPECT_GT(first->Metrics().tmAscent, 10 * 64 / 2); // measured at 64 times the pixel size
    EXPECT_EQ(first->Key(), sl::MakeFontKey(ArialOfHeight(10)));
    // The same description returns the same object, which shows that no second font was made.
    EXPECT_EQ(fonts.Acquire(ArialOfHeight(10), renderer->DeviceContext()), first);
    // The font is not left selected in the renderer's DC.
    EXPECT_NE(GetCurrentObject(renderer->DeviceContext(), OBJ_FONT), first->Handle());
    // Heights 11 to 30 are twenty more fonts, which with the first makes 21.
    for (int32_t h = 11; h <= 30; ++h)
        ASSERT_NE(fonts.Acquire(ArialOfHeight(h), renderer->DeviceContext()), nullptr);
    EXPECT_EQ(fonts.Size(), 21u);
    // Acquiring does not trim, so the surplus font lives until this call. The cache owns its
    // fonts, so the pointer to the first one must not be used afterwards.
    fonts.Trim();
    EXPECT_EQ(fonts.Size(), 20u);
    EXPECT_FALSE(fonts.Contains(sl::MakeFontKey(ArialOfHeight(10))));
    // An evicted font is not lost for good: asking for it again creates it anew.
    EXPECT_NE(fonts.AcquireWithFallback(ArialOfHeight(10), renderer->DeviceContext()), nullptr);
}

TEST(DefinitionRendererCaches, GlyphOutlinesAreCachedPerFontAndCharacterAndBounded)
{
    const auto renderer = CDefinitionTextRenderer::Create();
    ASSERT_NE(renderer, nullptr);
    const HDC dc = renderer->DeviceContext();
    sl::CKernedFont* font = renderer->Fonts().Acquire(ArialOfHeight(20), dc);
    ASSERT_NE(font, nullptr);
    // The font has to be selected before glyphs are acquired, because GDI reads outlines from the
    // font currently selected in the DC.
    const HGDIOBJ previous = SelectObject(dc, font->Handle());
    auto& glyphs = renderer->Glyphs();

    sl::CGlyphShape* a = glyphs.Acquire(dc, *font, L'A');
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->IsEmpty());
    // Each point has one type entry, so the two arrays must stay equally long.
    EXPECT_EQ(a->types.size(), a->points.size());
    LONG top = a->points[0].y, bottom = top;
    for (const POINT& p : a->points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // A 20 pixel font is 1280 units high, so a capital A must span more than 640.
    EXPECT_GT(bottom - top, 20 * 64 / 2); // outlines in 1/64 pixel

    sl::CGlyphShape* space = glyphs.Acquire(dc, *font, L' ');
    ASSERT_NE(space, nullptr);
    // A character without ink gives an empty shape and not null, so callers can tell it from a
    // failure.
    EXPECT_TRUE(space->IsEmpty());
    const uint64_t hits = glyphs.Hits();
    EXPECT_EQ(glyphs.Acquire(dc, *font, L' '), space); // empty outlines are cached too
    EXPECT_EQ(glyphs.Hits(), hits + 1);

    // A character beyond the basic plane is one glyph with its own key.
    EXPECT_NE(glyphs.Acquire(dc, *font, 0x1D400), nullptr);
    // The key holds the character as UTF-16. 0x1D400 less 0x10000 is 0xD400, whose upper ten bits
    // give D835 and whose lower ten bits give DC00.
    EXPECT_TRUE(glyphs.Contains(font->Key() + L"|\xD835\xDC00"));

    // 101 distinct characters keep the last 100: 'A' is outlined again.
    glyphs.DeleteAll();
    for (uint32_t ch = 0; ch < 101; ++ch)
        ASSERT_NE(glyphs.Acquire(dc, *font, L'A' + ch), nullptr);
    // Unlike the font cache, the glyph cache holds its limit while acquiring: no Trim was called
    // here.
    EXPECT_EQ(glyphs.Size(), 100u);
    EXPECT_FALSE(glyphs.Contains(font->Key() + L"|A"));
    EXPECT_TRUE(glyphs.Contains(font->Key() + L"|B"));
    // The earlier object goes back into the DC before the renderer is destroyed, because GDI does
    // not properly delete a font that is still selected.
    SelectObject(dc, previous);
}

TEST(DefinitionRendererCaches, PlacementsResetOnNewFrameGeometryAndSweepInactiveBlocks)
{
    const auto renderer = CDefinitionTextRenderer::Create();
    ASSERT_NE(renderer, nullptr);
    const RECT video = {0, 60, 640, 420};
    renderer->NoteFrameGeometry({640, 480}, video);
    // Refills the map before each step, since a geometry change is expected to have emptied it.
    auto fill = [&] {
        renderer->Placements()[L"one"] = {{0, 0, 64, 64}, 0.0f};
        renderer->Placements()[L"two"] = {{0, 64, 64, 128}, 1.0f};
    };
    fill();
    // The same geometry again must keep the placements, as blocks in later frames have to find the
    // places already taken.
    renderer->NoteFrameGeometry({640, 480}, video);
    EXPECT_EQ(renderer->Placements().size(), 2u);
    // Here the target alone changes, and in the next step the video rectangle alone. Either one
    // makes the stored places invalid.
    renderer->NoteFrameGeometry({800, 480}, video);
    EXPECT_TRUE(renderer->Placements().empty());
    fill();
    renderer->NoteFrameGeometry({800, 480}, {0, 0, 800, 480});
    EXPECT_TRUE(renderer->Placements().empty());
    fill();
    // The set names the active blocks. "one" is missing from it and is removed, while "three" has
    // no placement and none is made for it.
    renderer->SweepPlacements({L"two", L"three"});
    ASSERT_EQ(renderer->Placements().size(), 1u);
    EXPECT_EQ(renderer->Placements().begin()->first, L"two");
    // With no active block left, the sweep empties the map.
    renderer->SweepPlacements({});
    EXPECT_TRUE(renderer->Placements().empty());
}
