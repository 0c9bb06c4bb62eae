// Blocks kept between draws: whatever the track hands out from its cache
// must be what a fresh build gives at that time, before and after samples
// change the tree, and the cache stays within its bounds.
#include "subtitles/definition/definition_text_track.h"

#include "platform/wide_string.h"
#include "tests/subtitles/definition/definition_test_helpers.h"
#include "tests/support/test_paths.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sl;

// Nine significant digits are enough to tell any two different finite floats apart, so equal texts
// mean equal values and not merely close ones. The comma after each number keeps neighbours from
// running together.
std::wstring Floats(const float* values, size_t count)
{
    std::wstring out;
    for (size_t i = 0; i < count; ++i)
        out += Format(L"%.9g,", static_cast<double>(values[i]));
    return out;
}

// Every field of a style, so that two runs compare whole (the style's own
// operator== looks only at what merging depends on).
std::wstring DescribeStyle(const DefinitionTextStyle& s)
{
    // A field added to the style has to be added to this text as well; otherwise a kept block that
    // differs only in that field would pass as equal to a fresh one.
    std::wstring out = s.breakRule + L"|" + Floats(s.frame, 4) + Floats(s.margins, 4);
    const float scalars[] = {s.verticalAlign, s.horizontalAlign, s.positionX, s.positionY, s.offsetX,
                             s.offsetY, s.rotationX, s.rotationY, s.rotationZ, s.originX, s.originY,
                             s.fontSize, s.fontWeight, s.letterSpacing, s.scaleX, s.scaleY, s.borderWidth,
                             s.borderBlur, s.shadowDistance, s.shadowAngle, s.shadowBlur, s.groupBoxWidth};
    out += Floats(scalars, std::size(scalars));
    out += Floats(s.textColor, 4) + Floats(s.borderColor, 4) + Floats(s.shadowColor, 4) +
           Floats(s.groupBoxColor, 4);
    const bool flags[] = {s.positionXUnset, s.positionYUnset, s.originXUnset, s.originYUnset,
                          s.underline,      s.strikeOut,      s.italic,       s.kerning};
    for (bool flag : flags)
        out += flag ? L'1' : L'0';
    out += L"|" + s.fontFace + L"|" + s.borderKind + Format(L"|%d|", s.groupNumber);
    for (const DefinitionPoint& point : s.path)
        out += Floats(&point.x, 1) + Floats(&point.y, 1);
    return out;
}

// Puts the block's own values on the first line and each run with its complete style on a line of
// its own, so a failed comparison shows which run differs.
std::wstring DescribeBlock(const CDefinitionTextBlock& b)
{
    std::wstring out = b.Key() + (b.IsAnimated() ? L" animated " : L" still ") + b.FrameReference() + L" " +
                       b.Direction() + L" " + b.LineOrder() + L" " + b.Wrap() + L" ";
    const float numbers[] = {b.ReferenceWidth(), b.ReferenceHeight(), b.Layer(), b.Start(), b.End()};
    out += Floats(numbers, std::size(numbers)) + L"\n";
    for (const StyledChar& run : b.Runs())
        out += L"[" + run.text + L"] " + DescribeStyle(run.style) + L"\n";
    return out;
}

// A template because fresh blocks arrive in unique pointers and kept ones in shared pointers to
// const. The blocks are written in the order the track returned them, so a wrong drawing order
// fails the comparison too.
template <class Blocks>
std::wstring DescribeBlocks(const Blocks& blocks)
{
    std::wstring out;
    for (const auto& block : blocks)
        out += DescribeBlock(*block) + L"--\n";
    return out;
}

// Builds the expected side without asking for kept blocks. The return value is not looked at: when
// no block comes back the text is empty, and the kept side has to be empty as well.
std::wstring FreshBlocksAt(CDefinitionTextTrack& track, float t)
{
    std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
    track.GetActiveBlocks(blocks, t);
    return DescribeBlocks(blocks);
}

