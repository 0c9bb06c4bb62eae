// The glyph outline cache: the bounded store itself (budget, eviction order,
// replacement, many threads), and text items measured and outlined through
// it against the former capture straight from GDI (kept here as the
// reference), for fonts, weights, slants, decorations, vertical faces,
// letter spacing, surrogate pairs and blanks; and the fonts of the process
// changing under it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/saturating_math.h"
#include "render/raster/bounded_lru_cache.h"
#include "render/raster/glyph_outline_cache.h"
#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/text_item.h"
#include "render/styled_text/text_item_font.h"
#include "subtitles/scripts/embedded_fonts.h"
#include "tests/render/test_glyph_cache_support.h"
#include "tests/render/test_layout_line_support.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_seed.h"

namespace {

// Multiplying by a large odd constant spreads the small consecutive keys of these tests over the
// hash values, and keeps different keys different, since an odd factor is reversible modulo a
// power of two.
struct IntHash {
    size_t operator()(int key) const { return static_cast<size_t>(key) * 2654435761u; }
};
using CIntCache = sl::CBoundedLruCache<int, std::string, IntHash>;

// Every entry of these tests costs this much: 100 value bytes, a 4-byte key
// held twice and the overhead.
constexpr size_t kEntryCost = 100 + 2 * sizeof(int) + CIntCache::kEntryOverheadBytes;

// Stores the key's own decimal text, so that Holds can tell a right value from one filed under
// another key. The cost is declared as 100 bytes whatever the string's real length, which is why
// budgets here can be written as multiples of kEntryCost.
void Put(CIntCache& cache, int key)
{
    cache.Store(key, std::make_shared<const std::string>(std::to_string(key)), 100, sizeof(int));
}

// Looks through Find, so a successful check also makes the entry the most recently used. The order
// of these checks is therefore part of each eviction test: adding or moving one changes which key
// goes next.
bool Holds(CIntCache& cache, int key)
{
    std::shared_ptr<const std::string> value = cache.Find(key);
    return value && *value == std::to_string(key);
}

TEST(BoundedLruCache, EvictsTheLeastRecentlyUsedToStayWithinItsBudget)
{
    CIntCache cache(10 * kEntryCost);
    for (int key = 0; key < 10; ++key)
        Put(cache, key);
    EXPECT_EQ(cache.Read().count, 10u);
    EXPECT_EQ(cache.Read().bytes, 10 * kEntryCost);
    EXPECT_TRUE(Holds(cache, 0)); // 0 is now the most recently used
    Put(cache, 10);               // evicts 1, the oldest untouched
    EXPECT_EQ(cache.Read().count, 10u);
    EXPECT_LE(cache.Read().bytes, cache.Read().byteBudget);
    EXPECT_TRUE(Holds(cache, 0));
    EXPECT_FALSE(Holds(cache, 1));
    // Asking in ascending order sets the ages for the steps below: 0, found just before, is now
    // the oldest, followed by 2, 3 and so on up to 10.
    for (int key = 2; key <= 10; ++key)
        EXPECT_TRUE(Holds(cache, key)) << key;

    // A replacement costs once, and becomes the most recently used.
    Put(cache, 2);
    // Storing an existing key must first give back the cost of the old value. If both were
    // charged, the total would be 11 entries and something would have been evicted.
    EXPECT_EQ(cache.Read().count, 10u);
    EXPECT_EQ(cache.Read().bytes, 10 * kEntryCost);
    for (int key = 3; key <= 10; ++key)
        ASSERT_TRUE(Holds(cache, key));
    Put(cache, 11); // 0 is the oldest now, 2 was renewed
    EXPECT_FALSE(Holds(cache, 0));
    EXPECT_TRUE(Holds(cache, 2));

    // The ages now run 3 to 10, then 11, then 2, which the check above renewed. Lowering the
    // budget has to evict at once, without waiting for the next store, so 3 to 9 go.
    cache.SetByteBudget(3 * kEntryCost);
    EXPECT_EQ(cache.Read().count, 3u);
    EXPECT_LE(cache.Read().bytes, 3 * kEntryCost);
    EXPECT_FALSE(Holds(cache, 9)); // the three most recently used stay: 2, 11, 10
    EXPECT_TRUE(Holds(cache, 2));
    EXPECT_TRUE(Holds(cache, 11));
    EXPECT_TRUE(Holds(cache, 10));
    // The two are keys 1 and 0, pushed out by storing 10 and 11; the seven are 3 to 9, dropped by
    // the smaller budget. Replacing the value of 2 does not count as an eviction.
    EXPECT_EQ(cache.Read().evictions, 2u + 7u);

    cache.Clear();
    EXPECT_EQ(cache.Read().count, 0u);
    EXPECT_EQ(cache.Read().bytes, 0u);
    EXPECT_FALSE(Holds(cache, 11));
}

TEST(BoundedLruCache, RefusesWhatCannotFitAndCountsItsFinds)
{
    struct Case {
        const char* name;
        size_t budget;
        // What Store is told the value takes. The key and the overhead are charged on top, so even
        // a value of 0 bytes does not fit a budget of 0.
        size_t valueBytes;
        bool stored;
    };
    const Case cases[] = {
        {"zero budget", 0, 0, false},
        {"the whole budget", kEntryCost, 100, true},
        {"one byte above it", kEntryCost - 1, 100, false},
        {"far larger than the budget", 1000, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIntCache cache(c.budget);
        cache.Store(7, std::make_shared<const std::string>("7"), c.valueBytes, sizeof(int));
        EXPECT_EQ(cache.Find(7) != nullptr, c.stored);
        EXPECT_LE(cache.Read().bytes, cache.Read().byteBudget);
        // Only the single Find above may count; neither Store nor Read adds to the hits or misses.
        EXPECT_EQ(cache.Read().hits + cache.Read().misses, 1u);
        EXPECT_EQ(cache.Read().hits, c.stored ? 1u : 0u);
    }
    // A refused replacement also drops the old value: it is stale.
    CIntCache cache(4 * kEntryCost);
    // The old value fits and is present, so the missing entry afterwards can only come from the
    // refused store.
    Put(cache, 1);
    cache.Store(1, std::make_shared<const std::string>("huge"), 100000, sizeof(int));
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Read().bytes, 0u);
}

TEST(BoundedLruCache, ValuesTakenOutOutliveTheirEviction)
{
    CIntCache cache(4 * kEntryCost);
    Put(cache, 1);
    std::shared_ptr<const std::string> held = cache.Find(1);
    // Eighteen more entries pass through room for four, so key 1 is certain to go although the
    // Find above had just renewed it. The string lives on because the caller's shared pointer owns
    // it together with the cache.
    for (int key = 2; key < 20; ++key)
        Put(cache, key);
    EXPECT_EQ(cache.Find(1), nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(*held, "1");
}

// Six threads share one cache with room for 16 of 64 possible keys, so storing, finding and
// evicting keep overlapping. The threads only record what they see in atomics, and the
// expectations run after all of them have been joined.
TEST(BoundedLruCache, ManyThreadsStoreAndFindWithinTheBudget)
{
    const uint32_t seed = sltest::TestSeed();
    CIntCache cache(16 * kEntryCost);
    std::atomic<int> wrong{0};
    std::atomic<bool> overBudget{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Each thread has a generator of its own, since a shared one would itself be a data
            // race; the seed offset gives them different sequences that can be repeated from the
            // same test seed.
            std::mt19937 random(seed + t);
            for (int i = 0; i < 20000; ++i) {
                const int key = static_cast<int>(random() % 64);
                if (random() % 3 == 0) {
                    Put(cache, key);
                } else if (std::shared_ptr<const std::string> value = cache.Find(key)) {
                    if (*value != std::to_string(key))
                        ++wrong;
                }
                // Two separate snapshots can be compared here because no thread changes the budget
                // during the run.
                if (i % 64 == 0 && cache.Read().bytes > cache.Read().byteBudget)
                    overBudget = true;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(overBudget.load());
    EXPECT_LE(cache.Read().count, 16u);
    // All entries cost the same, so the byte total must be an exact multiple of the count. A
    // replacement or eviction charged wrongly under contention would leave a difference here.
    EXPECT_EQ(cache.Read().bytes, cache.Read().count * kEntryCost);
}

// --- Text items through the cache ------------------------------------------

constexpr double kSize64ths = 24 * 64;

// The size is 24 pixels in 1/64 pixel units, as the run styles have it. Tests change single fields
// of this style afterwards, so that everything they leave alone stays equal between two styles.
sl::StyleRecord FontStyle(const wchar_t* face)
{
    sl::StyleRecord style = sltest::PlainStyle();
    style.faceName = face;
    style.fontSize = kSize64ths;
    style.weight = FW_NORMAL;
    return style;
}

// GetVersion sets its highest bit on the Windows 9x family and leaves it clear on NT systems.
bool IsNtSystem() { return (GetVersion() & 0x80000000u) == 0; }

// The extra advance after each character, in whole 1/64 pixels. Infinite or NaN spacing counts as
// none and never reaches the conversion to an integer.
int32_t SpacingStep(const sl::StyleRecord& style)
{
    return std::isfinite(style.letterSpacing) ? sl::TruncLayout(style.letterSpacing) : 0;
}

// The length in UTF-16 units of the character at i, so that a surrogate pair is measured and drawn
// as one: "a\U0001D49Cb" is four units but three steps of the loops below.
size_t CharacterAt(const std::wstring& text, size_t i) { return sl::CharacterLength(text, i); }

// What a text item measured and outlined before the cache: a font of its
// own for every call, every extent and outline from GDI.
struct FormerItem {
    // Zero is also the result of a failed measurement: the reference leaves width at 0 then, and
    // cached items are compared with that.
    int32_t width = 0, ascent = 0, descent = 0;
    bool outlined = false;
    std::vector<uint8_t> types;
    std::vector<POINT> points;
};

// Measures with whatever font is selected in the shared context, so the caller must hold its lock
// and have selected the font. On failure cx is left as it was.
bool FormerMeasure(const wchar_t* text, size_t length, int64_t& cx)
{
    SIZE size = {};
    if (!GetTextExtentPoint32W(sl::g_sharedTextDC, text, static_cast<int>(length), &size))
        return false;
    cx = size.cx;
    return true;
}

// Builds the reference in three steps: the font's ascent and descent, then the advance width, then
// the outline. Vertical scale goes into the first and horizontal scale into the second, while the
// outline points are taken without either.
FormerItem FormerTextItem(const sl::StyleRecord& style, const std::wstring& text)
{
    FormerItem former;
    sl::CScaledFont metricsFont(style);
    const double sy = style.scaleY / 100.0;
    former.ascent = sl::TruncLayout(metricsFont.ascent * sy);
    former.descent = sl::TruncLayout(metricsFont.descent * sy);

    // Held to the end of the function, because both the font selection and the open path are state
    // of the one shared context.
    sl::CSharedTextDCLock lock;
    HDC dc = sl::g_sharedTextDC;
    // Text without spacing is handed to GDI in a single call. With spacing, or on a system that is
    // not NT, it goes character by character, and the outline below must take the same branch as
    // the width to agree with it.
    const bool whole = style.letterSpacing == 0 && IsNtSystem();
    {
        sl::CScaledFont font(style);
        sl::CSelectedFont selected(font.Font());
        int64_t w = 0;
        bool measured = true;
        if (whole) {
            measured = FormerMeasure(text.data(), text.size(), w);
        } else {
            for (size_t i = 0; i < text.size() && measured;) {
                const size_t n = CharacterAt(text, i);
                int64_t cx = 0;
                measured = FormerMeasure(text.data() + i, n, cx);
                // The step is added after the last character too: two characters of 640 units with
                // a spacing of 192 measure 2 * (640 + 192) = 1664, not 1472. Negative spacing
                // shortens the sum the same way.
                w += cx + SpacingStep(style);
                i += n;
            }
        }
        if (measured)
            former.width = sl::EighthsFrom64ths(style.scaleX / 100.0 * double(w));
    }
    sl::CScaledFont font(style);
    sl::CSelectedFont selected(font.Font());
    sl::CGlyphRasterizer path;
    if (whole) {
        int64_t cx = 0;
        if (!FormerMeasure(text.data(), text.size(), cx))
            return former;
        // While a path is open, TextOutW adds the glyph outlines to it instead of painting pixels.
        BeginPath(dc);
        TextOutW(dc, 0, 0, text.data(), static_cast<int>(text.size()));
        path.TakePath(dc);
    } else {
        // The pen position in font units. Each character is drawn at the origin and moved by this
        // offset when its path is appended, so the sum can grow in 64 bits and is saturated only
        // when handed over.
        int64_t offset = 0;
        for (size_t i = 0; i < text.size();) {
            const size_t n = CharacterAt(text, i);
            int64_t cx = 0;
            // A failure part way gives up the whole outline: outlined stays false and the
            // characters already appended to path are not copied out.
            if (!FormerMeasure(text.data() + i, n, cx))
                return former;
            BeginPath(dc);
            TextOutW(dc, 0, 0, text.data() + i, static_cast<int>(n));
            path.AppendPath(dc, sl::SaturateToInt32(offset));
            offset += cx + SpacingStep(style);
            i += n;
        }
    }
    former.outlined = true;
    former.types = path.PathTypes();
    former.points = path.PathPoints();
    return former;
}

// Makes the same record from a real item, whose constructor measures it and whose BuildOutline
// takes the shape. Types and points are copied even if BuildOutline fails, so leftovers of a
// failed outline would show up in the comparison.
FormerItem CachedTextItem(const sl::StyleRecord& style, const std::wstring& text)
{
    FormerItem got;
    sl::CTextItem item(style, text, sl::kKaraokeSwitch, 0, 0);
    got.width = item.width;
    got.ascent = item.ascent;
    got.descent = item.descent;
    got.outlined = item.BuildOutline();
    got.types = item.PathTypes();
    got.points = item.PathPoints();
    return got;
}

// Compares exactly, without tolerance, as cached shapes must be the very integers GDI gave. The
// size is asserted before the loop because the loop indexes both point lists.
void ExpectSame(const FormerItem& got, const FormerItem& expected)
{
    EXPECT_EQ(got.width, expected.width);
    EXPECT_EQ(got.ascent, expected.ascent);
    EXPECT_EQ(got.descent, expected.descent);
    EXPECT_EQ(got.outlined, expected.outlined);
    EXPECT_EQ(got.types, expected.types);
    ASSERT_EQ(got.points.size(), expected.points.size());
    for (size_t i = 0; i < got.points.size(); ++i) {
        ASSERT_EQ(got.points[i].x, expected.points[i].x) << "point " << i;
        ASSERT_EQ(got.points[i].y, expected.points[i].y) << "point " << i;
    }
}

struct FontCase {
    const char* name;
    const wchar_t* face;
    int weight;
    bool italic, underline, strikeOut;
    // In 1/64 pixel, added after each character; any value but 0 makes the reference go character
    // by character. The scales that follow are percentages.
    double spacing;
    double scaleX, scaleY;
};

const FontCase kFontCases[] = {
    {"plain", L"Arial", FW_NORMAL, false, false, false, 0, 100, 100},
    {"bold", L"Arial", FW_BOLD, false, false, false, 0, 100, 100},
    {"italic serif", L"Liberation Serif", FW_NORMAL, true, false, false, 0, 100, 100},
    {"underline and strike-out", L"DejaVu Sans", FW_NORMAL, false, true, true, 0, 100, 100},
    {"letter spacing", L"DejaVu Sans Mono", FW_NORMAL, false, false, false, 3 * 64, 100, 100},
    {"negative spacing, scaled", L"Arial", FW_NORMAL, false, false, false, -2 * 64, 150, 70},
    {"vertical face", L"@Arial", FW_NORMAL, false, false, false, 0, 100, 100},
    {"unknown face", L"No Such Face Sublayer", FW_NORMAL, false, false, false, 0, 100, 100},
};

// Besides plain words these hold a lone blank, an empty string, a surrogate pair and letter
// sequences that fonts may join into ligatures.
const wchar_t* const kTexts[] = {L"Cached glyphs", L"WAVE", L" ", L"", L"a\U0001D49Cb", L"fi ffl"};

// The member keeps the shared text context alive for the length of each test; without a user of
// that context items measure as 0, as GlyphOutlineCacheWithoutContext shows.
class GlyphOutlineCacheItems : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_user.Valid()); }
    sl::CSharedTextDCUser m_user;
};

TEST_F(GlyphOutlineCacheItems, MeasureAndOutlineAsTheFormerCaptureFromGdi)
{
    sltest::CGlyphCacheBudget cache(sl::CGlyphOutlineCache::kDefaultRunBytes);
    for (const FontCase& c : kFontCases) {
        sl::StyleRecord style = FontStyle(c.face);
        style.weight = c.weight;
        style.italic = c.italic;
        style.underline = c.underline;
        style.strikeOut = c.strikeOut;
        style.letterSpacing = c.spacing;
        style.scaleX = c.scaleX;
        style.scaleY = c.scaleY;
        for (const wchar_t* text : kTexts) {
            SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(std::wstring(text).size()) + " units");
            const FormerItem expected = FormerTextItem(style, text);
            {
                SCOPED_TRACE("first, from GDI");
                ExpectSame(CachedTextItem(style, text), expected);
            }
            // Misses of both stores are added up, since an item looks for font metrics as well as
            // for a run. An unchanged sum after the second item means that no lookup had to go
            // back to GDI.
            const uint64_t misses =
                sl::GlyphOutlineCache().Runs().Read().misses + sl::GlyphOutlineCache().Fonts().Read().misses;
            {
                SCOPED_TRACE("again, from the cache");
                ExpectSame(CachedTextItem(style, text), expected);
            }
            EXPECT_EQ(sl::GlyphOutlineCache().Runs().Read().misses + sl::GlyphOutlineCache().Fonts().Read().misses,
                      misses)
                << "the second item asked GDI again";
        }
    }
    // Guards against a cache that agrees with GDI merely because it kept nothing.
    EXPECT_GT(sl::GlyphOutlineCache().Runs().Read().count, 0u);
    EXPECT_LE(sl::GlyphOutlineCache().Runs().Read().bytes, sl::CGlyphOutlineCache::kDefaultRunBytes);
}

