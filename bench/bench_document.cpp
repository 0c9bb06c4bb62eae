// The subtitle document's time segments: lookups by time over a large
// document, and cues added one by one in random order (the input pin after
// seeks).
#include "bench/bench_harness.h"

#include "subtitles/subtitle_document.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sl;

// Builds synthetic cue timelines from fixed seeds and times a subtitle document on them: lookups
// by time, insertion in shuffled and sorted order, and text retrieval. MakeTimeline generates the
// cues and AddAll feeds them to a document, so the lookup and insertion benchmarks share one data
// shape. The lookup benchmark queries the document left by its last rebuild round, so that
// measurement has to come first, while the insertion rounds each start from a new document. Lookup
// and text results go to volatile sinks so that the measured calls are not optimised away.
struct GeneratedCue {
    int32_t start;
    int32_t end;
};

// A script-like timeline: one line every ~2.2 s lasting 1-5 s, so that
// neighbours overlap now and then, plus a sign that stays up for a minute
// every 200 cues (the nested case).
std::vector<GeneratedCue> MakeTimeline(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    // Milliseconds; the mean gap is (500 + 3900) / 2 = 2200. A cue overlaps the next one when its
    // length exceeds the following gap, such as 5000 against 500.
    std::uniform_int_distribution<int32_t> gap(500, 3900);
    std::uniform_int_distribution<int32_t> length(1000, 5000);
    std::vector<GeneratedCue> cues;
    cues.reserve(count);
    int32_t t = 0;
    for (int i = 0; i < count; ++i) {
        // True for i = 199, 399 and so on. The sign takes the start of the cue before it and
        // leaves t alone, so its 60000 ms span about 27 of the following cues.
        if (i % 200 == 199) {
            cues.push_back({t, t + 60000});
            continue;
        }
        t += gap(rng);
        cues.push_back({t, t + length(rng)});
    }
    return cues;
}

void AddAll(CSubtitleDocument& doc, const std::vector<GeneratedCue>& cues)
{
    for (const GeneratedCue& c : cues)
        doc.AddCue(L"Some line of dialogue", true, c.start, c.end, L"Default", L"", L"", 0, -1, RECT{});
}

SL_BENCHMARK(DocumentFindSegment)
{
    constexpr int kCues = 50000;
    constexpr int kLookups = 1000000;
    const std::vector<GeneratedCue> cues = MakeTimeline(kCues, 1);

    CSubtitleDocument doc;
    double rebuildMs = slbench::MedianMs(5, [&] {
        // The same document serves every round, so it is emptied first; otherwise the cues would
        // pile up.
        doc.Empty();
        AddAll(doc, cues);
        doc.RebuildSegments();
    });
    slbench::Report("50000 cues added in order + RebuildSegments", rebuildMs, "ms");
    slbench::Report("segments", doc.GetSegmentCount(), "");

    const int32_t lastEnd = doc.GetSegment(doc.GetSegmentCount() - 1)->end;
    std::mt19937 rng(2);
    // Reaches one second past both ends of the timeline, so some lookups find nothing.
    std::uniform_int_distribution<int32_t> time(-1000, lastEnd + 1000);
    // Drawn before timing starts, so the random generator's cost stays out of the figures.
    std::vector<int32_t> times(kLookups);
    for (int32_t& t : times)
        t = time(rng);

    volatile int sink = 0;
    double randomMs = slbench::MedianMs(5, [&] {
        int found = 0;
        for (int32_t t : times) {
            int index = -1;
            if (doc.FindSegment(t, &index, 0))
                ++found;
        }
        sink = found;
    });
    slbench::Report("1000000 FindSegment, random times", randomMs, "ms");
    slbench::Report("FindSegment, random times", randomMs * 1e6 / kLookups, "ns/call");

    // Playback: times advance by one 25 fps frame.
    double frameMs = slbench::MedianMs(5, [&] {
        int found = 0;
        for (int i = 0; i < kLookups; ++i) {
            int index = -1;
            // The product needs 64 bits: i nears 1000000 and lastEnd is roughly 109 million ms.
            // Times rise from 0 to just below lastEnd.
            if (doc.FindSegment(int32_t(int64_t(i) * lastEnd / kLookups), &index, 0))
                ++found;
        }
        sink = found;
    });
    slbench::Report("FindSegment, advancing times", frameMs * 1e6 / kLookups, "ns/call");

    // Stays set on this document, so the millisecond lookups must run before it.
    doc.timeUnit = kTimeUnitFrames;
    double framesUnitMs = slbench::MedianMs(5, [&] {
        int found = 0;
        for (int32_t t : times) {
            int index = -1;
            // A frame at 25 fps lasts 40 ms, so t = 1000 becomes 25.
            if (doc.FindSegment(t / 40, &index, 25.0))
                ++found;
        }
        sink = found;
    });
    slbench::Report("FindSegment, frame units at 25 fps", framesUnitMs * 1e6 / kLookups, "ns/call");
    (void)sink;
}

SL_BENCHMARK(DocumentAddCueRandomOrder)
{
    constexpr int kCues = 20000;
    std::vector<GeneratedCue> cues = MakeTimeline(kCues, 3);
    std::mt19937 rng(4);
    std::shuffle(cues.begin(), cues.end(), rng);

    int segments = 0;
    double ms = slbench::MedianMs(5, [&] {
        CSubtitleDocument doc;
        AddAll(doc, cues);
        segments = doc.GetSegmentCount();
    });
    slbench::Report("20000 AddCue in random order", ms, "ms");
    slbench::Report("AddCue in random order", ms * 1000 / kCues, "us/cue");
    slbench::Report("segments", segments, "");

    // A sign and the cue before it have equal starts, and std::sort may leave such a pair in
    // either order.
    std::sort(cues.begin(), cues.end(), [](const GeneratedCue& a, const GeneratedCue& b) { return a.start < b.start; });
    double inOrderMs = slbench::MedianMs(5, [&] {
        CSubtitleDocument doc;
        AddAll(doc, cues);
    });
    slbench::Report("AddCue in time order", inOrderMs * 1000 / kCues, "us/cue");
}

// A 2 KB byte-text cue with 50 override blocks, decoded and stripped as the
// renderer asks for it on every new frame.
SL_BENCHMARK(DocumentGetCueText)
{
    // Each round adds a 16-character override block and 25 letters, so 50 rounds give 2050
    // characters.
    std::wstring text;
    for (int i = 0; i < 50; ++i) {
        text += L"{\\b1\\c&H00FFFF&}";
        for (int k = 0; k < 25; ++k)
            text += static_cast<wchar_t>(0xE0 + (k % 20)); // 1252 letters with accents
    }
    CSubtitleDocument doc;
    auto style = std::make_unique<StyleRecord>();
    style->charset = 0;
    doc.AddStyle(L"Default", std::move(style));
    doc.AddCue(text, false, 0, 1000, L"Default", L"", L"", 0, -1, RECT{});

    constexpr int kCalls = 2000;
    volatile size_t sink = 0;
    double keepMs = slbench::MedianMs(5, [&] {
        for (int i = 0; i < kCalls; ++i)
            sink = doc.GetCueText(0, true).size();
    });
    double stripMs = slbench::MedianMs(5, [&] {
        for (int i = 0; i < kCalls; ++i)
            sink = doc.GetCueText(0, false).size();
    });
    (void)sink;
    slbench::Report("GetCueText 2 KB ANSI, 50 blocks, keep overrides", keepMs * 1000 / kCalls, "us/call");
    slbench::Report("GetCueText 2 KB ANSI, 50 blocks, stripped", stripMs * 1000 / kCalls, "us/call");
}

} // namespace
