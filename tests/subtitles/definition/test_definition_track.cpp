// The timed track: segment tables, lookups, active blocks in layer order,
// loading real-shaped files in both encodings, entries added from stream
// samples.
#include "subtitles/definition/definition_text_track.h"

#include "tests/support/test_paths.h"
#include "tests/subtitles/definition/definition_test_helpers.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace sl;

// A segment reduced to its times and item names, so that a test can write the expected table as
// literals instead of comparing item pointers.
struct SegmentShape {
    float start;
    float end;
    std::vector<std::wstring> entries; // item names
};

// Keeps the entries in the order the segment holds them, so a comparison of shapes also checks
// that order.
std::vector<SegmentShape> Shape(const CDefinitionTextTrack& track)
{
    std::vector<SegmentShape> shape;
    for (const DefinitionTrackSegment& segment : track.Segments()) {
        SegmentShape s{segment.start, segment.end, {}};
        for (const DefinitionTrackEntry& entry : segment.entries)
            s.entries.push_back(entry.item->Name());
        shape.push_back(s);
    }
    return shape;
}

void ExpectShape(const CDefinitionTextTrack& track, const std::vector<SegmentShape>& expected, const char* name)
{
    std::vector<SegmentShape> actual = Shape(track);
    // The sizes must match before the loop indexes both lists. ASSERT_EQ returns from this helper
    // only; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Exact comparison works because the expected times, such as 3.5 or 1.5, have exact float
        // representations and the track should pass them on unrounded.
        EXPECT_EQ(actual[i].start, expected[i].start) << name << " segment " << i;
        EXPECT_EQ(actual[i].end, expected[i].end) << name << " segment " << i;
        EXPECT_EQ(actual[i].entries, expected[i].entries) << name << " segment " << i;
    }
}

// A track whose tree has the items a, b, c, d (not indexed by Load).
void LoadItems(CDefinitionTextTrack& track)
{
    CStringCharReader reader(L"x#a; x#b; x#c; x#d;");
    track.Load(reader);
}

// Trace of "overlap in the middle": a and b give [0, 2), an empty [2, 3) and [3, 4). Inserting c
// over [1, 3.5) splits the first at 1 and the last at 3.5, and fills the gap. Where entries share
// a segment, the one inserted earlier comes first, hence b before c in [3, 3.5).
TEST(DefinitionTrack, SegmentTables)
{
    struct Insert {
        float start;
        float end;
        const wchar_t* item;
    };
    // The inserts are applied in the order listed, which is not always time order: some rows put
    // an entry before, around or inside those already present. Ranges that are empty, reversed or
    // not finite must leave the table as it was.
    struct Case {
        const char* name;
        std::vector<Insert> inserts;
        std::vector<SegmentShape> shape;
    } cases[] = {
        {"pause between", {{0, 2, L"a"}, {3, 4, L"b"}}, {{0, 2, {L"a"}}, {2, 3, {}}, {3, 4, {L"b"}}}},
        {"overlap in the middle",
         {{0, 2, L"a"}, {3, 4, L"b"}, {1, 3.5f, L"c"}},
         {{0, 1, {L"a"}}, {1, 2, {L"a", L"c"}}, {2, 3, {L"c"}}, {3, 3.5f, {L"b", L"c"}}, {3.5f, 4, {L"b"}}}},
        {"around everything",
         {{0, 2, L"a"}, {3, 4, L"b"}, {-1, 5, L"c"}},
         {{-1, 0, {L"c"}}, {0, 2, {L"a", L"c"}}, {2, 3, {L"c"}}, {3, 4, {L"b", L"c"}}, {4, 5, {L"c"}}}},
        {"before the first", {{5, 6, L"a"}, {1, 2, L"b"}}, {{1, 2, {L"b"}}, {2, 5, {}}, {5, 6, {L"a"}}}},
        {"touching before", {{5, 6, L"a"}, {4, 5, L"b"}}, {{4, 5, {L"b"}}, {5, 6, {L"a"}}}},
        {"same range twice", {{1, 2, L"a"}, {1, 2, L"b"}}, {{1, 2, {L"a", L"b"}}}},
        {"inside one", {{0, 10, L"a"}, {4, 6, L"b"}}, {{0, 4, {L"a"}}, {4, 6, {L"a", L"b"}}, {6, 10, {L"a"}}}},
        {"empty and reversed ignored", {{1, 1, L"a"}, {3, 2, L"b"}}, {}},
        {"non-finite ignored",
         {{std::numeric_limits<float>::quiet_NaN(), 1, L"a"}, {0, std::numeric_limits<float>::infinity(), L"b"},
          {0, 1, L"c"}},
         {{0, 1, {L"c"}}}},
    };
    for (const Case& c : cases) {
        CDefinitionTextTrack track;
        LoadItems(track);
        for (const Insert& insert : c.inserts)
            track.InsertEntry(insert.start, insert.end, track.FindItem(insert.item));
        ExpectShape(track, c.shape, c.name);
    }
}