// Each thing that changes the font is in the key: two styles that differ in
// one of them never share an entry.
TEST_F(GlyphOutlineCacheItems, EveryFontFieldSeparatesEntries)
{
    sltest::CGlyphCacheBudget cache(sl::CGlyphOutlineCache::kDefaultRunBytes);
    struct Change {
        const char* name;
        void (*apply)(sl::StyleRecord&);
    };
    const Change changes[] = {
        {"face", [](sl::StyleRecord& s) { s.faceName = L"Liberation Serif"; }},
        {"size", [](sl::StyleRecord& s) { s.fontSize = kSize64ths + 64; }},
        {"weight", [](sl::StyleRecord& s) { s.weight = FW_BOLD; }},
        {"italic", [](sl::StyleRecord& s) { s.italic = true; }},
        {"underline", [](sl::StyleRecord& s) { s.underline = true; }},
        {"strike-out", [](sl::StyleRecord& s) { s.strikeOut = true; }},
        {"charset", [](sl::StyleRecord& s) { s.charset = SYMBOL_CHARSET; }},
        {"vertical", [](sl::StyleRecord& s) { s.faceName = L"@Arial"; }},
    };
    const sl::StyleRecord base = FontStyle(L"Arial");
    const std::wstring text = L"Keyed";
    // The base style goes into the cache first. If the key left out one of the fields changed
    // below, the changed style would find this entry and come out with the shape of the base.
    CachedTextItem(base, text);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        sl::StyleRecord style = base;
        change.apply(style);
        const FormerItem expected = FormerTextItem(style, text);
        ExpectSame(CachedTextItem(style, text), expected);
        // The base is checked again after each change for the opposite mistake, the changed
        // style's entry having replaced its own.
        ExpectSame(CachedTextItem(base, text), FormerTextItem(base, text));
    }
}

