// Subtitle time of a track and the frame rate of the stream, as the overlay
// filter works them out for every frame.
#pragma once

#include <cstdint>

namespace sl {

// (baseRt - delayMs x 10000) x numerator / denominator, exact and truncated
// toward zero, saturating at the int64 ends. A denominator that is not
// positive leaves the speed at 1.
int64_t TrackSubtitleTimeRt(int64_t baseRt, int delayMs, int numerator, int denominator);

// Frames per second of frames durationRt long played at rate; previous when
// the duration or the rate is not positive (a sample whose stop equals its
// start, a paused segment).
double FrameRateOf(int64_t durationRt, double rate, double previous);

} // namespace sl