// Segments are half open: 2 belongs to the one starting there, not to the one ending there, and 4,
// the end of the last, finds nothing. The pause from 2 to 3 is a real segment with index 1, so a
// successful lookup does not mean there is an entry to show.
TEST(DefinitionTrack, FindSegment)
{
    CDefinitionTextTrack track;
    LoadItems(track);
    track.InsertEntry(0, 2, track.FindItem(L"a"));
    track.InsertEntry(3, 4, track.FindItem(L"b"));
    struct Case {
        float t;
        bool found;
        size_t index;
    } cases[] = {{-0.5f, false, 0}, {0, true, 0}, {1.99f, true, 0}, {2, true, 1}, {2.5f, true, 1},
                 {3, true, 2},      {3.99f, true, 2}, {4, false, 0}, {100, false, 0},
                 {std::numeric_limits<float>::quiet_NaN(), false, 0},
                 {std::numeric_limits<float>::infinity(), false, 0}};
    for (const Case& c : cases) {
        // No case expects 99, so a lookup that reports success without setting the index is
        // caught. The index is compared only after a successful lookup.
        size_t index = 99;
        EXPECT_EQ(track.FindSegment(c.t, index), c.found) << "t " << c.t;
        if (c.found) {
            EXPECT_EQ(index, c.index) << "t " << c.t;
        }
    }
    CDefinitionTextTrack empty;
    size_t index = 0;
    EXPECT_FALSE(empty.FindSegment(0, index));
}

// The entries left out lack a stop, lack a text, have equal start and stop, or give a string as a
// time. Each is dropped by itself: b and early come after them in the source and still load.
TEST(DefinitionTrack, LoadsEntriesAndSkipsBrokenOnes)
{
    CDefinitionTextTrack track;
    CStringCharReader reader(
        L"subtitle#a {time {start: 0; stop: 2;}; @ {a};};"
        L"subtitle#nostop {time {start: 1;}; @ {x};};"
        L"subtitle#notext {time {start: 0; stop: 5;};};"
        L"subtitle#empty {time {start: 1; stop: 1;}; @ {x};};"
        L"subtitle#broken {time {start: \"soon\"; stop: 4;}; @ {x};};"
        L"subtitle#b {time {start: 3; stop: 4;}; @ {b};};"
        L"*subtitle#early {time {start: 10; stop: +1;}; @ {e};};");
    track.Load(reader);
    // The '*' entry is collected first, so b's relative... none here; its
    // own +1 end makes [10, 11).
    ExpectShape(track,
                {{0, 2, {L"a"}}, {2, 3, {}}, {3, 4, {L"b"}}, {4, 10, {}}, {10, 11, {L"early"}}},
                "loaded");
    std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
    // 2.5 falls in the pause [2, 3), a segment that exists but has no entries, and that counts as
    // nothing active.
    EXPECT_FALSE(track.GetActiveBlocks(blocks, 2.5f));
    EXPECT_TRUE(blocks.empty());
    // The sum is 11, the excluded end of the last segment.
    EXPECT_FALSE(track.GetActiveBlocks(blocks, 4.0f + 6.0f + 1.0f));
}

// Blocks are sorted by rising layer, and entries of equal layer keep their source order, so low1
// stays ahead of low2 although high was written first. The entry with a zero resolution yields no
// block, yet the call still succeeds with the others.
TEST(DefinitionTrack, ActiveBlocksComeInLayerOrder)
{
    CDefinitionTextTrack track;
    CStringCharReader reader(
        L"subtitle#high {time {start: 0; stop: 2;}; layer: 2; @ {high};};"
        L"subtitle#low1 {time {start: 0; stop: 2;}; layer: 1; @ {low1};};"
        L"subtitle#low2 {time {start: 0; stop: 2;}; layer: 1; @ {low2};};"
        L"subtitle#bad {time {start: 0; stop: 2;}; frame {resolution {cx: 0;};}; @ {bad};};");
    track.Load(reader);
    std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
    ASSERT_TRUE(track.GetActiveBlocks(blocks, 1.0f));
    std::vector<std::wstring> keys;
    for (const auto& block : blocks)
        keys.push_back(block->Key());
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"low1", L"low2", L"high"}));
    // A non-empty list is refused.
    EXPECT_FALSE(track.GetActiveBlocks(blocks, 1.0f));
}

