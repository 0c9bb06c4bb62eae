// The fuzz driver's target table. A target is a parser (or the renderer)
// run on one input at a time: a row names it, says which fixture files are
// its seeds, gives its dictionaries and the function that runs one input.
// A new parser joins with one row in fuzz_targets.cpp.
//
// A run function returns normally whatever the input holds; a target's own
// check that fails (a frame's guard bytes) calls ReportFind. What it throws
// is a find too, except the documented out-of-memory error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fuzz/fuzz_dictionaries.h"
#include "tools/fuzz/mutation_engine.h"

namespace sl {
class CSubtitleDocument;
} // namespace sl

namespace slfuzz {

// A fixture file offered as a seed, with the format it loads as (0 when it
// loads as none).
struct SeedFile {
    std::wstring path;
    FuzzInput bytes;
    int32_t formatId;
};

struct FuzzTarget {
    const char* name;
    const char* what;
    bool (*isSeed)(const SeedFile& file);
    FuzzTokens tokens;
    FuzzTokens moreTokens;
    // Once per run, before the first input: seeds are the target's seeds.
    // May be null.
    void (*prepare)(const std::vector<FuzzInput>& seeds);
    void (*run)(const FuzzInput& input);
};

const std::span<const FuzzTarget>& FuzzTargets();
// Null when no target has that name.
const FuzzTarget* FindFuzzTarget(std::string_view name);

// A styled-text stream's worker threads start with its first busy frame,
// and a thread start costs more under Wine than most inputs' whole draw:
// the drawn targets let one stream in this many prepare its lines on them,
// the others on the drawing thread (the same pixels, and the guarded blocks
// in a fixed order).
constexpr uint64_t kPooledStreamEvery = 16;

// The bodies of the current targets (load_targets.cpp, render_target.cpp,
// definition_targets.cpp).
void PrepareLoadTarget(const std::vector<FuzzInput>& seeds);
// Loads input into document the way the load targets do: the first input
// and every 64th through LoadFromMemory (its temporary file costs more
// than the parse under Wine), the others through the same format-table
// parse over a text file on the input's bytes.
bool LoadFuzzInput(sl::CSubtitleDocument& document, const FuzzInput& input);
void RunLoadFromMemory(const FuzzInput& input);
void RunEmbeddedFontScript(const FuzzInput& input);
void RunTagMarkupParser(const FuzzInput& input);
void RunStyledTextRender(const FuzzInput& input);
void RunTimecodeParser(const FuzzInput& input); // timecode_target.cpp
bool IsDefinitionFile(const SeedFile& file);
void RunDefinitionParser(const FuzzInput& input);
void RunDefinitionTrack(const FuzzInput& input);
void RunDefinitionRender(const FuzzInput& input);

// The bitmap subtitle targets (bitmap_targets.cpp) and their seed choices.
bool IsDvbSeed(const SeedFile& file);
bool IsHdmvSeed(const SeedFile& file);
bool IsSubPictureSeed(const SeedFile& file);
bool IsDvdIndexSeed(const SeedFile& file);
bool IsDvdPackSeed(const SeedFile& file);
void RunDvbSegments(const FuzzInput& input);
void RunHdmvSegments(const FuzzInput& input);
void RunDvdSubPicture(const FuzzInput& input);
void RunDvdIndexFile(const FuzzInput& input);
void RunDvdPackFile(const FuzzInput& input);

// Scratch and fixture files of the targets that go through paths
// (scratch_files.cpp): a whole file written (a failure is a setup find),
// and a fixture below tests/fixtures read whole (empty when missing).
void WriteScratchFile(const std::wstring& path, const FuzzInput& bytes);
FuzzInput ReadFixture(const wchar_t* name);

// The host filters' watched-file loaders (watched_file_target.cpp).
bool IsWatchedFileSeed(const SeedFile& file);
void RunWatchedFileLoaders(const FuzzInput& input);

// The subtitle input pin's sample and format-block parsers (pin_targets.cpp).
extern const FuzzTokens g_pinPacketTokens;
bool IsSubtitlePinSeed(const SeedFile& file);
void RunSubtitlePinPackets(const FuzzInput& input);

// The readers of video format blocks (video_format_target.cpp).
extern const FuzzTokens g_videoFormatTokens;
bool IsVideoFormatSeed(const SeedFile& file);
void RunVideoFormatReaders(const FuzzInput& input);

// The display colour profile reader (display_profile_target.cpp).
extern const FuzzTokens g_displayProfileTokens;
bool IsDisplayProfileSeed(const SeedFile& file);
void RunDisplayProfileReader(const FuzzInput& input);

} // namespace slfuzz
