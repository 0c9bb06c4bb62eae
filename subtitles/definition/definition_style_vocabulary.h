// The words of the definition-language styles, entries and markup: property
// keys, the named values of alignment, weight and timing, and the words of
// line breaking, borders, direction and wrapping. They are those of the
// public Structured Subtitle Format (.ssf); word values are written as
// quoted strings ("bold"), since a bare word names an item.
#pragma once

#include "subtitles/definition/prop_vocabulary.h"

namespace sl {

// Left 0, centre 0.5, right 1; top 0, middle 0.5, bottom 1.
extern const NamedValueMap g_horizontalAlignWords;
extern const NamedValueMap g_verticalAlignWords;
// The weights of the system font interface: thin 100, normal 400, bold 700.
extern const NamedValueMap g_fontWeightWords;
// Markup accelerations: "start" jumps at the start (0), "stop" at the end
// (kJumpAtEndAcceleration), "linear" is 1.
extern const NamedValueMap g_timingWords;

namespace definition_words {

inline constexpr float kCentreValue = 0.5f;
// An acceleration at or above this keeps the old value until the end.
inline constexpr float kJumpAtEndAcceleration = 1.0e30f;
// Edge words of the margins stop this far (in reference units) short of the
// opposite edge, so the layout rectangle never collapses to nothing.
inline constexpr float kEdgeWordInset = 1.0f;
// A frame edge with this value is not set: the target's own edge is used.
inline constexpr float kFrameEdgeNotSet = -1.0e30f;
// Progress at or past the end is held just below 1, so that a repeat does
// not wrap back to the start at the very end...
inline constexpr float kProgressUpperClamp = 0.999999f;
// ...and a fraction that ends there is the end state itself.
inline constexpr float kProgressFullFraction = kProgressUpperClamp;

// Entry.
inline constexpr wchar_t kEntryType[] = L"subtitle";
inline constexpr wchar_t kTextKey[] = L"@";
inline constexpr wchar_t kStyleKey[] = L"style";
inline constexpr wchar_t kFrameKey[] = L"frame";
inline constexpr wchar_t kFrameReferenceKey[] = L"reference";
inline constexpr wchar_t kResolutionKey[] = L"resolution";
inline constexpr wchar_t kWidthKey[] = L"cx";
inline constexpr wchar_t kHeightKey[] = L"cy";
inline constexpr wchar_t kDirectionKey[] = L"direction";
inline constexpr wchar_t kPrimaryDirectionKey[] = L"primary";
inline constexpr wchar_t kSecondaryDirectionKey[] = L"secondary";
inline constexpr wchar_t kWrapKey[] = L"wrap";
inline constexpr wchar_t kLayerKey[] = L"layer";

// The frame-reference word that makes the whole target the reference
// rectangle (anything else: the video rectangle).
inline constexpr wchar_t kWindowReferenceWord[] = L"window";
// Primary directions: down and up lay characters out in columns; left and
// up reverse the characters of a line. Secondary: up and left stack the
// lines in reverse order.
inline constexpr const wchar_t* kVerticalDirectionWords[] = {L"down", L"up"};
inline constexpr const wchar_t* kReversedDirectionWords[] = {L"left", L"up"};
inline constexpr const wchar_t* kReversedLineOrderWords[] = {L"up", L"left"};
// Kerning pairs apply only to text that runs left to right.
inline constexpr wchar_t kKerningDirectionWord[] = L"right";
// "normal" and "even" wrap lines; "even" also balances their widths;
// "manual" breaks only at line-break escapes.
inline constexpr wchar_t kWrapNormalWord[] = L"normal";
inline constexpr wchar_t kWrapEvenWord[] = L"even";

// Style.
inline constexpr wchar_t kBreakRuleKey[] = L"linebreak";
inline constexpr wchar_t kBreakAnyCharacterWord[] = L"char";
inline constexpr wchar_t kBreakAtSpacesWord[] = L"word";
inline constexpr wchar_t kPlacementKey[] = L"placement";
inline constexpr wchar_t kClipKey[] = L"clip";
inline constexpr wchar_t kFullFrameWord[] = L"frame";
inline constexpr wchar_t kMarginKey[] = L"margin";
inline constexpr wchar_t kPathKey[] = L"path";
inline constexpr wchar_t kPositionKey[] = L"pos";
inline constexpr wchar_t kOriginKey[] = L"org";
inline constexpr wchar_t kFontKey[] = L"font";
inline constexpr wchar_t kFaceKey[] = L"face";
inline constexpr wchar_t kBorderKey[] = L"background";
inline constexpr wchar_t kBorderKindKey[] = L"type";
inline constexpr wchar_t kGroupBoxKey[] = L"fill";
// Border kinds: the glyph widened by a circle, the outline moved outwards,
// a box around each character.
inline constexpr wchar_t kBorderWidenedWord[] = L"outline";
inline constexpr wchar_t kBorderOffsetWord[] = L"enlarge";
inline constexpr wchar_t kBorderBoxWord[] = L"box";
// Edge words of the margins.
inline constexpr wchar_t kTopWord[] = L"top";
inline constexpr wchar_t kRightWord[] = L"right";
inline constexpr wchar_t kBottomWord[] = L"bottom";
inline constexpr wchar_t kLeftWord[] = L"left";

// Markup: a bracket item is a style; its time group may also give a repeat
// count, a mode and an acceleration.
inline constexpr wchar_t kMarkupItemType[] = L"style";
inline constexpr wchar_t kRepeatKey[] = L"loop";
inline constexpr wchar_t kModeKey[] = L"mode";
inline constexpr wchar_t kAccelerationKey[] = L"transition";
inline constexpr wchar_t kModeNormalWord[] = L"normal";
inline constexpr wchar_t kModeReverseWord[] = L"reverse";
inline constexpr wchar_t kModeAlternateWord[] = L"alternate";
inline constexpr wchar_t kModeAlternateReverseWord[] = L"alternate-reverse";
// Markup times may name the entry's own start and end.
inline constexpr wchar_t kMarkupStartWord[] = L"start";
inline constexpr wchar_t kMarkupEndWord[] = L"stop";

} // namespace definition_words

} // namespace sl
