// Where a definition-language block goes: its box aligned in the layout
// rectangle or at the style's position.
#pragma once

#include <windows.h>

#include "subtitles/definition/definition_text_style.h"

namespace sl {

// Top-left corner (K units) of a box of w x h in rect (K units): aligned by
// the style's alignments when its position is unset, else at the position
// (reference units times kx, ky) with the alignment's share of the box to its
// left and above. Values beyond the outline range are held to it.
POINT AlignBoxInRect(const DefinitionTextStyle& style, float kx, float ky, const RECT& rect, int32_t w, int32_t h);

} // namespace sl
