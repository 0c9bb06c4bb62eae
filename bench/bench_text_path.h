// The outline of a line of text as GDI draws it, for the rasterizer
// benchmarks: captured from a memory DC in 1/64 pixel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <vector>

#include "render/raster/glyph_rasterizer.h"

namespace slbench {

struct CapturedPath {
    std::vector<uint8_t> types;
    std::vector<POINT> points;
};

// text in face at pixels per em (antialiased TrueType); empty when GDI gives
// no path.
inline CapturedPath CaptureTextPath(const wchar_t* face, int pixels, const wchar_t* text)
{
    CapturedPath path;
    HDC dc = CreateCompatibleDC(nullptr);
    SetBkMode(dc, TRANSPARENT);
    LOGFONTW lf = {};
    lf.lfHeight = -pixels * 64;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    sl::CGlyphRasterizer r;
    BeginPath(dc);
    TextOutW(dc, 0, 0, text, int(wcslen(text)));
    if (r.TakePath(dc)) {
        path.types = r.PathTypes();
        path.points = r.PathPoints();
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return path;
}

} // namespace slbench
