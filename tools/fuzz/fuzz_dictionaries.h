// The tokens of each format and its hostile values, for the mutation
// engine's dictionary insertions (the engine adds CommonTokens to each).
#pragma once

#include <span>
#include <string_view>

namespace slfuzz {

using FuzzTokens = std::span<const std::string_view>;

extern const FuzzTokens g_numberedBlockTokens; // SubRip
extern const FuzzTokens g_bracedTimeTokens;
extern const FuzzTokens g_bracketHeaderTokens; // SubViewer 2
extern const FuzzTokens g_frameNumberTokens;   // MicroDVD
extern const FuzzTokens g_syncTagTokens;       // SAMI
extern const FuzzTokens g_colonTimeTokens;     // TMPlayer
extern const FuzzTokens g_bracketTenthTokens;  // MPL2
extern const FuzzTokens g_sectionedScriptTokens;
extern const FuzzTokens g_embeddedFontTokens;
extern const FuzzTokens g_keyValueScriptTokens;
extern const FuzzTokens g_xmlCaptionTokens;
extern const FuzzTokens g_tagMarkupTokens;
// The definition language: its grammar and keys, and its inline markup.
extern const FuzzTokens g_definitionTokens;
extern const FuzzTokens g_definitionMarkupTokens;
// Override tags, drawings and effects: what the styled-text renderer reads.
extern const FuzzTokens g_overrideTagTokens;
// Timecode file headers, keywords and hostile numbers (timecode_target.cpp).
extern const FuzzTokens g_timecodeTokens;

} // namespace slfuzz
