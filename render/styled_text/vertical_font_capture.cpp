#include "render/styled_text/vertical_font_capture.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/saturating_math.h"
#include "render/raster/gdi_path_capture.h"
#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/text_item_font.h"

namespace sl {

namespace {

// Outline points come out of the same glyph turned or not; a few units
// (1/64 pixel) allow for the rounding of the turn.
constexpr LONG kTurnTolerance = 4;

struct Bounds {
    LONG left = std::numeric_limits<LONG>::max();
    LONG top = std::numeric_limits<LONG>::max();
    LONG right = std::numeric_limits<LONG>::min();
    LONG bottom = std::numeric_limits<LONG>::min();
    bool Empty() const { return left > right; }
};

Bounds BoundsOf(const std::vector<POINT>& points)
{
    Bounds b;
    for (const POINT& p : points) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

bool Near(LONG a, LONG b) { return std::abs(int64_t(a) - b) <= kTurnTolerance; }

// Whether turned (drawn in the vertical font, baseline at turnedAscent) is
// upright (the same glyph drawn in the horizontal font, baseline at
// uprightAscent) turned a quarter anticlockwise about the pen point: a
// point x, y of the upright glyph lands on y - uprightAscent,
// turnedAscent - x. Both with TextOutW's top alignment.
bool TurnedAboutPen(const Bounds& turned, const Bounds& upright, LONG turnedAscent, LONG uprightAscent)
{
    return Near(turned.left, upright.top - uprightAscent) && Near(turned.right, upright.bottom - uprightAscent) &&
           Near(turned.top, turnedAscent - upright.right) && Near(turned.bottom, turnedAscent - upright.left);
}

bool CaptureGlyph(HDC dc, const wchar_t* text, int length, std::vector<uint8_t>& types, std::vector<POINT>& points)
{
    if (!BeginPath(dc))
        return false;
    TextOutW(dc, 0, 0, text, length);
    return CaptureEndedPath(dc, types, points);
}

int CharacterLengthAt(const wchar_t* text, size_t length, size_t i)
{
    return i + 1 < length && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF
               ? 2
               : 1;
}

} // namespace

bool IsVerticalFace(const wchar_t* faceName) { return faceName && faceName[0] == L'@'; }

bool CaptureVerticalText(const LOGFONTW& font, const wchar_t* text, size_t length, std::vector<uint8_t>& types,
                         std::vector<POINT>& points)
{
    HDC dc = g_sharedTextDC;
    if (!dc)
        return false;
    types.clear();
    points.clear();
    TEXTMETRICW turnedMetrics = {};
    if (!GetTextMetricsW(dc, &turnedMetrics))
        return false;
    // The same font upright, to tell which glyphs GDI turned and how.
    LOGFONTW uprightFont = font;
    std::copy(font.lfFaceName + 1, font.lfFaceName + LF_FACESIZE, uprightFont.lfFaceName);
    uprightFont.lfFaceName[LF_FACESIZE - 1] = 0;
    CGdiFontHandle upright;
    upright.Reset(CreateScaledFont(uprightFont));
    TEXTMETRICW uprightMetrics = {};
    if (upright.Font()) {
        CSelectedFont selected(upright.Font());
        if (!GetTextMetricsW(dc, &uprightMetrics))
            upright.Reset();
    }
    // A glyph turned about its pen point has its em box across from minus
    // the em's top (the ascent less the internal leading) to the descent,
    // and a descent above the line's top: moved across by the em's top and
    // down by the descent, it fills its cell.
    const LONG cellShiftX = turnedMetrics.tmAscent - turnedMetrics.tmInternalLeading;
    const LONG cellShiftY = turnedMetrics.tmDescent;

    std::vector<uint8_t> glyphTypes, uprightTypes;
    std::vector<POINT> glyphPoints, uprightPoints;
    int64_t pen = 0;
    for (size_t i = 0; i < length;) {
        const int n = CharacterLengthAt(text, length, i);
        SIZE size = {};
        if (!GetTextExtentPoint32W(dc, text + i, n, &size) || !CaptureGlyph(dc, text + i, n, glyphTypes, glyphPoints))
            return false;
        const Bounds turned = BoundsOf(glyphPoints);
        LONG dx = 0, dy = 0;
        if (!turned.Empty() && upright.Font()) {
            bool captured;
            {
                CSelectedFont selected(upright.Font());
                captured = CaptureGlyph(dc, text + i, n, uprightTypes, uprightPoints);
            }
            if (captured && TurnedAboutPen(turned, BoundsOf(uprightPoints), turnedMetrics.tmAscent,
                                           uprightMetrics.tmAscent)) {
                dx = cellShiftX;
                dy = cellShiftY;
            }
        }
        types.insert(types.end(), glyphTypes.begin(), glyphTypes.end());
        for (const POINT& p : glyphPoints)
            points.push_back({SaturateToInt32(pen + p.x + dx), SaturateToInt32(int64_t(p.y) + dy)});
        pen += size.cx;
        i += n;
    }
    return true;
}

} // namespace sl
