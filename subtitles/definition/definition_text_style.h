// The full style of a piece of definition-language text, read from a style
// item (with the built-in defaults behind it) and changed by inline markup.
// Lengths and positions are in the entry's reference units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

class CDefinitionTextBlock;
class CPropItem;

struct DefinitionPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Colours are {opacity, red, green, blue}, each 0..255.
using DefinitionColor = float[4];

struct DefinitionTextStyle {
    std::wstring breakRule;
    float frame[4] = {};   // clip edges top, right, bottom, left (or kFrameEdgeNotSet)
    float margins[4] = {}; // top, right, bottom, left
    float verticalAlign = 0.0f;
    float horizontalAlign = 0.0f;
    float positionX = 0.0f;
    float positionY = 0.0f;
    bool positionXUnset = true;
    bool positionYUnset = true;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    bool originXUnset = true;
    bool originYUnset = true;
    std::vector<DefinitionPoint> path;
    std::wstring fontFace;
    float fontSize = 0.0f;
    float fontWeight = 0.0f;
    DefinitionColor textColor = {};
    bool underline = false;
    bool strikeOut = false;
    bool italic = false;
    float letterSpacing = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool kerning = false;
    DefinitionColor borderColor = {};
    float borderWidth = 0.0f;
    float borderBlur = 0.0f;
    std::wstring borderKind;
    DefinitionColor shadowColor = {};
    float shadowDistance = 0.0f;
    float shadowAngle = 0.0f;
    float shadowBlur = 0.0f;
    int32_t groupNumber = 0; // 0: in no group
    DefinitionColor groupBoxColor = {};
    float groupBoxWidth = 0.0f;

    // Compares what the drawing of merged characters depends on: colours,
    // border, shadow and the group number.
    bool operator==(const DefinitionTextStyle& other) const;
    bool operator!=(const DefinitionTextStyle& other) const { return !(*this == other); }
};

// A piece of styled text: one word, a single space or a single line break.
struct StyledChar {
    DefinitionTextStyle style;
    std::wstring text;
};

// Packs {opacity, r, g, b} as 0xOORRGGBB; each component is clamped to
// 0..255 before its fraction is dropped (NaN counts as 0).
uint32_t PackFloatColor(const DefinitionColor& color);

// Pairs of numbers separated by spaces ("0 0 100 50"); an odd last number
// is ignored.
std::vector<DefinitionPoint> ParseFloatList(const std::wstring& text);

// Reads the style item S into out, with the block's reference size for the
// edge words and the full frame. Throws CDefinitionError when a value it
// needs is absent or malformed, or the font size is not positive.
void ReadDefinitionTextStyle(const CDefinitionTextBlock& block, CPropItem* styleItem, DefinitionTextStyle& out);

} // namespace sl