// Gives the same description as FreshBlocksAt, but for the blocks handed out by the cached call,
// which may reuse what an earlier draw built.
std::wstring KeptBlocksAt(CDefinitionTextTrack& track, float t)
{
    std::vector<std::shared_ptr<const CDefinitionTextBlock>> blocks;
    track.GetCachedActiveBlocks(blocks, t);
    return DescribeBlocks(blocks);
}

// The start, middle and last time of every segment, forwards and then
// backwards, so that kept blocks are asked for again at other times.
std::vector<float> DrawTimes(const CDefinitionTextTrack& track)
{
    std::vector<float> times;
    for (const DefinitionTrackSegment& segment : track.Segments()) {
        // The largest float below the end, so the time still lies inside the segment. A segment
        // from 0 to 2 is drawn at 0, at 1 and just under 2.
        const float last = std::nextafter(segment.end, segment.start);
        for (float t : {segment.start, segment.start + (segment.end - segment.start) / 2, last})
            times.push_back(t);
    }
    times.insert(times.end(), times.rbegin(), times.rend());
    return times;
}

void LoadText(CDefinitionTextTrack& track, const std::wstring& text)
{
    CStringCharReader reader(text);
    track.Load(reader);
}

// Takes two tracks loaded with the same text, so that the fresh builds cannot touch the tree or
// the cache of the track under test. The draw times come from the fresh track at the moment of the
// call, so after a sample they follow the new segments.
void ExpectKeptMatchFresh(CDefinitionTextTrack& kept, CDefinitionTextTrack& fresh, const std::string& name)
{
    for (float t : DrawTimes(fresh)) {
        const std::wstring expected = FreshBlocksAt(fresh, t);
        EXPECT_EQ(KeptBlocksAt(kept, t), expected) << name << " at " << t;
    }
}

struct KeptCase {
    const char* name;
    // The text both tracks load before their first draws.
    std::wstring header;
    // Parsed as a sample over [0, 10) after the header's draws, or none.
    std::wstring sample;
};

// Decodes a fixture into a wide string that LoadText or a sample reader can take. Raw reads keep
// the comments in the text, so these are still there to be skipped when the string is parsed. The
// byte buffer has to outlive the reader, which is given a pointer into it.
std::wstring FixtureText(const wchar_t* name)
{
    const std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(name));
    CBufferCharReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    std::wstring text;
    for (int c = reader.GetRawChar(); c != CCharReader::kEnd; c = reader.GetRawChar())
        text += static_cast<wchar_t>(c);
    return text;
}

