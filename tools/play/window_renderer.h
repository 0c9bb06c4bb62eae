// The renderer side of the play tool's window graph: how each renderer is
// put into the graph with its subtitles, placed in the window, and asked
// what it drew. PlayInWindow (play_window.cpp) drives one of these.
#pragma once

#include "tools/play/play_window.h"

#include <windows.h>
#include <strmif.h>

#include <memory>
#include <string>

namespace slplay {

class CWindowRenderer {
public:
    virtual ~CWindowRenderer() = default;

    // Adds the renderer to graph, connects the source filter's output to it
    // through the graph's own splitters and decoders and loads the
    // subtitles. window is the (still hidden) window the video goes to.
    // False with a message in error.
    virtual bool Build(IGraphBuilder* graph, IBaseFilter* source, const WindowRequest& request, HWND window,
                       std::wstring& error) = 0;
    // The connected video's size; {0, 0} when unknown.
    virtual SIZE VideoSize() = 0;
    // True when the renderer shows the video in a window of its own rather
    // than in the player's (which then stays hidden).
    virtual bool ShowsItsOwnWindow() const { return false; }
    // Puts the video over screenArea: the whole client area of window, or
    // the renderer's own window there.
    virtual void Place(HWND window, const RECT& screenArea) = 0;
    // Frames drawn as the renderer or presenter counts them; -1: not known.
    virtual int FramesPresented() = 0;
    // The presenter's own current image; false where there is none.
    virtual bool ReadPresenterImage(Frame&) { return false; }
    // True when the renderer must not be released (see
    // WindowResult::endProcessNow); Abandon then drops every reference
    // without releasing it.
    virtual bool MustNotBeReleased() const { return false; }
    virtual void Abandon() {}
    // The video renderer filter in the graph (no reference), null before
    // Build made it.
    virtual IBaseFilter* RendererFilter() = 0;
};

std::unique_ptr<CWindowRenderer> MakeOverlayWindowRenderer();
std::unique_ptr<CWindowRenderer> MakePresenterWindowRenderer(WindowRenderer kind);

} // namespace slplay