TEST_F(GlyphOutlineCacheItems, ASmallBudgetEvictsAndStillMeasuresAsGdi)
{
    const sl::StyleRecord style = FontStyle(L"Liberation Serif");
    const std::vector<std::wstring> words = {L"eviction", L"keeps", L"every", L"outline", L"equal", L"Quartz",
                                             L"glyph", L"runs", L"within", L"bounds", L"while", L"items",
                                             L"come", L"and", L"go", L"frame", L"after", L"frame"};
    // What all the words take, then half of it as the budget: a few runs at
    // a time fit, and every round evicts.
    size_t allBytes = 0;
    {
        // The block ends this scope before the small budget is set. Its destructor empties the
        // cache and restores the default budgets, and would undo the smaller ones if it ran later.
        sltest::CGlyphCacheBudget measure(sl::CGlyphOutlineCache::kDefaultRunBytes);
        for (const std::wstring& word : words)
            CachedTextItem(style, word);
        allBytes = sl::GlyphOutlineCache().Runs().Read().bytes;
    }
    const size_t budget = allBytes / 2;
    sltest::CGlyphCacheBudget cache(budget, 600);
    // Repeating the words in the same order is hard on a least-recently-used store: with room for
    // about half of them, a word tends to be evicted before its turn comes round again, so items
    // keep being rebuilt.
    for (int round = 0; round < 3; ++round)
        for (const std::wstring& word : words) {
            SCOPED_TRACE(round);
            ExpectSame(CachedTextItem(style, word), FormerTextItem(style, word));
            EXPECT_LE(sl::GlyphOutlineCache().Runs().Read().bytes, budget);
            EXPECT_LE(sl::GlyphOutlineCache().Fonts().Read().bytes, 600u);
        }
    // More than one run must remain, or the budget would be too small to show hits and evictions
    // side by side.
    EXPECT_GT(sl::GlyphOutlineCache().Runs().Read().count, 1u);
    EXPECT_GT(sl::GlyphOutlineCache().Runs().Read().evictions, words.size());
}

