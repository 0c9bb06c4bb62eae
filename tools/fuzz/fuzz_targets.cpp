/*
 * Holds the table that ties each target name to its seed filter, dictionaries and run function,
 * and looks rows up by name. The driver finds a row with FindFuzzTarget, offers every collected
 * file to its isSeed, joins its two dictionaries for the mutation engine, calls prepare if there
 * is one and then run for each input. The filters defined here judge a file by the format it
 * loaded as, its bytes or its path. The table is constant, so rows can be handed out by pointer.
 */
#include "tools/fuzz/fuzz_targets.h"

#include "subtitles/format_table.h"

namespace slfuzz {

namespace {

// The format is a template argument because isSeed is a plain function pointer and can't carry a
// value; each format used in the table gets its own function.
template <int32_t FormatId>
bool LoadsAs(const SeedFile& file)
{
    return file.formatId == FormatId;
}

// Narrower than the filter of the "script" row, so a script with embedded fonts seeds both
// targets. The search is for these exact bytes: a UTF-16 file, with two bytes to each letter,
// doesn't match.
bool HasFontSection(const SeedFile& file)
{
    return file.formatId == sl::kFormatSectionedScript && file.bytes.find("[Fonts]") != FuzzInput::npos;
}

bool LoadsAsAnything(const SeedFile& file) { return file.formatId != 0; }

// Goes by folder, since formatId only tells what the subtitle loader made of the file. The
// backslashes match the paths that CollectInto builds; a file must lie in or below a folder named
// exactly "timecodes".
bool IsTimecodeFile(const SeedFile& file) { return file.path.find(L"\\timecodes\\") != std::wstring::npos; }

// Fills the dictionary slots of rows that have no tokens to offer.
constexpr FuzzTokens kNone;

// The fields follow the order of FuzzTarget: name, description, seed filter, two dictionaries,
// prepare, run. A name is both the command-line word and the finds subfolder, so it must be unique
// and valid as a folder name; of two equal names only the first row would be found. Rows may share
// a filter, as "markup" and "markup_parser" do to send the same seeds through different code. A
// null prepare is skipped by the driver, but isSeed and run are called without a check and must be
// set.
const FuzzTarget kTargets[] = {
    {"subrip", "SubRip through LoadFromMemory", LoadsAs<sl::kFormatNumberedBlocks>, g_numberedBlockTokens,
     g_overrideTagTokens, PrepareLoadTarget, RunLoadFromMemory},
    {"braced", "braced clock times through LoadFromMemory", LoadsAs<sl::kFormatBracedTimes>, g_bracedTimeTokens,
     kNone, PrepareLoadTarget, RunLoadFromMemory},
    {"subviewer", "SubViewer 2 through LoadFromMemory", LoadsAs<sl::kFormatBracketHeaders>, g_bracketHeaderTokens,
     kNone, PrepareLoadTarget, RunLoadFromMemory},
    {"microdvd", "MicroDVD through LoadFromMemory", LoadsAs<sl::kFormatFrameNumbers>, g_frameNumberTokens, kNone,
     PrepareLoadTarget, RunLoadFromMemory},
    {"sami", "SAMI through LoadFromMemory", LoadsAs<sl::kFormatSyncTags>, g_syncTagTokens, kNone, PrepareLoadTarget,
     RunLoadFromMemory},
    {"tmplayer", "TMPlayer through LoadFromMemory", LoadsAs<sl::kFormatColonTimes>, g_colonTimeTokens, kNone,
     PrepareLoadTarget, RunLoadFromMemory},
    {"mpl2", "MPL2 through LoadFromMemory", LoadsAs<sl::kFormatBracketTenths>, g_bracketTenthTokens, kNone,
     PrepareLoadTarget, RunLoadFromMemory},
    {"script", "sectioned scripts through LoadFromMemory", LoadsAs<sl::kFormatSectionedScript>,
     g_sectionedScriptTokens, g_overrideTagTokens, PrepareLoadTarget, RunLoadFromMemory},
    {"fonts", "sectioned scripts with embedded fonts", HasFontSection, g_embeddedFontTokens,
     g_sectionedScriptTokens, PrepareLoadTarget, RunEmbeddedFontScript},
    {"keyvalue", "the key=value script through LoadFromMemory", LoadsAs<sl::kFormatKeyValueScript>,
     g_keyValueScriptTokens, kNone, PrepareLoadTarget, RunLoadFromMemory},
    {"xml", "the XML caption reader through LoadFromMemory", LoadsAs<sl::kFormatXmlCaption>, g_xmlCaptionTokens,
     kNone, PrepareLoadTarget, RunLoadFromMemory},
    {"markup", "the tag markup reader through LoadFromMemory", LoadsAs<sl::kFormatTagMarkup>, g_tagMarkupTokens,
     kNone, PrepareLoadTarget, RunLoadFromMemory},
    {"markup_parser", "the tag markup parser on decoded text", LoadsAs<sl::kFormatTagMarkup>, g_tagMarkupTokens,
     kNone, nullptr, RunTagMarkupParser},
    {"render", "the styled-text provider drawing every loaded cue", LoadsAsAnything, g_overrideTagTokens,
     g_sectionedScriptTokens, nullptr, RunStyledTextRender},
    {"timecode", "the timecode-file reader and its frame times", IsTimecodeFile, g_timecodeTokens, kNone, nullptr,
     RunTimecodeParser},
    {"watched", "the host filters' watched-file loaders, drawn into frames of two sizes", IsWatchedFileSeed,
     g_sectionedScriptTokens, g_overrideTagTokens, nullptr, RunWatchedFileLoaders},
    {"definition", "definition-language bytes through parsing and a dump that reads back", IsDefinitionFile,
     g_definitionTokens, kNone, nullptr, RunDefinitionParser},
    {"definition_track", "definition-language tracks with their blocks and stream samples", IsDefinitionFile,
     g_definitionTokens, g_definitionMarkupTokens, nullptr, RunDefinitionTrack},
    {"definition_render", "the definition-language stream provider drawing its first segments",
     IsDefinitionFile, g_definitionTokens, g_definitionMarkupTokens, nullptr, RunDefinitionRender},
    {"dvb", "DVB subtitle segments in PES packets, drawn", IsDvbSeed, kNone, kNone, nullptr, RunDvbSegments},
    {"hdmv", "HDMV presentation-graphics segments (.sup), drawn", IsHdmvSeed, kNone, kNone, nullptr,
     RunHdmvSegments},
    {"dvd_spu", "DVD sub-picture units: control blocks, run lengths, scaling", IsSubPictureSeed, kNone, kNone,
     nullptr, RunDvdSubPicture},
    {"dvd_idx", "DVD subtitle index files with a fixed pack file, drawn", IsDvdIndexSeed, kNone, kNone, nullptr,
     RunDvdIndexFile},
    {"dvd_sub", "DVD subtitle pack files with a fixed index, drawn", IsDvdPackSeed, kNone, kNone, nullptr,
     RunDvdPackFile},
    {"pin_packets", "the subtitle input pin's text samples, format blocks and DVD units", IsSubtitlePinSeed,
     g_pinPacketTokens, g_sectionedScriptTokens, nullptr, RunSubtitlePinPackets},
    {"video_format", "the readers of upstream video format blocks", IsVideoFormatSeed, g_videoFormatTokens, kNone,
     nullptr, RunVideoFormatReaders},
    {"display_profile", "the display colour profile reader", IsDisplayProfileSeed, g_displayProfileTokens, kNone,
     nullptr, RunDisplayProfileReader},
};

} // namespace

// The span is built on the first call and only views kTargets, so the reference and the rows
// behind it stay valid until the program ends.
const std::span<const FuzzTarget>& FuzzTargets()
{
    static const std::span<const FuzzTarget> targets = kTargets;
    return targets;
}

// Compares whole names with case, in table order: "sami" is found, "SAMI" is not. The pointer
// leads into the table and must not be freed; Main turns null into exit code 2.
const FuzzTarget* FindFuzzTarget(std::string_view name)
{
    for (const FuzzTarget& target : FuzzTargets())
        if (name == target.name)
            return &target;
    return nullptr;
}

} // namespace slfuzz
