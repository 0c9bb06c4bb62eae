// Plays a video file to its end in a window on the display, with Sublayer
// drawing the subtitles through one of three renderers: its overlay filter
// before the graph's default video renderer, or its VMR-9 or EVR presenter
// hosted through the subtitle controller the way a player hosts it. What
// the window shows at given times and after the last frame is read back,
// so that a caller can see the subtitles were drawn.
#pragma once

#include "tools/play/play_graph.h"

#include <windows.h>
#include <unknwn.h>

#include <functional>
#include <string>
#include <vector>

namespace slplay {

enum class WindowRenderer { Overlay, Vmr9, Evr };

// "overlay", "vmr9" or "evr"; false for anything else.
bool ParseWindowRenderer(const std::wstring& name, WindowRenderer& renderer);

// Makes the subtitle controller that hosts the presenters; the tool asks
// COM for its registered class, a test may take it from the built DLL.
using ControllerFactory = std::function<HRESULT(IUnknown** controller)>;

// The subtitle controller from its registered class id.
HRESULT CreateRegisteredController(IUnknown** controller);

struct WindowRequest {
    std::wstring video;
    std::wstring subtitles; // empty: the files found beside the video
    WindowRenderer renderer = WindowRenderer::Overlay;
    // Stream times (seconds) at which what the window shows is read.
    std::vector<double> readAt;
    DWORD timeoutMs = 120000;           // the whole run's bound
    OverlayFactory createOverlay;       // empty: CreateRegisteredOverlay
    ControllerFactory createController; // empty: CreateRegisteredController
};

struct WindowResult {
    // Frames the renderer (or Sublayer's presenter) says it drew; -1 when
    // it does not say.
    int framesPresented = -1;
    // What the screen shows under the window, one reading per readAt time
    // (Frame::time the asked time, Frame::sampleTime the stream time when
    // it was read), and after the last frame; width 0 where nothing was
    // read (the time was not reached, or the screen could not be read).
    std::vector<Frame> shown;
    Frame last;
    // The presenter's own current image (the video without subtitles);
    // width 0 for the overlay renderer.
    Frame presenterImage;
    // Set for the EVR: Wine's renderer crashes in its own code when it is
    // released, so the graph is left alive; the caller reports the result
    // and ends the process at once (TerminateProcess), without unloading.
    bool endProcessNow = false;
};

// Builds the graph for request.renderer, plays the video in a window of
// the video's size to its end and stops. False with a message in error
// when the graph cannot be built, the subtitles load nothing, the graph
// reports an error or the run exceeds its bound; result is filled as far
// as the run went. Call on a thread that may own a window (its messages are
// dispatched while the graph runs).
bool PlayInWindow(const WindowRequest& request, WindowResult& result, std::wstring& error);

} // namespace slplay
