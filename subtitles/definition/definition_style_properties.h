// Where each property of a DefinitionTextStyle is found below a style item,
// said once for the reading of styles and for the markup that animates
// them.
#pragma once

#include <string>
#include <vector>

#include "subtitles/definition/definition_text_style.h"
#include "subtitles/definition/prop_vocabulary.h"

namespace sl {

struct StyleFloatProperty {
    std::wstring path;                     // dotted, from the style item
    float& (*field)(DefinitionTextStyle&);
    const NamedValueMap* words;            // named values, or null
    bool mustBePositive;                   // a divisor of the layout
};

// A position or origin component, read only when present.
struct StyleOptionalFloatProperty {
    std::wstring path;
    float& (*field)(DefinitionTextStyle&);
    bool& (*unset)(DefinitionTextStyle&);
};

struct StyleStringProperty {
    std::wstring path;
    std::wstring& (*field)(DefinitionTextStyle&);
};

struct StyleBoolProperty {
    std::wstring path;
    bool& (*field)(DefinitionTextStyle&);
};

// The floats every style has (colours included); margins, frame, path and
// the optional components are read apart.
const std::vector<StyleFloatProperty>& StyleFloatProperties();
const std::vector<StyleOptionalFloatProperty>& StyleOptionalFloatProperties();
const std::vector<StyleStringProperty>& StyleStringProperties();
const std::vector<StyleBoolProperty>& StyleBoolProperties();

// Reads a float property's value from item (which has one), refusing a
// size that is not positive.
float ReadStyleFloat(const StyleFloatProperty& property, CPropItem* item);

// Sets the clip frame from a clip item by progress p (1 when reading a
// style): the full-frame word at p >= 0.5, else each given edge, taken
// whole where it was not set before.
void ApplyStyleFrame(CPropItem* clip, DefinitionTextStyle& style, float p, const CDefinitionTextBlock& block);

// The path of the frame edges and margins: "placement.clip.t" ...
extern const wchar_t* const kStyleEdgeKeys[4]; // t, r, b, l

} // namespace sl