// Without the shared context nothing is measured, even what the cache holds.
TEST(GlyphOutlineCacheWithoutContext, NothingIsMeasured)
{
    sltest::CGlyphCacheBudget cache(sl::CGlyphOutlineCache::kDefaultRunBytes);
    const sl::StyleRecord style = FontStyle(L"Arial");
    {
        // This user lives only for the block. The item made within it fills the cache with exactly
        // the style and text asked for again below.
        sl::CSharedTextDCUser user;
        ASSERT_TRUE(user.Valid());
        sl::CTextItem warm(style, L"held", sl::kKaraokeSwitch, 0, 0);
        ASSERT_TRUE(warm.BuildOutline());
        ASSERT_GT(warm.width, 0);
    }
    // A user left over from elsewhere would keep the context alive and let the item be measured,
    // so that is ruled out first.
    ASSERT_EQ(sl::SharedTextDCUserCount(), 0);
    sl::CTextItem item(style, L"held", sl::kKaraokeSwitch, 0, 0);
    EXPECT_EQ(item.width, 0);
    EXPECT_EQ(item.ascent, 0);
    EXPECT_FALSE(item.BuildOutline());
}

TEST(GlyphOutlineCacheFonts, ANewFontGenerationEmptiesTheCache)
{
    sltest::CGlyphCacheBudget cache(sl::CGlyphOutlineCache::kDefaultRunBytes);
    sl::CGlyphOutlineCache& glyphs = sl::GlyphOutlineCache();
    const uint32_t now = sl::GetEmbeddedFontGeneration();
    // The cache is told the current generation before anything is stored; otherwise the next note
    // could itself count as a change and drop the two entries.
    glyphs.NoteFontGeneration(now);
    sl::GlyphRunKey key = {};
    key.text = L"x";
    glyphs.StoreRun(key, std::make_shared<const sl::GlyphRunShape>());
    glyphs.StoreFont(key.font, sl::GlyphFontMetrics{true, 10, 3});
    // Noting the same generation again must keep the entries; only a different number empties both
    // the runs and the fonts.
    glyphs.NoteFontGeneration(now);
    EXPECT_NE(glyphs.FindRun(key), nullptr);
    glyphs.NoteFontGeneration(now + 1);
    EXPECT_EQ(glyphs.FindRun(key), nullptr);
    EXPECT_EQ(glyphs.FindFont(key.font), nullptr);
    // The cache belongs to the whole process and would otherwise carry the invented generation
    // into later tests.
    glyphs.NoteFontGeneration(now); // back to the process's own
}

