// Inline markup of definition-language text: "[s1]" applies the style s1 to
// the rest of the level, "[s1]{span}" to the span only, "[{font.size: 30;}]"
// an inline style, "{...}" groups, "\n" breaks the line and "\h" is a hard
// space. A bracket item with a time range animates from the current style
// towards its own over that range.
#pragma once

#include <utility>
#include <vector>

#include "subtitles/definition/char_reader.h"
#include "subtitles/definition/definition_text_block.h"
#include "subtitles/definition/markup_budget.h"
#include "subtitles/definition/prop_node.h"

namespace sl {

class CPropNodeStore;

// How deep groups, spans and style texts may nest in markup.
inline constexpr int kMaxMarkupDepth = 32;

// Appends the runs of the markup read from reader to the block. rel: the
// time since the entry's start; scope: the block in which names are looked
// up. Items made for brackets are recorded in the store's created-names
// list for the caller to delete. Once the runs, their characters or the
// bracket items reach a bound of budget, the rest of the text is not read
// (the last run is cut to fit). Throws CDefinitionError.
void ParseStyledMarkup(CPropNodeStore& store, CDefinitionTextBlock& block, CCharReader& reader, float rel,
                       CPropNode* scope, const DefinitionTextStyle& style, const TimelineMap& timelines,
                       int depth = 0, const MarkupBudget& budget = MarkupBudget());

// How far (0..1) a bracket item's change has come at rel; 1 without a time
// range. Never throws: an error leaves the progress reached so far.
float ComputeMarkupProgress(CPropItem* item, const CDefinitionTextBlock& block, float rel, TimelineMap& timelines,
                            int defaultTimeline);

struct StyleFloatProperty;
struct StyleOptionalFloatProperty;
struct StyleStringProperty;
struct StyleBoolProperty;

// What a bracket item gives at the style's property paths, looked up at its
// first use, so that an item applied again (a repeated bracket) does not walk
// every path once more. The words (strings and flags) are looked up only
// from the centre of a change on, where they apply.
struct MarkupValues {
    template <class Property>
    using Found = std::vector<std::pair<const Property*, CPropItem*>>;

    bool found = false;
    Found<StyleFloatProperty> floats;
    Found<StyleOptionalFloatProperty> optionalFloats;
    CPropItem* clip = nullptr;
    CPropItem* path = nullptr;
    bool opensGroup = false;
    bool wordsFound = false;
    Found<StyleStringProperty> strings;
    Found<StyleBoolProperty> bools;
};

// Moves style towards what item gives, by progress p. Throws the
// nested-group error and the errors of malformed values.
void ApplyMarkupStyle(CPropItem* item, DefinitionTextStyle& style, float p, CDefinitionTextBlock& block);
// The same with the lookups kept in values, which must belong to item.
void ApplyMarkupValues(CPropItem* item, MarkupValues& values, DefinitionTextStyle& style, float p,
                       CDefinitionTextBlock& block);

} // namespace sl
