// Whatever order cues arrive in, the segment FindSegment returns at time t
// lists exactly the cues with start <= t < end, for the incremental path
// (AddCue) and for RebuildSegments alike.
#include "subtitles/subtitle_document.h"
#include "tests/support/test_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

namespace {

using namespace sl;

// The range and read order that one generated cue hands to AddCue; end may equal start.
struct Span {
    int32_t start;
    int32_t end;
    int32_t readOrder; // -1: the index
};

constexpr int32_t kTimeRange = 120;

// Cues that exercise the interesting layouts: adjacent to an earlier cue,
// nested inside one, zero-length, duplicates, and plain random ones.
std::vector<Span> MakeCues(std::mt19937& rng, int count)
{
    // Kinds 0 and 5 both land in the default branch, so plain random cues are drawn twice as often
    // as each other kind.
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int32_t> time(0, kTimeRange - 1);
    std::uniform_int_distribution<int32_t> length(1, 30);
    std::uniform_int_distribution<int32_t> order(0, 50);
    std::vector<Span> cues;
    for (int i = 0; i < count; ++i) {
        Span s;
        int k = cues.empty() ? 0 : kind(rng);
        // One arm of the conditional is a temporary, so the result is a copy whose lifetime the
        // reference extends; push_back below cannot leave it dangling.
        const Span& other = cues.empty() ? Span{0, 0, 0} : cues[rng() % cues.size()];
        switch (k) {
        case 1: // adjacent after another
            s.start = other.end;
            s.end = s.start + length(rng);
            break;
        case 2: // adjacent before another
            // With the other cue starting at 10 and a length of 25, the clamp gives [0,10). If the
            // other starts at 0, the result is the zero-length [0,0).
            s.end = other.start;
            s.start = std::max(0, s.end - length(rng));
            break;
        case 3: // nested inside another (or equal to it)
            // The length test avoids a modulo by zero. Inside [10,20) the start falls in 10 to 19;
            // from 15 the end is 15 plus a remainder by 6, so 15 to 20. That allows a zero-length
            // cue as well as one that ends with the other.
            s.start = other.start + (other.end > other.start ? int32_t(rng() % (other.end - other.start)) : 0);
            s.end = s.start + int32_t(rng() % (other.end - s.start + 1));
            break;
        case 4: // zero length
            s.start = s.end = time(rng);
            break;
        default:
            s.start = time(rng);
            s.end = s.start + length(rng);
            break;
        }
        // About one cue in three gets an explicit read order, from a range small enough for ties
        // between cues.
        s.readOrder = (rng() % 3 == 0) ? order(rng) : -1;
        cues.push_back(s);
    }
    return cues;
}

// Null gives an empty set, so "no segment" and "a segment with an empty list" compare alike. The
// set also loses order and repeats, which is why CheckStructure looks at the list itself.
std::set<int32_t> Listed(const TimeSegment* segment)
{
    if (!segment)
        return {};
    return std::set<int32_t>(segment->cues.begin(), segment->cues.end());
}

// Finds the answer without touching the segments. Cue times come from the document already
// converted with fps, so in frame units they are compared with t in milliseconds.
std::set<int32_t> BruteForce(const CSubtitleDocument& doc, int32_t t, double fps)
{
    std::set<int32_t> active;
    for (int n = 0; n < doc.GetCueCount(); ++n) {
        if (doc.GetCueStart(n, fps) <= t && t < doc.GetCueEnd(n, fps))
            active.insert(n);
    }
    return active;
}

// Mixed asks for no list order: after a rebuild the lists run by index, while cues added later go
// in by read order.
enum class ListOrder { ByReadOrder, ByIndex, Mixed };

// Segments sorted, of positive length, never overlapping, each listing a cue
// at most once; incremental lists ordered by read order, rebuilt ones by
// index.
void CheckStructure(const CSubtitleDocument& doc, ListOrder order, const std::string& where)
{
    for (int i = 0; i < doc.GetSegmentCount(); ++i) {
        const TimeSegment* s = doc.GetSegment(i);
        ASSERT_LT(s->start, s->end) << where << " segment " << i;
        if (i > 0) {
            // Equality is allowed, since half-open neighbours may share a boundary.
            ASSERT_LE(doc.GetSegment(i - 1)->end, s->start) << where << " segment " << i;
        }
        ASSERT_EQ(Listed(s).size(), s->cues.size()) << where << " duplicate in segment " << i;
        for (size_t k = 1; k < s->cues.size(); ++k) {
            const CueRecord& a = doc.GetCue(s->cues[k - 1]);
            const CueRecord& b = doc.GetCue(s->cues[k]);
            if (order == ListOrder::ByReadOrder) {
                ASSERT_LE(a.readOrder, b.readOrder) << where << " segment " << i;
            } else if (order == ListOrder::ByIndex) {
                ASSERT_LT(s->cues[k - 1], s->cues[k]) << where << " segment " << i;
            }
        }
    }
}

// Runs from -3, before the earliest start, to range + 34. With a range of 120 that is 154, past
// the latest end of a plain random cue, 119 + 30 = 149.
void CheckEveryTime(const CSubtitleDocument& doc, double fps, int32_t range, const std::string& where)
{
    for (int32_t t = -3; t < range + 35; ++t) {
        // No segment has the index -7, so a hit that left the index unwritten cannot pass for a
        // valid one.
        int index = -7;
        const TimeSegment* found = doc.FindSegment(t, &index, fps);
        std::set<int32_t> expected = BruteForce(doc, t, fps);
        ASSERT_EQ(Listed(found), expected) << where << " at t=" << t;
        if (found) {
            ASSERT_EQ(doc.GetSegment(index), found) << where << " at t=" << t;
            ASSERT_LE(doc.GetSegmentStart(index, fps), t);
            ASSERT_LT(t, doc.GetSegmentEnd(index, fps));
        }
    }
}

// The text must not be blank: AddCue refuses blank text, and the indices of later cues would then
// no longer match their place in the input.
void AddSpan(CSubtitleDocument& doc, const Span& s)
{
    doc.AddCue(L"x", true, s.start, s.end, L"", L"", L"", 0, s.readOrder, RECT{});
}

TEST(SegmentProperty, IncrementalAndRebuiltSegmentsMatchBruteForce)
{
    const unsigned seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 150; ++trial) {
        std::vector<Span> cues = MakeCues(rng, 1 + int(rng() % 40));
        // Without the shuffle a derived cue would always arrive after the one it was built from.
        std::shuffle(cues.begin(), cues.end(), rng);
        const std::string where = "seed " + std::to_string(seed) + " trial " + std::to_string(trial);

        CSubtitleDocument incremental;
        for (size_t i = 0; i < cues.size(); ++i) {
            AddSpan(incremental, cues[i]);
            CheckStructure(incremental, ListOrder::ByReadOrder, where + " add " + std::to_string(i));
            CheckEveryTime(incremental, 0, kTimeRange, where + " add " + std::to_string(i));
            // A failed ASSERT in a helper returns only from that helper, so the test itself has to
            // notice it and stop.
            if (testing::Test::HasFatalFailure())
                return;
        }

        CSubtitleDocument rebuilt;
        for (const Span& s : cues)
            AddSpan(rebuilt, s);
        rebuilt.RebuildSegments();
        CheckStructure(rebuilt, ListOrder::ByIndex, where + " rebuilt");
        CheckEveryTime(rebuilt, 0, kTimeRange, where + " rebuilt");
        if (testing::Test::HasFatalFailure())
            return;

        // Cues arriving after a rebuild (the input pin after loading).
        std::vector<Span> more = MakeCues(rng, int(rng() % 10));
        for (const Span& s : more)
            AddSpan(rebuilt, s);
        CheckStructure(rebuilt, ListOrder::Mixed, where + " rebuilt+");
        CheckEveryTime(rebuilt, 0, kTimeRange, where + " rebuilt+");
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Thousands of segments: inserts cross the segment list's chunk boundaries.
TEST(SegmentProperty, LargeDocumentsInRandomOrder)
{
    const unsigned seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    constexpr int kCues = 3000;
    constexpr int32_t kRange = 30000;
    std::uniform_int_distribution<int32_t> time(0, kRange);
    // The latest possible end is 30000 + 400 = 30400, which fits the 30500 slots of the sweep
    // tables below.
    std::uniform_int_distribution<int32_t> length(0, 400);
    std::vector<Span> cues;
    for (int i = 0; i < kCues; ++i) {
        int32_t start = time(rng);
        cues.push_back({start, start + length(rng), -1});
    }
    CSubtitleDocument incremental;
    CSubtitleDocument rebuilt;
    for (const Span& s : cues) {
        AddSpan(incremental, s);
        AddSpan(rebuilt, s);
    }
    rebuilt.RebuildSegments();
    // Makes sure the random cues really produced a long segment list; otherwise the test would
    // prove little.
    ASSERT_GT(incremental.GetSegmentCount(), 2000);
    const std::string where = "seed " + std::to_string(seed);
    CheckStructure(incremental, ListOrder::ByReadOrder, where);
    CheckStructure(rebuilt, ListOrder::ByIndex, where);
    // Brute force per time from a sweep: the active set at every integer time.
    std::vector<std::vector<int32_t>> startsAt(kRange + 500), endsAt(kRange + 500);
    for (int n = 0; n < kCues; ++n) {
        // The sweep erases before it inserts, so a zero-length cue would be inserted after its own
        // erase and stay active to the end.
        if (cues[n].start < cues[n].end) {
            startsAt[cues[n].start].push_back(n);
            endsAt[cues[n].end].push_back(n);
        }
    }
    std::set<int32_t> active;
    for (int32_t t = 0; t < kRange + 500; ++t) {
        // Cues ending at t leave before the comparison at t, as a half-open range demands.
        for (int32_t n : endsAt[t])
            active.erase(n);
        for (int32_t n : startsAt[t])
            active.insert(n);
        ASSERT_EQ(Listed(incremental.FindSegment(t, nullptr, 0)), active) << where << " at t=" << t;
        ASSERT_EQ(Listed(rebuilt.FindSegment(t, nullptr, 0)), active) << where << " rebuilt at t=" << t;
    }
}

TEST(SegmentProperty, FrameUnitsMatchBruteForce)
{
    const unsigned seed = sltest::TestSeed();
    std::mt19937 rng(seed);
    for (double fps : {25.0, 23.976, 60.0}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<Span> cues = MakeCues(rng, 1 + int(rng() % 30));
            CSubtitleDocument doc;
            doc.timeUnit = kTimeUnitFrames;
            for (const Span& s : cues)
                AddSpan(doc, s);
            const std::string where = "seed " + std::to_string(seed) + " fps " + std::to_string(fps);
            // Times in milliseconds over the whole frame range.
            int32_t rangeMs = int32_t((kTimeRange + 40) * 1000 / fps);
            // A step of 7 ms is shorter than half a frame even at 60 fps (about 16.7 ms), so each
            // frame in the range is sampled at least twice.
            for (int32_t t = -3; t < rangeMs; t += 7) {
                int index = -7;
                const TimeSegment* found = doc.FindSegment(t, &index, fps);
                ASSERT_EQ(Listed(found), BruteForce(doc, t, fps)) << where << " at " << t << " ms";
            }
            doc.RebuildSegments();
            for (int32_t t = -3; t < rangeMs; t += 7) {
                int index = -7;
                const TimeSegment* found = doc.FindSegment(t, &index, fps);
                ASSERT_EQ(Listed(found), BruteForce(doc, t, fps)) << where << " rebuilt at " << t << " ms";
            }
        }
    }
}

} // namespace