// Wine keeps the faces it mapped for the last few fonts released and maps
// an equal font again from there, even after a font was installed: enough
// other fonts made and used in between push the old mapping out.
void ForgetGdiFontMappings()
{
    // A context of its own, so the shared one's lock and font selection are not involved.
    HDC dc = CreateCompatibleDC(nullptr);
    for (int i = 0; i < 32; ++i) {
        LOGFONTW other = {};
        // The heights run from 100 to 131, which makes 32 fonts that are all different from one
        // another.
        other.lfHeight = 100 + i;
        std::wcscpy(other.lfFaceName, L"DejaVu Sans");
        HFONT font = CreateFontIndirectW(&other);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size = {};
        GetTextExtentPoint32W(dc, L"x", 1, &size);
        // The old font goes back in first, because GDI does not delete a font properly while it is
        // selected into a context.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
}

// A face the process does not have draws in a substitute; once a script's
// font of that name is installed, items must draw the new font, not the
// substitute's outlines kept from before.
TEST_F(GlyphOutlineCacheItems, InstallingAFontReplacesWhatItsNameDrew)
{
    sltest::CGlyphCacheBudget cache(sl::CGlyphOutlineCache::kDefaultRunBytes);
    sl::StyleRecord style = FontStyle(L"Sublayer Embedded Probe");
    style.charset = DEFAULT_CHARSET; // as the probe script's style; the font claims no code page
    // The probe font holds only ASCII: its e-acute is the missing-glyph box,
    // where the substitute draws the letter.
    const std::wstring text = L"Prob\u00E9";
    // Drawing the text once puts the substitute's outlines into the cache, which gives the later
    // comparison something stale to catch.
    const FormerItem before = CachedTextItem(style, text);
    ExpectSame(before, FormerTextItem(style, text));

    const std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(L"scripts/embedded_font.ttf"));
    // Stops here if the fixture is missing or cut short, rather than failing later on a font that
    // was never installed.
    ASSERT_GT(bytes.size(), 1000u);
    const uint32_t generation = sl::GetEmbeddedFontGeneration();
    ASSERT_TRUE(sl::InstallEmbeddedFontBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_NE(sl::GetEmbeddedFontGeneration(), generation);

    // Has to come after the installation and before the reference is taken, or the reference
    // itself could still be drawn with the substitute.
    ForgetGdiFontMappings();
    const FormerItem installed = FormerTextItem(style, text);
    // If width, point types and point count all agreed, outlines kept from before could pass for
    // new ones, and the comparison below would hold even with a stale cache.
    const bool drawsLikeTheSubstitute = installed.width == before.width && installed.types == before.types &&
                                        installed.points.size() == before.points.size();
    EXPECT_FALSE(drawsLikeTheSubstitute)
        << "the probe font draws like its substitute: the test proves nothing";
    ExpectSame(CachedTextItem(style, text), installed);

    // Removing fonts changes what names draw just as installing does, so it too must move the
    // generation on.
    const uint32_t installedGeneration = sl::GetEmbeddedFontGeneration();
    sl::RemoveEmbeddedFonts();
    EXPECT_NE(sl::GetEmbeddedFontGeneration(), installedGeneration);
    // (Wine keeps memory fonts until the process ends, so what the name
    // draws after the removal is not checked.)
}

} // namespace
