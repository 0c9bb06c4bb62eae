/*
 * Table-driven checks of where two subtitle pictures land on a video and in which order they are
 * blended. A case fills a PlacementFrame and two PlacedTrack entries, runs PlaceSubtitleTracks,
 * which rewrites the destinations in place and returns the blend order, and compares both with the
 * expected values. Layout mode 0 stacks one track against the other; mode 1 places each by its own
 * position and moves the second only when they overlap.
 */
#include "presenters/subtitle_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sl::BlendOrder;
using sl::PlacedTrack;
using sl::PlacementFrame;
using sl::PlaceSubtitleTracks;

constexpr RECT kNone = {0, 0, 0, 0};

// One row of the table. top1 and top2 count native video lines, with 20 as the neutral value,
// while the rectangles are in target pixels. For example, top 1080 on 1080 native lines shown 540
// high shifts the picture up by 540 x (1080 - 20) / 1080 = 530, so one at 533 lands at 3.
struct PlacementCase {
    const char* name;
    RECT video;
    int nativeHeight;
    int layoutMode;
    bool present1;
    int top1;
    RECT dest1;
    bool present2;
    int top2;
    RECT dest2;
    RECT expected1;
    RECT expected2;
    // Track indices from first to last blended. The length doubles as the expected count, so an
    // empty list means that nothing is drawn.
    std::vector<int> order;
};

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

// 1080-line video shown 540 pixels high from the window's top, unless a
// case says otherwise.
constexpr RECT kVideo = {0, 0, 960, 540};

// In the stacked rows the first track's place against the video's halfway line decides who moves.
// At 400, below 270, it stays and the second ends where it starts: 350 to 400. At 50 it is high,
// so it starts at the second's bottom, 340, and is blended last.
const PlacementCase kCases[] = {
    {"neutral position leaves the picture", kVideo, 1080, 0, true, 20, {100, 400, 860, 500},
     false, 20, kNone, {100, 400, 860, 500}, kNone, {0}},
    {"position at the native height moves up by the scaled distance", kVideo, 1080, 0, true,
     1080, {0, 533, 100, 538}, false, 20, kNone, {0, 3, 100, 8}, kNone, {0}},
    {"a position scaled past the top is clamped two pixels inside", kVideo, 1080, 0, true, 1080,
     {100, 400, 860, 500}, false, 20, kNone, {100, 2, 860, 102}, kNone, {0}},
    {"a picture taller than the video keeps its top inside", {0, 100, 960, 400}, 1080, 0, true,
     20, {0, 50, 100, 500}, false, 20, kNone, {0, 102, 100, 552}, kNone, {0}},
    {"a picture below the video is lifted inside", {0, 100, 960, 400}, 1080, 0, true, 20,
     {0, 390, 100, 420}, false, 20, kNone, {0, 368, 100, 398}, kNone, {0}},
    {"stacked: the second track always sits right above a low first track", kVideo, 1080, 0,
     true, 20, {0, 400, 100, 450}, true, 20, {0, 100, 100, 150}, {0, 400, 100, 450},
     {0, 350, 100, 400}, {0, 1}},
    {"stacked: a high first track goes right below the second", kVideo, 1080, 0, true, 20,
     {0, 50, 100, 100}, true, 20, {0, 300, 100, 340}, {0, 340, 100, 390}, {0, 300, 100, 340},
     {1, 0}},
    // The halfway line is the video's on the target (270), not half the
    // native height (540), which would call this picture high.
    {"stacked: halfway is measured on the target", kVideo, 1080, 0, true, 20,
     {0, 300, 100, 350}, true, 20, {0, 300, 100, 350}, {0, 300, 100, 350}, {0, 250, 100, 300},
     {0, 1}},
    {"stacked: halfway of a letterboxed video", {0, 200, 960, 740}, 1080, 0, true, 20,
     {0, 450, 100, 460}, true, 20, {0, 600, 100, 650}, {0, 650, 100, 660}, {0, 600, 100, 650},
     {1, 0}},
    {"stacked: only the second track", kVideo, 1080, 0, false, 20, kNone, true, 20,
     {0, 100, 100, 150}, kNone, {0, 100, 100, 150}, {1}},
    {"apart: pictures that do not overlap stay", kVideo, 1080, 1, true, 20, {0, 400, 100, 450},
     true, 20, {0, 100, 100, 150}, {0, 400, 100, 450}, {0, 100, 100, 150}, {0, 1}},
    {"apart: an overlapping second track gives way upwards", kVideo, 1080, 1, true, 20,
     {0, 400, 100, 450}, true, 20, {0, 420, 100, 470}, {0, 400, 100, 450}, {0, 350, 100, 400},
     {0, 1}},
    {"apart: only the second track", kVideo, 1080, 1, false, 20, kNone, true, 1080,
     {0, 500, 100, 530}, kNone, {0, 2, 100, 32}, {1}},
    {"no native height yet: positions do not shift", kVideo, 0, 0, true, 1080,
     {0, 400, 100, 450}, false, 20, kNone, {0, 400, 100, 450}, kNone, {0}},
    {"neither track", kVideo, 1080, 0, false, 20, kNone, false, 20, kNone, kNone, kNone, {}},
};

TEST(SubtitlePlacement, PlacesBothTracksInBothLayoutModes)
{
    for (const PlacementCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PlacementFrame frame;
        frame.video = c.video;
        frame.nativeHeight = c.nativeHeight;
        frame.layoutMode = c.layoutMode;
        PlacedTrack tracks[2];
        tracks[0] = {c.present1, c.top1, c.dest1};
        tracks[1] = {c.present2, c.top2, c.dest2};
        const BlendOrder order = PlaceSubtitleTracks(frame, tracks);
        // Must be an assertion that ends the test: the loop below indexes c.order up to
        // order.count.
        ASSERT_EQ(order.count, static_cast<int>(c.order.size()));
        for (int k = 0; k < order.count; ++k)
            EXPECT_EQ(order.track[k], c.order[k]) << "blend " << k;
        if (c.present1) {
            EXPECT_TRUE(SameRect(tracks[0].destination, c.expected1));
        }
        if (c.present2) {
            EXPECT_TRUE(SameRect(tracks[1].destination, c.expected2));
        }
    }
}

TEST(SubtitlePlacement, KeepsPictureHeightAndHorizontalPlace)
{
    // Whatever the shifts, only the vertical place changes.
    PlacementFrame frame;
    frame.video = {10, 20, 650, 500};
    frame.nativeHeight = 480;
    for (int mode = 0; mode < 2; ++mode) {
        // The second track gets the mirrored position, so one is pushed up while the other goes
        // down. At 480 the first would move from 300 to -160, which also brings the clamp at the
        // top into play.
        for (int top : {0, 20, 240, 480}) {
            frame.layoutMode = mode;
            PlacedTrack tracks[2] = {{true, top, {30, 300, 200, 380}},
                                     {true, 480 - top, {40, 100, 90, 260}}};
            PlaceSubtitleTracks(frame, tracks);
            EXPECT_EQ(tracks[0].destination.bottom - tracks[0].destination.top, 80);
            EXPECT_EQ(tracks[1].destination.bottom - tracks[1].destination.top, 160);
            EXPECT_EQ(tracks[0].destination.left, 30);
            EXPECT_EQ(tracks[1].destination.right, 90);
        }
    }
}

} // namespace
