// Filters next to the overlay transform filter that need special handling.
#pragma once

#include <windows.h>
#include <uuids.h>

namespace sl {

// A DVD navigator upstream: DVD video carries its 4:3 / 16:9 picture aspect
// and interlacing only in video-info-2, so every offer uses that form.
inline const CLSID& kVideoInfo2UpstreamClass = CLSID_DVDNavigator;
// The overlay mixer treats every sample of ours as a new frame only when it
// is marked a discontinuity.
inline const CLSID& kDiscontinuityRendererClass = CLSID_OverlayMixer;
// The classic video renderer cannot take a new frame size while playing:
// a size change aborts the graph instead of renegotiating.
inline const CLSID& kNoReconnectRendererClass = CLSID_VideoRenderer;

} // namespace sl
