// Reading a GDI path: what a device context drew between BeginPath and the
// capture, as point types and points (GDI's own, in the context's units).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace sl {

// Ends the path of dc (CloseFigure, EndPath) and reads it into types and
// points, replacing their content. An empty path gives true with no points.
// False when EndPath fails, GetPath fails or reports another count, or
// memory runs out; AbortPath is then called on dc and the arrays hold
// nothing useful. Never throws.
bool CaptureEndedPath(HDC dc, std::vector<uint8_t>& types, std::vector<POINT>& points);

} // namespace sl
