/*
 * Turns a style item of the property tree into a flat DefinitionTextStyle. Four tables pair dotted
 * property paths with accessors of style members, so one loop per value type can read them.
 * ReadDefinitionTextStyle resets the members that may stay unset, runs those loops, then handles
 * the clip frame, margins and path, which don't fit a table. The clip frame and the edge words of
 * the margins are resolved against the block's reference size, so the block must have that size
 * before a style is read. Errors thrown on the way leave the output partly written.
 */
#include "subtitles/definition/definition_text_style.h"

#include <algorithm>
#include <cmath>

#include "subtitles/definition/definition_error.h"
#include "subtitles/definition/definition_style_properties.h"
#include "subtitles/definition/definition_style_vocabulary.h"
#include "subtitles/definition/definition_text_block.h"
#include "subtitles/definition/prop_node.h"
#include "subtitles/definition/prop_tokens.h"

namespace sl {

namespace words = definition_words;

// This order is also the index order of the style's frame and margins arrays, and ReadMargins
// relies on the top and right edges being the first two.
const wchar_t* const kStyleEdgeKeys[4] = {L"t", L"r", L"b", L"l"};

// An accessor of one style member, for the property tables.
#define SL_STYLE_FIELD(member) [](DefinitionTextStyle& s) -> decltype(s.member)& { return s.member; }

namespace {

// Joins the pieces with dots and puts none in front: {"shadow", "color", "a"} gives
// "shadow.color.a".
std::wstring Path(std::initializer_list<const wchar_t*> pieces)
{
    std::wstring path;
    for (const wchar_t* piece : pieces) {
        if (!path.empty())
            path += L'.';
        path += piece;
    }
    return path;
}

// The four components of a colour group, opacity first.
template <DefinitionColor DefinitionTextStyle::*Color>
void AddColor(std::vector<StyleFloatProperty>& table, const wchar_t* group)
{
    static const wchar_t* const components[4] = {L"a", L"r", L"g", L"b"};
    // The colour member is a template argument, so these lambdas capture nothing and can convert
    // to the plain function pointers stored here. Each index must match the component name at the
    // same index above.
    float& (*fields[4])(DefinitionTextStyle&) = {
        [](DefinitionTextStyle& s) -> float& { return (s.*Color)[0]; },
        [](DefinitionTextStyle& s) -> float& { return (s.*Color)[1]; },
        [](DefinitionTextStyle& s) -> float& { return (s.*Color)[2]; },
        [](DefinitionTextStyle& s) -> float& { return (s.*Color)[3]; },
    };
    for (int i = 0; i < 4; ++i)
        table.push_back({Path({group, L"color", components[i]}), fields[i], nullptr, false});
}

// In each row the word map, if there is one, lets the value be given as a word, and the last flag
// demands a finite value above zero. Only the font size sets that flag.
std::vector<StyleFloatProperty> BuildFloatProperties()
{
    std::vector<StyleFloatProperty> table = {
        {L"placement.align.v", SL_STYLE_FIELD(verticalAlign), &g_verticalAlignWords, false},
        {L"placement.align.h", SL_STYLE_FIELD(horizontalAlign), &g_horizontalAlignWords, false},
        {L"placement.offset.x", SL_STYLE_FIELD(offsetX), nullptr, false},
        {L"placement.offset.y", SL_STYLE_FIELD(offsetY), nullptr, false},
        {L"placement.angle.x", SL_STYLE_FIELD(rotationX), nullptr, false},
        {L"placement.angle.y", SL_STYLE_FIELD(rotationY), nullptr, false},
        {L"placement.angle.z", SL_STYLE_FIELD(rotationZ), nullptr, false},
        {L"font.size", SL_STYLE_FIELD(fontSize), nullptr, true},
        {L"font.weight", SL_STYLE_FIELD(fontWeight), &g_fontWeightWords, false},
        {L"font.spacing", SL_STYLE_FIELD(letterSpacing), nullptr, false},
        {L"font.scale.cx", SL_STYLE_FIELD(scaleX), nullptr, false},
        {L"font.scale.cy", SL_STYLE_FIELD(scaleY), nullptr, false},
        {L"background.size", SL_STYLE_FIELD(borderWidth), nullptr, false},
        {L"background.blur", SL_STYLE_FIELD(borderBlur), nullptr, false},
        {L"shadow.depth", SL_STYLE_FIELD(shadowDistance), nullptr, false},
        {L"shadow.angle", SL_STYLE_FIELD(shadowAngle), nullptr, false},
        {L"shadow.blur", SL_STYLE_FIELD(shadowBlur), nullptr, false},
        {L"fill.width", SL_STYLE_FIELD(groupBoxWidth), nullptr, false},
    };
    AddColor<&DefinitionTextStyle::textColor>(table, words::kFontKey);
    AddColor<&DefinitionTextStyle::borderColor>(table, words::kBorderKey);
    AddColor<&DefinitionTextStyle::shadowColor>(table, L"shadow");
    AddColor<&DefinitionTextStyle::groupBoxColor>(table, words::kGroupBoxKey);
    return table;
}

// Builds both word maps from the block's reference size. With a height of 720, the word for bottom
// given as the top margin becomes 720 minus the inset, while as the bottom margin it is 0.
void ReadMargins(const CDefinitionTextBlock& block, CPropItem* placement, DefinitionTextStyle& out)
{
    const float w = block.ReferenceWidth();
    const float h = block.ReferenceHeight();
    const float c = words::kEdgeWordInset;
    // Top and right margins count from their own edges, bottom and left
    // from theirs; an edge word names where that margin's edge is pinned.
    const NamedValueMap topRight = {
        {words::kTopWord, 0.0f}, {words::kRightWord, 0.0f}, {words::kBottomWord, h - c}, {words::kLeftWord, w - c}};
    const NamedValueMap bottomLeft = {
        {words::kTopWord, h - c}, {words::kRightWord, w - c}, {words::kBottomWord, 0.0f}, {words::kLeftWord, 0.0f}};
    CPropItem* margin = placement->GetChild(words::kMarginKey);
    // Unlike the clip edges, all four margins are read without first checking for a value.
    for (int edge = 0; edge < 4; ++edge) {
        const NamedValueMap& edgeWords = edge < 2 ? topRight : bottomLeft;
        out.margins[edge] = margin->GetChild(kStyleEdgeKeys[edge])->GetFloatInUnits(edgeWords);
    }
}

} // namespace

const std::vector<StyleFloatProperty>& StyleFloatProperties()
{
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const std::vector<StyleFloatProperty> table = BuildFloatProperties();
    return table;
}

// Each row pairs a value with its unset flag, since 0 is a valid coordinate and can't itself mean
// that none was given.
const std::vector<StyleOptionalFloatProperty>& StyleOptionalFloatProperties()
{
    static const std::vector<StyleOptionalFloatProperty> table = {
        {L"placement.pos.x", SL_STYLE_FIELD(positionX), SL_STYLE_FIELD(positionXUnset)},
        {L"placement.pos.y", SL_STYLE_FIELD(positionY), SL_STYLE_FIELD(positionYUnset)},
        {L"placement.org.x", SL_STYLE_FIELD(originX), SL_STYLE_FIELD(originXUnset)},
        {L"placement.org.y", SL_STYLE_FIELD(originY), SL_STYLE_FIELD(originYUnset)},
    };
    return table;
}

const std::vector<StyleStringProperty>& StyleStringProperties()
{
    static const std::vector<StyleStringProperty> table = {
        {words::kBreakRuleKey, SL_STYLE_FIELD(breakRule)},
        {L"font.face", SL_STYLE_FIELD(fontFace)},
        {L"background.type", SL_STYLE_FIELD(borderKind)},
    };
    return table;
}

const std::vector<StyleBoolProperty>& StyleBoolProperties()
{
    static const std::vector<StyleBoolProperty> table = {
        {L"font.underline", SL_STYLE_FIELD(underline)},
        {L"font.strikethrough", SL_STYLE_FIELD(strikeOut)},
        {L"font.italic", SL_STYLE_FIELD(italic)},
        {L"font.kerning", SL_STYLE_FIELD(kerning)},
    };
    return table;
}

#undef SL_STYLE_FIELD

// Moves the style's clip frame towards the one in clip by the fraction p. The frame is changed in
// place, so a second call starts from the already moved edges, not from the original ones.
void ApplyStyleFrame(CPropItem* clip, DefinitionTextStyle& style, float p, const CDefinitionTextBlock& block)
{
    if (clip->HasValue()) {
        // A word has no halfway state to blend, so the full frame is switched on at once when p
        // reaches the centre value. Before that, or with any other direct value, the frame stays
        // as it was.
        if (p >= words::kCentreValue && clip->ValueKind() == PropValueKind::String &&
            clip->ValueText() == words::kFullFrameWord) {
            style.frame[0] = 0.0f;
            style.frame[1] = block.ReferenceWidth();
            style.frame[2] = block.ReferenceHeight();
            style.frame[3] = 0.0f;
        }
        return;
    }
    for (int edge = 0; edge < 4; ++edge) {
        CPropItem* value = clip->GetChild(kStyleEdgeKeys[edge]);
        // An edge left out keeps its current value, so a clip may change just some of the edges.
        if (!value->HasValue())
            continue;
        // An edge that was not set has nothing to move from.
        float& field = style.frame[edge];
        float target = value->GetFloat();
        // With an edge at 100, a target of 200 and p at 0.25 the result is 125. Blending from the
        // not-set marker would give a meaningless position, so the target is taken whole there,
        // whatever p is.
        field = field == words::kFrameEdgeNotSet ? target : field + (target - field) * p;
    }
}

float ReadStyleFloat(const StyleFloatProperty& property, CPropItem* item)
{
    float value = property.words != nullptr ? item->GetFloatInUnits(*property.words) : item->GetFloat();
    // Sizes divide in the layout: zero, negative or non-finite ones from a
    // file are refused here.
    if (property.mustBePositive && !(value > 0.0f && std::isfinite(value)))
        ThrowDefinitionError(DefinitionErrorKind::BadSize, L"\"%ls\" must be above 0", property.path.c_str());
    return value;
}

// Equal doesn't mean identical: font, position, margins and group box take no part, so two styles
// that differ only in font size compare equal. Floats are compared exactly, and a NaN in a
// compared member makes a style unequal even to itself.
bool DefinitionTextStyle::operator==(const DefinitionTextStyle& other) const
{
    return std::equal(std::begin(textColor), std::end(textColor), std::begin(other.textColor)) &&
           std::equal(std::begin(borderColor), std::end(borderColor), std::begin(other.borderColor)) &&
           borderWidth == other.borderWidth && borderBlur == other.borderBlur && borderKind == other.borderKind &&
           std::equal(std::begin(shadowColor), std::end(shadowColor), std::begin(other.shadowColor)) &&
           shadowDistance == other.shadowDistance && shadowAngle == other.shadowAngle &&
           shadowBlur == other.shadowBlur && groupNumber == other.groupNumber;
}

uint32_t PackFloatColor(const DefinitionColor& color)
{
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        // Clamped while still a float: converting NaN or a value beyond int
        // to an integer is undefined.
        float component = std::isnan(color[i]) ? 0.0f : std::clamp(color[i], 0.0f, 255.0f);
        // Opacity lands in the top byte and blue in the lowest: {255, 255, 128.9, 0} gives
        // 0xFFFF8000. The cast to unsigned comes before the shift because 255 << 24 doesn't fit a
        // signed int.
        packed |= static_cast<uint32_t>(component) << (24 - 8 * i);
    }
    return packed;
}

