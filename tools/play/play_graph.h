// Builds a DirectShow graph for a video file in the system's filter graph
// manager, with its own splitters and decoders, Sublayer's overlay filter
// inserted after the decoder the way a player inserts it, and a sample
// grabber after that, and keeps the frames shown at the asked times.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slplay {

// A frame as 32-bit BGRX, rows top-down, stride width * 4.
struct Frame {
    double time = 0;         // the time asked for
    double sampleTime = -1;  // start of the video sample shown then; -1: none came
    int width = 0, height = 0;
    std::vector<uint8_t> bgrx;
};

// Makes the overlay filter; the tool asks COM for its registered class, a
// test may take it from the built DLL's class factory.
using OverlayFactory = std::function<HRESULT(IBaseFilter** filter)>;

struct CaptureRequest {
    std::wstring video;
    std::wstring subtitles;   // empty: the filter searches beside the video
    std::vector<double> times;
    bool overlay = true;      // false: the same graph without the overlay filter
    int delayMs = 0;          // the filter's subtitle delay
    double seekSeconds = 0;   // where playing starts, through the graph's seeking
    DWORD timeoutMs = 120000; // the whole run's bound
    OverlayFactory createOverlay;
};

// Fills frames (one per asked time, in the asked order). False with a
// message in error when the graph cannot be built, the file does not play
// to its end, or the run exceeds its bound.
// framesPlayed, when given, counts the video samples that reached the grabber.
bool CaptureFrames(const CaptureRequest& request, std::vector<Frame>& frames, std::wstring& error,
                   int* framesPlayed = nullptr);

// The overlay filter from its registered class id.
HRESULT CreateRegisteredOverlay(IBaseFilter** filter);

} // namespace slplay
