// What the window shows at asked stream times while a graph plays, read
// once the renderer has drawn a frame of that time. PlayInWindow
// (play_window.cpp) runs it between its waits for the end of the stream.
#pragma once

#include "tools/play/play_graph.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace slplay {

// How long a reading waits, once its time has come, for the renderer to
// draw a frame of that time; a renderer that draws none by then is read as
// it stands.
constexpr ULONGLONG kFrameWaitMs = 2000;

// Where the readings come from; the play tool gives the graph's position,
// the renderer's, its count and the screen, a test gives its own.
struct ReadingSources {
    // The graph's stream position in seconds; false when it is not known.
    std::function<bool(double& seconds)> position;
    // The start (seconds) of the frame the renderer drew last, which is its
    // own position; false when it does not say.
    std::function<bool(double& seconds)> frameTime;
    // Frames the renderer has drawn so far; -1 when it does not say.
    std::function<int()> framesDrawn;
    // Reads what the window shows into frame's size and pixels.
    std::function<bool(Frame& frame)> capture;
    // Milliseconds on a steady clock.
    std::function<ULONGLONG()> clockMs = [] { return GetTickCount64(); };
};

// The graph's position follows its clock, not the frames shown: on a busy
// machine the renderer may not yet have drawn the frame of a time, or any
// frame, when the position passes it. So a reading waits, once the graph's
// position reached its time, until the renderer's own position reached it
// too (a frame of that time or a later one was drawn); for a renderer that
// does not give its position, until it counts one more frame drawn. It
// waits at most kFrameWaitMs on the clock, and not at all for a renderer
// that says neither.
class CTimedReadings {
public:
    // shown gets one Frame per time (Frame::time the asked time); a reading
    // taken fills its pixels and sets Frame::sampleTime to the position then.
    CTimedReadings(const std::vector<double>& times, ReadingSources sources, std::vector<Frame>& shown);

    // Takes the readings that are due; called again and again while the
    // graph runs.
    void ReadDue();

private:
    // When the position first reached a reading's time, and the frames
    // drawn then (-1: the renderer does not say).
    struct Due {
        bool reached = false;
        ULONGLONG tickMs = 0;
        int frames = -1;
    };

    ReadingSources m_sources;
    std::vector<Frame>& m_shown;
    std::vector<Due> m_due;
};

} // namespace slplay
