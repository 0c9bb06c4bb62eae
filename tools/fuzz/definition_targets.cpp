// Fuzz targets of the definition language: bytes in any encoding through the
// reader, the parser and the writer (whose text must read back to itself),
// and through a whole track with its blocks.
#include "tools/fuzz/fuzz_targets.h"

#include <algorithm>
#include <cwctype>

#include "platform/wide_string.h"
#include "subtitles/definition/char_writer.h"
#include "subtitles/definition/definition_text_track.h"
#include "tools/fuzz/fuzz_findings.h"

namespace slfuzz {

namespace {

// Times at which a track's blocks are built: a few segments are enough to
// reach every entry kind, and bound the work per input.
constexpr size_t kMaxQueriedSegments = 8;

sl::CBufferCharReader BytesReader(const FuzzInput& input)
{
    return sl::CBufferCharReader(reinterpret_cast<const uint8_t*>(input.data()), static_cast<int32_t>(input.size()));
}

// Every byte as one UTF-16 unit, for the string reader (no mark sniffed).
std::wstring Widened(const FuzzInput& input)
{
    std::wstring text(input.size(), L'\0');
    for (size_t i = 0; i < input.size(); ++i)
        text[i] = static_cast<unsigned char>(input[i]);
    return text;
}

std::wstring DumpUnits(const sl::CPropNodeStore& store)
{
    sl::CMemoryCharWriter writer(sl::CharStreamState::Utf16Units, false);
    store.DumpTree(writer);
    return writer.Units();
}

void ParseAndDump(sl::CCharReader& reader)
{
    sl::CPropTreeParser parser;
    try {
        parser.ParseStream(reader);
    } catch (const sl::CDefinitionError&) {
        return;
    }
    const std::wstring dumped = DumpUnits(parser);
    sl::CPropTreeParser again;
    sl::CStringCharReader dumpReader(dumped);
    try {
        again.ParseStream(dumpReader);
    } catch (const sl::CDefinitionError& e) {
        ReportFind("round trip", "the dump does not parse: " + sl::WideToUtf8(e.Text()));
        return;
    }
    if (DumpUnits(again) != dumped)
        ReportFind("round trip", "the dump of the dump differs");
}

void QueryBlocks(sl::CDefinitionTextTrack& track)
{
    const std::vector<sl::DefinitionTrackSegment>& segments = track.Segments();
    const size_t count = std::min(segments.size(), kMaxQueriedSegments);
    for (size_t i = 0; i < count; ++i) {
        std::vector<std::unique_ptr<sl::CDefinitionTextBlock>> blocks;
        const float middle = segments[i].start + (segments[i].end - segments[i].start) / 2;
        track.GetActiveBlocks(blocks, middle);
    }
}

} // namespace

bool IsDefinitionFile(const SeedFile& file)
{
    std::wstring lower = file.path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, L".ssf") == 0;
}

void RunDefinitionParser(const FuzzInput& input)
{
    sl::CBufferCharReader bytes = BytesReader(input);
    ParseAndDump(bytes);
    sl::CStringCharReader units(Widened(input));
    ParseAndDump(units);
}

void RunDefinitionTrack(const FuzzInput& input)
{
    sl::CDefinitionTextTrack track;
    try {
        sl::CBufferCharReader reader = BytesReader(input);
        track.Load(reader);
    } catch (const sl::CDefinitionError&) {
        return;
    }
    QueryBlocks(track);
    // The same text once more as a stream sample, with its times rewritten.
    try {
        sl::CStringCharReader sample(Widened(input));
        track.AddFromStream(sample, 0.5f, 1.5f, true);
    } catch (const sl::CDefinitionError&) {
    }
    QueryBlocks(track);
}

} // namespace slfuzz
