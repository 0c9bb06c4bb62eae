#include "render/raster/gdi_path_capture.h"

#include <exception>

namespace sl {

namespace {

// Reads the ended path of dc into types and points (replacing their content).
// False when GetPath fails or reports another count, or memory runs out.
bool ReadEndedPath(HDC dc, std::vector<uint8_t>& types, std::vector<POINT>& points)
{
    int n = GetPath(dc, nullptr, nullptr, 0);
    if (n < 0)
        return false;
    try {
        types.resize(static_cast<size_t>(n));
        points.resize(static_cast<size_t>(n));
    } catch (const std::exception&) {
        return false;
    }
    if (n == 0)
        return true;
    return GetPath(dc, points.data(), types.data(), n) == n;
}

bool EndCapture(HDC dc)
{
    CloseFigure(dc); // fails harmlessly when no figure is open
    return EndPath(dc) != FALSE;
}

} // namespace

bool CaptureEndedPath(HDC dc, std::vector<uint8_t>& types, std::vector<POINT>& points)
{
    if (EndCapture(dc) && ReadEndedPath(dc, types, points))
        return true;
    AbortPath(dc);
    return false;
}

} // namespace sl