// Both files go through the same checks, so the expected times, styles and text hold whichever
// encoding the reader has to decode.
TEST(DefinitionTrack, SampleFileInBothEncodings)
{
    for (const wchar_t* name : {L"definition\\sample.ssf", L"definition\\sample_utf16le.ssf"}) {
        // Binary mode matters: text mode on Windows translates line ends and would damage the
        // two-byte units of the UTF-16 file.
        FILE* file = _wfopen(sltest::FixturePath(name).c_str(), L"rb");
        ASSERT_NE(file, nullptr);
        CFileCharReader reader(file);
        CDefinitionTextTrack track;
        track.Load(reader);
        // [1, 4), then +0.5 after 4: [4.5, 6.5); and [2, 3.5).
        std::vector<SegmentShape> shape = Shape(track);
        // The two ranges overlap and leave a pause, which gives [1, 2), [2, 3.5), [3.5, 4), an
        // empty [4, 4.5) and [4.5, 6.5).
        ASSERT_EQ(shape.size(), 5u);
        EXPECT_EQ(shape[0].start, 1.0f);
        EXPECT_EQ(shape[1].start, 2.0f);
        EXPECT_EQ(shape[2].start, 3.5f);
        EXPECT_EQ(shape[4].start, 4.5f);
        EXPECT_EQ(shape[4].end, 6.5f);

        std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
        ASSERT_TRUE(track.GetActiveBlocks(blocks, 2.5f));
        ASSERT_EQ(blocks.size(), 2u);
        // The layer-0 entry first, animated; the layer-1 one styled by "top".
        EXPECT_TRUE(blocks[0]->IsAnimated());
        // Half a second into that entry its size is half way from 20 to 30.
        EXPECT_FLOAT_EQ(blocks[0]->Runs().at(2).style.fontSize, 25.0f);
        const CDefinitionTextBlock& first = *blocks[1];
        EXPECT_EQ(first.Runs().at(0).style.verticalAlign, 0.0f);
        EXPECT_EQ(first.Runs().at(0).style.margins[0], 10.0f);
        // The break must appear as a run of its own, wherever it stands among the others.
        bool sawBreak = false;
        for (const StyledChar& run : first.Runs()) {
            sawBreak = sawBreak || run.text == L"\n";
            if (run.text == L"big") {
                EXPECT_EQ(run.style.fontFace, L"Times New Roman");
                EXPECT_EQ(PackFloatColor(run.style.textColor), 0xFFFFFF00u);
            }
        }
        EXPECT_TRUE(sawBreak);

        // GetActiveBlocks refuses a list that is not empty, so the blocks of the earlier time have
        // to go first.
        blocks.clear();
        ASSERT_TRUE(track.GetActiveBlocks(blocks, 5.0f));
        // The text is spread over several runs, so it is joined before comparing. It checks an
        // accented letter, escaped quotes and a character outside the basic plane together.
        std::wstring text;
        for (const StyledChar& run : blocks.at(0)->Runs())
            text += run.text;
        EXPECT_EQ(text, L"Relative one, caf\u00E9 \"quoted\" \U0001F600");
    }
}