TEST(DefinitionBlockCache, KeptBlocksAreWhatAFreshBuildGives)
{
    // Style s has no time and leaves a block still. Style t changes between 0.5 and 1.5, so a
    // block that uses it depends on the draw time and must not be reused at another.
    const std::wstring timed = L"style#s {font.size: 30;}; style#t {font.size: 60; time {start: 0.5; stop: 1.5;};};";
    // The cases cover what could make a kept block stale or wrong: time-dependent styles, builds
    // that fail because a bracket names an unknown style, equal layers whose order must hold, and
    // samples that change styles already used by kept blocks. An empty last member means that no
    // sample is added.
    const std::vector<KeptCase> cases = {
        {"still and animated blocks", timed +
             L"subtitle#a {time {start: 0; stop: 2;}; style: s; @ {still [s]{text} here};};"
             L"subtitle#b {time {start: 1; stop: 3;}; @ {grows [t]{big} later};};"
             L"subtitle#c {time {start: 0.5; stop: 4;}; layer: -1; @ {below};};",
         L""},
        {"animated only after still text", timed +
             L"subtitle#a {time {start: 0; stop: 2;}; @ {a b c [s] d [t] e};};", L""},
        {"a failing build, still and after an animated bracket", timed +
             L"subtitle#a {time {start: 0; stop: 2;}; @ {ok [nothing] broken};};"
             L"subtitle#b {time {start: 0; stop: 2;}; @ {[t] then [nothing] broken};};"
             L"subtitle#c {time {start: 0; stop: 2;}; @ {fine};};",
         L""},
        {"layers in entry order", L"subtitle#a {time {start: 0; stop: 2;}; layer: 2; @ {a};};"
                                  L"subtitle#b {time {start: 0; stop: 2;}; layer: 1; @ {b};};"
                                  L"subtitle#c {time {start: 1; stop: 2;}; layer: 2; @ {c};};",
         L""},
        {"a sample declaring a prototype",
         L"style#s {font.face: \"Other\";}; subtitle#a {time {start: 0; stop: 10;}; style: s; @ {[s]{x} y};};"
         L"subtitle#b {time {start: 0; stop: 10;}; @ {[{font.weight: 700;}]{x} y};};",
         L"font#font {size: 50;}; style#style {placement.margin.l: 30;}; subtitle#c {@ {new};};"},
        {"a sample failing half-way", FixtureText(L"definition\\sample.ssf"),
         L"style#fresh {font.size: 50;}; subtitle#c {@ {new};}; x: 12em;"},
        {"a sample redeclaring the whole file", FixtureText(L"definition\\sample.ssf"),
         FixtureText(L"definition\\sample.ssf")},
        {"karaoke", FixtureText(L"definition\\karaoke.ssf"), L""},
        {"features", FixtureText(L"definition\\renders\\features.ssf"), L""},
        {"many static blocks", FixtureText(L"fuzz\\definition_render\\many_static_blocks.ssf"),
         FixtureText(L"fuzz\\definition_render\\many_static_blocks.ssf")},
        {"path, rotation and clip", FixtureText(L"fuzz\\definition_render\\path_rotation_clip.ssf"), L""},
        {"arabic vertical", FixtureText(L"fuzz\\definition_render\\arabic_vertical_kerning.ssf"), L""},
    };
    for (const KeptCase& c : cases) {
        CDefinitionTextTrack kept, fresh;
        try {
            LoadText(kept, c.header);
            LoadText(fresh, c.header);
        } catch (const CDefinitionError&) {
            // A header that does not parse counts as a failure of its own, and the remaining cases
            // still run.
            ADD_FAILURE() << c.name << ": the header does not parse";
            continue;
        }
        // These draws also fill the cache, so that the comparison after the sample can catch
        // blocks kept from the earlier tree.
        ExpectKeptMatchFresh(kept, fresh, c.name);
        if (c.sample.empty())
            continue;
        // Both see the same sample, whether it parses or not.
        for (CDefinitionTextTrack* track : {&kept, &fresh}) {
            // Each track gets a reader of its own, since parsing uses the reader up and the second
            // track would otherwise see no text. An error is caught and dropped, and the
            // comparison that follows is made on whatever the sample left in the two trees.
            CStringCharReader sample(c.sample);
            deftest::CatchError([&] { track->AddFromStream(sample, 0.0f, 10.0f, false); });
        }
        ExpectKeptMatchFresh(kept, fresh, std::string(c.name) + " after the sample");
    }
}

TEST(DefinitionBlockCache, ASampleDeclaringAPrototypeIsSeen)
{
    CDefinitionTextTrack track;
    LoadText(track, L"subtitle#a {time {start: 0; stop: 10;}; @ {[{font.weight: 700;}]{x}};};");
    std::vector<std::shared_ptr<const CDefinitionTextBlock>> before;
    ASSERT_TRUE(track.GetCachedActiveBlocks(before, 1.0f));
    // Copied as a plain number before the sample is added, so the last check can tell whether the
    // block handed out earlier was altered in place.
    const float sizeBefore = before.at(0)->Runs().at(0).style.fontSize;
    // The sample touches neither the entry nor its bracket. It declares a prototype for font
    // nodes, which the bracket's font picks up when it is merged again, so a cache that watched
    // only the entry would return the old size.
    CStringCharReader sample(L"font#font {size: 50;};");
    track.AddFromStream(sample, 0.0f, 10.0f, false);
    std::vector<std::shared_ptr<const CDefinitionTextBlock>> after;
    ASSERT_TRUE(track.GetCachedActiveBlocks(after, 1.0f));
    EXPECT_NE(after.at(0)->Runs().at(0).style.fontSize, sizeBefore);
    EXPECT_EQ(KeptBlocksAt(track, 1.0f), FreshBlocksAt(track, 1.0f));
    // A block handed out before stays whole for whoever still holds it.
    EXPECT_EQ(before.at(0)->Runs().at(0).style.fontSize, sizeBefore);
}

