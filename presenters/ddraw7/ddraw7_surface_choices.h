// The choices the DirectDraw 7 presenter makes about its surfaces and
// copies, apart from DirectDraw so that they can be checked alone: the
// descriptions of the video surfaces to try, the rectangles of the copy
// from the render target to the screen, and the conversion of a captured
// surface into the rows of the current image.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <vector>

namespace sl {

// The descriptions to try, in order, for a video (or capture) surface of
// size native: 32-bit RGB in video memory, also a texture in render modes 1
// and 2 (drawn as a quad); outside those modes, on a 16-bit display, 16-bit
// 5-6-5 RGB when 32-bit cannot be had.
std::vector<DDSURFACEDESC2> VideoSurfaceDescs(SIZE native, int renderMode, int displayBits);

// True when the render mode draws the video as a textured quad.
bool RenderModeUsesTexture(int renderMode);

// The copy of the window's part of the render target to the primary
// surface: source in the render target, destination on the screen.
struct ScreenCopy {
    RECT source = {};
    RECT destination = {};
};

// The window's client area of windowSize at screenOrigin on the screen,
// copied from a render target of targetSize. The source is clipped to the
// render target (a window larger than the display would otherwise make
// every copy fail with an invalid rectangle) and the destination shrinks
// with it, so nothing is scaled. Empty rectangles when nothing is left.
ScreenCopy ScreenCopyRects(SIZE windowSize, POINT screenOrigin, SIZE targetSize);

// The pixels of a locked surface (32-bit RGB, or 16-bit 5-6-5 from a 16-bit
// display), lpSurface and lPitch as Lock gave them, written as the 32-bit
// rows of a bottom-up DIB of the same size at rows (bottom row first).
// False for any other layout.
bool CopySurfaceToDibRows(const DDSURFACEDESC2& locked, BYTE* rows);

} // namespace sl
