// The animation of markup: how far a bracket item's change has come, and
// moving a style towards what the item gives by that much.
#include <algorithm>
#include <cmath>

#include "subtitles/definition/definition_error.h"
#include "subtitles/definition/definition_markup.h"
#include "subtitles/definition/definition_style_properties.h"
#include "subtitles/definition/definition_style_vocabulary.h"

namespace sl {

namespace words = definition_words;

namespace {

// A pure weighted mean with no clamp, so callers keep p within 0..1.
float Lerp(float from, float to, float p) { return from + (to - from) * p; }

// Repeat, mode and acceleration of the item's time group applied to the
// clamped linear progress p; raw is the unclamped one.
float ShapeProgress(CPropItem* time, float p, float raw)
{
    // A repeat splits the range into cycles: at p 0.5 a loop of 3 gives 1.5, half way through the
    // second cycle.
    CPropItem* repeat = time->GetChild(words::kRepeatKey);
    if (repeat->HasValue())
        p *= repeat->GetFloat();
    CPropItem* modeItem = time->GetChild(words::kModeKey);
    std::wstring mode = modeItem->HasValue() ? modeItem->GetString() : std::wstring(words::kModeNormalWord);
    bool alternate = mode == words::kModeAlternateWord;
    bool alternateReverse = mode == words::kModeAlternateReverseWord;
    // One alternate cycle goes there and back, so it covers two units: p 0.75 becomes 1.5, an odd
    // pass, and is turned into 1 - 0.5 = 0.5.
    if (alternate || alternateReverse)
        p *= 2.0f;
    if (!std::isfinite(p))
        return 1.0f;
    float whole = std::floor(p);
    p -= whole;
    bool odd = std::fmod(whole, 2.0f) != 0.0f;
    if (mode == words::kModeReverseWord || (alternate && odd) || (alternateReverse && !odd))
        p = 1.0f - p;
    // In normal mode without a repeat, the held end value comes through the floor unchanged, so
    // this exact comparison finds it.
    if (p == words::kProgressFullFraction)
        p = 1.0f;
    CPropItem* accelerationItem = time->GetChild(words::kAccelerationKey);
    float a = accelerationItem->HasValue() ? accelerationItem->GetFloatInUnits(g_timingWords) : 1.0f;
    if (a < 0.0f || std::isnan(a))
        a = 1.0f;
    // Acceleration bends progress only inside the range. Outside it, an acceleration of 0 would
    // show the end state before the start, and a jump at the end would still hold the old value
    // after it. Inside, an acceleration of 2 turns 0.5 into 0.25.
    if (raw >= 0.0f && raw < 1.0f) {
        if (a == 0.0f)
            p = 1.0f;
        else if (a >= words::kJumpAtEndAcceleration)
            p = 0.0f;
        else if (a != 1.0f)
            p = std::pow(p, a);
    }
    return p;
}

// The properties of the table at which item has a value, in table order.
template <class Property>
void FindValues(CPropItem* item, const std::vector<Property>& table, MarkupValues::Found<Property>& found)
{
    for (const Property& property : table) {
        if (CPropItem* value = item->FindValueAtPath(property.path))
            found.emplace_back(&property, value);
    }
}

// Points are blended in pairs, so a path with another number of points leaves the old one in place
// until p reaches 1, then replaces it whole.
void ApplyPath(CPropItem* pathItem, DefinitionTextStyle& style, float p)
{
    std::vector<DefinitionPoint> target = ParseFloatList(pathItem->GetString());
    if (p >= 1.0f) {
        style.path = std::move(target);
    } else if (target.size() == style.path.size()) {
        for (size_t i = 0; i < target.size(); ++i) {
            style.path[i].x = Lerp(style.path[i].x, target[i].x, p);
            style.path[i].y = Lerp(style.path[i].y, target[i].y, p);
        }
    }
}

} // namespace

float ComputeMarkupProgress(CPropItem* item, const CDefinitionTextBlock& block, float rel, TimelineMap& timelines,
                            int defaultTimeline)
{
    float p = 1.0f;
    try {
        // Most items have no time range: their progress needs no entry times.
        CPropItem* time = item->GetChild(words::kTimeKey);
        if (!time->GetChild(words::kStartKey)->HasValue() || !time->GetChild(words::kStopKey)->HasValue())
            return p;
        // Times count from the entry's start, as rel does: for an entry from 10 to 14 the start
        // word is 0 and the stop word 4.
        const NamedValueMap entryTimes = {{words::kMarkupStartWord, 0.0f},
                                          {words::kMarkupEndWord, block.End() - block.Start()}};
        PropNumber start, end;
        if (!item->GetTimeRange(timelines, &entryTimes, defaultTimeline, start, end))
            return p;
        // Written so that NaN ranges count as no range.
        if (!(end.value > start.value) || !std::isfinite(end.value - start.value))
            return p;
        // With a range from 1 to 3, rel 2 gives 0.5. raw stays unclamped because ShapeProgress
        // must know whether rel lies inside the range.
        float raw = (rel - start.value) / (end.value - start.value);
        if (std::isnan(raw))
            return p;
        p = std::max(raw, 0.0f);
        if (p >= 1.0f)
            p = words::kProgressUpperClamp;
        // ShapeProgress works on its own copy of p, so if it throws, p is still the clamped linear
        // progress; an error in reading the range leaves it at 1.
        p = ShapeProgress(item->GetChild(words::kTimeKey), p, raw);
    } catch (const CDefinitionError&) {
        // A malformed timing value leaves the progress reached so far.
    }
    return std::isnan(p) ? 1.0f : std::clamp(p, 0.0f, 1.0f);
}

void ApplyMarkupStyle(CPropItem* item, DefinitionTextStyle& style, float p, CDefinitionTextBlock& block)
{
    MarkupValues values;
    ApplyMarkupValues(item, values, style, p, block);
}

void ApplyMarkupValues(CPropItem* item, MarkupValues& values, DefinitionTextStyle& style, float p,
                       CDefinitionTextBlock& block)
{
    // The negated test also stops a NaN. At 0 nothing is looked up or read, so no group is opened
    // before the change begins.
    if (!(p > 0.0f))
        return;
    p = std::min(p, 1.0f);
    if (!values.found) {
        FindValues(item, StyleFloatProperties(), values.floats);
        FindValues(item, StyleOptionalFloatProperties(), values.optionalFloats);
        values.clip = item->GetChildAtPath(L"placement.clip");
        values.path = item->FindValueAtPath(L"placement.path");
        values.opensGroup = item->GetChild(words::kGroupBoxKey)->Priority() >= 1;
        values.found = true;
    }
    // The words have a flag of their own because values may first be used below the centre and
    // later above it.
    if (p >= words::kCentreValue && !values.wordsFound) {
        FindValues(item, StyleStringProperties(), values.strings);
        FindValues(item, StyleBoolProperties(), values.bools);
        values.wordsFound = true;
    }
    for (const auto& [property, value] : values.floats) {
        float& field = property->field(style);
        field = Lerp(field, ReadStyleFloat(*property, value), p);
    }
    for (const auto& [property, value] : values.optionalFloats) {
        float& field = property->field(style);
        // An unset component has no value to move from, so it takes the target whole at any p
        // above 0. The flag is cleared only afterwards; later items then move from that value.
        field = property->unset(style) ? value->GetFloat() : Lerp(field, value->GetFloat(), p);
        property->unset(style) = false;
    }
    if (p >= words::kCentreValue) {
        for (const auto& [property, value] : values.strings)
            property->field(style) = value->GetString();
        for (const auto& [property, value] : values.bools)
            property->field(style) = value->GetBool();
    }
    ApplyStyleFrame(values.clip, style, p, block);
    if (values.path != nullptr)
        ApplyPath(values.path, style, p);
    // The number goes into the style, so runs made from copies of it share the group. A style that
    // already has a number is refused.
    if (values.opensGroup) {
        if (style.groupNumber != 0)
            ThrowDefinitionError(DefinitionErrorKind::NestedGroup, L"A fill group inside another one");
        style.groupNumber = block.NextGroupNumber();
    }
}

} // namespace sl