TEST(DefinitionTrack, EntriesFromStreamSamples)
{
    CDefinitionTextTrack track;
    CStringCharReader header(L"style#s {font.size: 30;};");
    track.Load(header);
    // The sample carries its own times, 50 to 60, and a second item that is no subtitle. The times
    // passed to AddFromStream must win, and the style must not become an entry.
    CStringCharReader sample(L"subtitle#one {time {start: 50; stop: 60;}; style: s; @ {one};}; style#later;");
    track.AddFromStream(sample, 1.5f, 3.25f, true);
    ExpectShape(track, {{1.5f, 3.25f, {L"one"}}}, "first sample");
    CPropItem* one = track.FindItem(L"one");
    ASSERT_NE(one, nullptr);
    // The time was rewritten without a sign or an exponent and reads back.
    EXPECT_FLOAT_EQ(one->GetChildAtPath(L"time.start")->GetFloat(), 1.5f);
    EXPECT_EQ(one->GetChildAtPath(L"time.start")->GetChild(L"x")->HasValue(), false);
    PropNumber start, end;
    // Reading the range back through GetTimeRange checks that the rewritten times are absolute: a
    // sign would make them relative, as +1 does for a stop.
    TimelineMap timelines;
    ASSERT_TRUE(one->GetTimeRange(timelines, nullptr, 0, start, end));
    EXPECT_EQ(start.sign, 0);
    EXPECT_FLOAT_EQ(end.value, 3.25f);

    // A sample without a time block gets one. The value is small enough that default stream
    // formatting would print it as 1e-05, so it exercises the rule that no exponent is written.
    CStringCharReader tiny(L"subtitle#two {@ {two};};");
    track.AddFromStream(tiny, 0.00001f, 0.00002f, true);
    EXPECT_NEAR(track.FindItem(L"two")->GetChildAtPath(L"time.start")->GetFloat(), 0.00001f, 1e-6f);

    // The entry itself is well formed; the error comes from the item after it. The whole sample
    // must then add no entry, and the track must still accept the next sample.
    CStringCharReader broken(L"subtitle#three {@ {three};}; x: 12em;");
    EXPECT_TRUE(deftest::CatchError([&] { track.AddFromStream(broken, 5, 6, false); }).has_value());
    CStringCharReader next(L"subtitle#four {@ {four};};");
    track.AddFromStream(next, 7, 8, false);
    size_t index = 0;
    // After four is added at [7, 8), time 5.5 may lie in an empty segment that fills the pause, so
    // finding a segment is allowed as long as it has no entries. The index is read only if the
    // lookup succeeded.
    EXPECT_FALSE(track.FindSegment(5.5f, index) && !track.Segments()[index].entries.empty());
    ASSERT_TRUE(track.FindSegment(7.5f, index));
    ASSERT_EQ(track.Segments()[index].entries.size(), 1u);
    EXPECT_EQ(track.Segments()[index].entries[0].item->Name(), L"four");

    std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
    // Only one is active at 2.0. Its size of 30 comes from style s in the header, so items loaded
    // earlier stay available to samples added later.
    ASSERT_TRUE(track.GetActiveBlocks(blocks, 2.0f));
    EXPECT_EQ(blocks.at(0)->Runs().at(0).style.fontSize, 30.0f);
}

// Nothing is loaded before the sample, and the entry names no style and has no name of its own.
// The font face is not in the sample either, so it has to come from the defaults.
TEST(DefinitionTrack, StreamSamplesWithoutAHeader)
{
    CDefinitionTextTrack track;
    CStringCharReader sample(L"subtitle {@ {hi};};");
    track.AddFromStream(sample, 0, 1, false);
    std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
    ASSERT_TRUE(track.GetActiveBlocks(blocks, 0.5f));
    EXPECT_EQ(blocks.at(0)->Runs().at(0).style.fontFace, L"Arial");
}

} // namespace

namespace {

TEST(DefinitionTrack, KaraokeFixtureBuilds)
{
    FILE* file = _wfopen(sltest::FixturePath(L"definition\\karaoke.ssf").c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    CFileCharReader reader(file);
    CDefinitionTextTrack track;
    track.Load(reader);
    // The list is created anew for each time because a filled one is refused. The two queries
    // after 1.0 other than the first must give the same groups as it, so a group stays applied
    // once its item has started.
    for (float t : {0.5f, 1.5f, 3.0f, 5.9f}) {
        std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
        ASSERT_TRUE(track.GetActiveBlocks(blocks, t)) << "t " << t;
        // at(0) throws if no block came back, so the reference is never bound to a missing
        // element.
        const CDefinitionTextBlock& block = *blocks.at(0);
        EXPECT_TRUE(block.IsAnimated());
        EXPECT_EQ(block.FrameReference(), L"window");
        EXPECT_EQ(block.Runs().at(0).text, L"Ka");
        EXPECT_EQ(block.Runs().at(0).style.groupNumber, 1);
        EXPECT_EQ(block.Runs().at(2).text, L"ra");
        // A timed item before its start applies nothing, its group included.
        EXPECT_EQ(block.Runs().at(2).style.groupNumber, t > 1.0f ? 2 : 0);
        EXPECT_EQ(block.Runs().at(0).style.frame[1], 1270.0f);
        EXPECT_EQ(block.Runs().at(0).style.path.size(), 3u);
        EXPECT_FALSE(block.Runs().at(0).style.positionXUnset);
    }
}

} // namespace
