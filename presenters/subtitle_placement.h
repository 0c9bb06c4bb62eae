// Where the two subtitle tracks go over the video: each track's picture is
// moved to its vertical position, kept inside the video rectangle, and the
// two are kept from covering each other as the layout mode says. Pure
// rectangle arithmetic, so that a presenter only fetches and blends.
#pragma once

#include <windows.h>

namespace sl {

// Position top that leaves a picture where its blend rectangles put it.
constexpr int kNeutralTrackPosition = 20;
// Pictures stay this many pixels inside the video's upper and lower edges.
constexpr int kVideoEdgeInset = 2;

struct PlacementFrame {
    RECT video = {};       // where the video lies on the target, in target pixels
    int nativeHeight = 0;  // lines of the decoded video; 0 until a media type arrives
    int layoutMode = 0;    // 0 stacked, 1 first track low and second track high
};

struct PlacedTrack {
    bool present = false;  // the track has a picture with valid blend rectangles
    int positionTop = kNeutralTrackPosition;  // in native video lines
    RECT destination = {}; // in: from the picture; out: where to blend it
};

struct BlendOrder {
    int count = 0;
    int track[2] = {}; // indices into the tracks, in blending order
};

// Moves the destinations of tracks[0] (first track) and tracks[1] (second)
// and returns the order in which the present ones are blended.
BlendOrder PlaceSubtitleTracks(const PlacementFrame& frame, PlacedTrack tracks[2]);

} // namespace sl
