// Reading back what a renderer shows, in the play tool's Frame layout
// (32-bit BGRX, rows top-down): from an area of the screen, or from a
// packed DIB as presenters hand out their current image.
#pragma once

#include "tools/play/play_graph.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace slplay {

// The screen pixels of area (screen coordinates): what the display shows
// there, whichever window is on top. False when the area is empty or
// absurdly large, or the screen cannot be read.
bool CaptureScreenArea(const RECT& area, Frame& out);

// A packed DIB (a BITMAPINFOHEADER, then 32-bit rows, bottom row first when
// the height is positive) of size bytes. False when the header or the rows
// do not fit in size or the layout is not 32-bit uncompressed RGB.
bool UnpackDib(const uint8_t* dib, size_t size, Frame& out);

} // namespace slplay