TEST(DefinitionBlockCache, StillBlocksAreBuiltOnceAnimatedOnesEveryTime)
{
    CDefinitionTextTrack track;
    LoadText(track, L"style#t {font.size: 60; time {start: 0.5; stop: 1.5;};};"
                    L"subtitle#a {time {start: 0; stop: 2;}; @ {still};};"
                    L"subtitle#b {time {start: 0; stop: 2;}; @ {[t] moving};};");
    std::vector<std::shared_ptr<const CDefinitionTextBlock>> first, second;
    // The two times lie on either side of 0.5, where the style of the second entry starts to
    // change.
    ASSERT_TRUE(track.GetCachedActiveBlocks(first, 0.25f));
    ASSERT_TRUE(track.GetCachedActiveBlocks(second, 1.0f));
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_FALSE(first[0]->IsAnimated());
    // Compares pointers, not contents: the second draw must return the very same object.
    EXPECT_EQ(first[0], second[0]);
    EXPECT_TRUE(first[1]->IsAnimated());
    // The first list still owns its block, so the rebuilt one cannot have landed at the same
    // address by chance.
    EXPECT_NE(first[1], second[1]);
    // Two blocks were drawn twice, but only the still one is stored.
    EXPECT_EQ(track.BuiltBlocks().Size(), 1u);
    // A reload starts over.
    LoadText(track, L"subtitle#a {time {start: 0; stop: 2;}; @ {other};};");
    // Checked before the next draw, so it shows that loading itself empties the cache.
    EXPECT_EQ(track.BuiltBlocks().Size(), 0u);
    EXPECT_EQ(KeptBlocksAt(track, 1.0f), FreshBlocksAt(track, 1.0f));
}

// Stand-ins for entries: the cache only compares their addresses.
class CEntryStandIns {
public:
    explicit CEntryStandIns(size_t count) : m_places(count) {}
    // The pointer does not lead to a real item and must not be dereferenced. An index beyond the
    // count throws from at().
    const CPropItem* operator[](size_t i) const { return reinterpret_cast<const CPropItem*>(&m_places.at(i)); }

private:
    // Sized once in the constructor and not resized afterwards, so the addresses stay distinct and
    // stable while the cache holds them.
    std::vector<int> m_places;
};

// Makes a block that only has a size. It has no track and is not built from an entry, which is
// enough for a cache that counts runs.
std::shared_ptr<const CDefinitionTextBlock> BlockOfRuns(size_t runs)
{
    auto block = std::make_shared<CDefinitionTextBlock>(nullptr);
    block->MutableRuns().resize(runs);
    return block;
}

