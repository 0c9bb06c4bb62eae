#include "presenters/subtitle_placement.h"

#include <cstdint>

namespace sl {

namespace {

void MoveVertically(RECT& r, int dy)
{
    r.top += dy;
    r.bottom += dy;
}

// The track's position shifts its picture up by the position's distance
// from neutral, scaled from native lines to the video's height on the
// target, then the picture is brought back inside the video's edges (its
// top wins when it is taller than the video).
void ApplyTrackPosition(const PlacementFrame& frame, PlacedTrack& track)
{
    const RECT& video = frame.video;
    if (frame.nativeHeight > 0) {
        const int64_t shift = int64_t(video.bottom - video.top) *
                              (track.positionTop - kNeutralTrackPosition) / frame.nativeHeight;
        MoveVertically(track.destination, -static_cast<int>(shift));
    }
    const LONG low = video.top + kVideoEdgeInset;
    const LONG high = video.bottom - kVideoEdgeInset;
    if (track.destination.top < low)
        MoveVertically(track.destination, low - track.destination.top);
    else if (track.destination.bottom > high)
        MoveVertically(track.destination, high - track.destination.bottom);
}

void PutBottomAt(RECT& r, LONG bottom) { MoveVertically(r, bottom - r.bottom); }
void PutTopAt(RECT& r, LONG top) { MoveVertically(r, top - r.top); }

} // namespace

BlendOrder PlaceSubtitleTracks(const PlacementFrame& frame, PlacedTrack tracks[2])
{
    for (int i = 0; i < 2; ++i) {
        if (tracks[i].present)
            ApplyTrackPosition(frame, tracks[i]);
    }
    PlacedTrack& first = tracks[0];
    PlacedTrack& second = tracks[1];
    BlendOrder order;
    auto blend = [&order](int track) { order.track[order.count++] = track; };

    if (frame.layoutMode == 1) {
        // First track low, second high: the second only gives way where they
        // would overlap.
        if (first.present)
            blend(0);
        if (second.present) {
            if (first.present && second.destination.bottom > first.destination.top)
                PutBottomAt(second.destination, first.destination.top);
            blend(1);
        }
        return order;
    }

    if (!first.present) {
        if (second.present)
            blend(1);
        return order;
    }
    // Stacked: the track in the lower half of the video stays and the other
    // sits directly against it. The halfway line is taken on the target, in
    // the same pixels as the destinations.
    const LONG middle = static_cast<LONG>((int64_t(frame.video.top) + frame.video.bottom) / 2);
    if (first.destination.bottom > middle) {
        blend(0);
        if (second.present) {
            PutBottomAt(second.destination, first.destination.top);
            blend(1);
        }
    } else {
        if (second.present) {
            blend(1);
            PutTopAt(first.destination, second.destination.bottom);
        }
        blend(0);
    }
    return order;
}

} // namespace sl
