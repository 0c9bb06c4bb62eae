// Outlines of text in a vertical font (a face name beginning with "@").
// Such a font sets the glyphs that stand upright in a column (ideographs,
// kana) turned a quarter turn anticlockwise, so that a line of them turned
// back (\frz270) reads as an upright column. A turned glyph belongs in its
// own cell of the line, as every glyph of a horizontal font does: across
// from its pen position to the next, and within the line's ascent and
// descent. Wine's GDI turns it about the pen point instead, which leaves it
// most of an em before its cell and a descent too high: the column then
// sits about 0.8 em too high and its first glyph is cut off at the top of
// the picture.
//
// The capture here draws such a text glyph by glyph and moves each glyph
// that was turned about its pen point into its cell. Glyphs that GDI did not
// turn (Latin letters, which lie on their side in a column), or that it
// already set in their cells, stay exactly as drawn.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sl {

// Whether a face name names a vertical font.
bool IsVerticalFace(const wchar_t* faceName);

// The outline of length characters at text as TextOutW at (0, 0) draws
// them in the vertical font selected into g_sharedTextDC, whose LOGFONTW is
// font, with the glyphs that GDI turned about their pen point moved into
// their cells. types and points are replaced (GDI point types, the
// context's units). False when a character cannot be measured or captured.
// Use under the shared-text-DC lock. Throws std::bad_alloc when memory runs
// out.
bool CaptureVerticalText(const LOGFONTW& font, const wchar_t* text, size_t length, std::vector<uint8_t>& types,
                         std::vector<POINT>& points);

} // namespace sl