std::vector<DefinitionPoint> ParseFloatList(const std::wstring& text)
{
    const std::vector<std::wstring> tokens = SplitToTokens(text, L' ', 0, TokenSplitMode::DropEmpty);
    std::vector<DefinitionPoint> points;
    // Testing i + 1 rather than subtracting from the size keeps an empty list from wrapping
    // around. "0 0 100 50 7" gives (0, 0) and (100, 50).
    for (size_t i = 0; i + 1 < tokens.size(); i += 2)
        points.push_back({GetTokenAsFloat(tokens, i), GetTokenAsFloat(tokens, i + 1)});
    return points;
}

void ReadDefinitionTextStyle(const CDefinitionTextBlock& block, CPropItem* styleItem, DefinitionTextStyle& out)
{
    // The resets come first because the optional loop and ApplyStyleFrame write only what the item
    // supplies; without them a reused out would keep values of an earlier style.
    out.positionXUnset = out.positionYUnset = true;
    out.originXUnset = out.originYUnset = true;
    out.positionX = out.positionY = out.originX = out.originY = 0.0f;
    // The marker makes ApplyStyleFrame take each given edge as it is, and edges not given still
    // carry it afterwards.
    std::fill(std::begin(out.frame), std::end(out.frame), words::kFrameEdgeNotSet);

    for (const StyleStringProperty& property : StyleStringProperties())
        property.field(out) = styleItem->GetChildAtPath(property.path)->GetString();
    for (const StyleBoolProperty& property : StyleBoolProperties())
        property.field(out) = styleItem->GetChildAtPath(property.path)->GetBool();
    for (const StyleFloatProperty& property : StyleFloatProperties())
        property.field(out) = ReadStyleFloat(property, styleItem->GetChildAtPath(property.path));
    // A coordinate without a value keeps its 0 and its raised flag. x and y are handled
    // separately, so one can be set without the other.
    for (const StyleOptionalFloatProperty& property : StyleOptionalFloatProperties()) {
        CPropItem* value = styleItem->GetChildAtPath(property.path);
        if (value->HasValue()) {
            property.field(out) = value->GetFloat();
            property.unset(out) = false;
        }
    }
    CPropItem* placement = styleItem->GetChild(words::kPlacementKey);
    // With p at 1 the clip applies in full, through the same function that can also apply it
    // partially.
    ApplyStyleFrame(placement->GetChild(words::kClipKey), out, 1.0f, block);
    ReadMargins(block, placement, out);
    CPropItem* path = placement->GetChild(words::kPathKey);
    out.path = ParseFloatList(path->GetString());
    // No property in the tables supplies a group number, so a freshly read style starts outside
    // any group.
    out.groupNumber = 0;
}

} // namespace sl