TEST(DefinitionBlockCache, StaysWithinItsBounds)
{
    constexpr size_t kBlocks = CDefinitionBlockCache::kMaxBlocks, kRuns = CDefinitionBlockCache::kMaxRuns;
    struct BoundCase {
        const char* name;
        size_t stores;
        size_t runsPerBlock;
        size_t keptAfter; // blocks kept after all the stores
    };
    // Either bound can be the one that decides. Eight blocks of an eighth of the run budget fit
    // together and a ninth pushes out the oldest; a block that fills the budget leaves room for no
    // other; one run more and the block is not kept at all.
    const BoundCase cases[] = {
        {"fewer than it keeps", kBlocks - 1, 10, kBlocks - 1},
        {"more blocks than it keeps", kBlocks * 2 + 3, 10, kBlocks},
        {"failures count as blocks", kBlocks * 2, 0, kBlocks},
        {"blocks over the run budget together", 9, kRuns / 8, 8},
        {"blocks of the whole run budget", 3, kRuns, 1},
        {"a block over the run budget", 2, kRuns + 1, 0},
    };
    const CEntryStandIns entries(kBlocks * 2 + 3);
    for (const BoundCase& c : cases) {
        CDefinitionBlockCache cache;
        for (size_t i = 0; i < c.stores; ++i) {
            // A null block stands for a failed build. It adds no runs but takes up a place, so
            // failures alone cannot grow the cache without limit.
            cache.Store(entries[i], 0.0f, 1.0f, c.runsPerBlock ? BlockOfRuns(c.runsPerBlock) : nullptr);
            EXPECT_LE(cache.Size(), kBlocks) << c.name;
            EXPECT_LE(cache.RunCount(), kRuns) << c.name;
        }
        EXPECT_EQ(cache.Size(), c.keptAfter) << c.name;
        // The ones stored last are the ones kept.
        for (size_t i = 0; i < c.stores; ++i) {
            std::shared_ptr<const CDefinitionTextBlock> block;
            // With 9 stores and 8 kept, index 0 must be gone and 1 to 8 must be found. The
            // subtraction cannot wrap, because no case keeps more than it stores. Find also
            // succeeds for a stored failure and then hands back a null block.
            EXPECT_EQ(cache.Find(entries[i], 0.0f, 1.0f, block), i >= c.stores - c.keptAfter) << c.name << " " << i;
        }
    }
}

TEST(DefinitionBlockCache, TheLeastRecentlyUsedBlockGoesFirst)
{
    CDefinitionBlockCache cache;
    const CEntryStandIns entry(CDefinitionBlockCache::kMaxBlocks + 1);
    // One run per block keeps the run budget out of play, so the number of blocks decides what
    // goes.
    for (size_t i = 0; i < CDefinitionBlockCache::kMaxBlocks; ++i)
        cache.Store(entry[i], 0.0f, 1.0f, BlockOfRuns(1));
    std::shared_ptr<const CDefinitionTextBlock> block;
    ASSERT_TRUE(cache.Find(entry[0], 0.0f, 1.0f, block)); // now the most recent
    // One block too many. Entry 0 was just looked up, which leaves entry 1 as the oldest and the
    // one to go.
    cache.Store(entry[CDefinitionBlockCache::kMaxBlocks], 0.0f, 1.0f, BlockOfRuns(1));
    EXPECT_TRUE(cache.Find(entry[0], 0.0f, 1.0f, block));
    EXPECT_FALSE(cache.Find(entry[1], 0.0f, 1.0f, block));
    // Another range of one entry is another block.
    EXPECT_FALSE(cache.Find(entry[0], 0.0f, 2.0f, block));
    EXPECT_FALSE(cache.Find(entry[0], 0.5f, 1.0f, block));
}

TEST(DefinitionBlockCache, ATrackOfManyActiveEntriesDrawsThemAll)
{
    std::wstring text;
    // More entries are active at once than the cache can hold, so blocks are pushed out while the
    // same draw is still collecting its list. The layers cycle through 0, 1 and 2, so drawing
    // order differs from entry order.
    for (size_t i = 0; i < CDefinitionBlockCache::kMaxBlocks * 2 + 3; ++i)
        text += Format(L"subtitle {time {start: 0; stop: 2;}; layer: %zu; @ {w%zu};};", i % 3, i);
    CDefinitionTextTrack kept, fresh;
    LoadText(kept, text);
    LoadText(fresh, text);
    for (float t : {0.5f, 1.0f, 1.5f}) {
        EXPECT_EQ(KeptBlocksAt(kept, t), FreshBlocksAt(fresh, t)) << t;
        EXPECT_EQ(kept.BuiltBlocks().Size(), CDefinitionBlockCache::kMaxBlocks);
    }
}

} // namespace
