// The subtitle overlay filter's output frame size: doubling small frames,
// extending the height to a display shape, aligning, and carrying the
// display aspect ratio along.
#pragma once

namespace sl {

struct OutputSizeSettings {
    int alignment = 0;     // 1: width to a multiple of 32, height of 2
    int extensionMode = 1; // low 7 bits: 1 16:9, 2 4:3, 3 480 rows, 4 576 rows; 0x80 forces
    int doublingMode = 2;  // 0 never, 1 always, 2 frames of at most the threshold area
    int thresholdWidth = 384;
    int thresholdHeight = 288;
};

struct OutputSize {
    int width = 0;
    int height = 0;
    bool doubled = false;
};

// The output frame for a width x height input. The width never shrinks;
// the height shrinks only under a forced extension. Non-positive sizes come
// back unchanged and undoubled; results are bounded to kMaxOutputSide.
OutputSize ApplyOutputSizeRules(int width, int height, const OutputSizeSettings& settings);

// The largest output side: twice the largest accepted input side.
constexpr int kMaxOutputSide = 16384;

// Carries the display aspect aspectX : aspectY of an oldWidth x oldHeight
// frame over to newWidth x newHeight, so that the added rows or columns keep
// the picture's shape, reduced to lowest terms. Non-positive terms or sizes
// leave the aspect as it is.
void ScaleAspectToSize(int oldWidth, int oldHeight, int newWidth, int newHeight, int* aspectX, int* aspectY);

} // namespace sl
