// The format table: every text subtitle format reader of the system, in the
// order in which the document loader (document_loader.h) offers a file to
// them. The first reader that accepts the file decides its format id and
// time unit.
//
// The order matters because readers differ in how they reject a file of
// another format:
// - the line readers (numbered blocks to bracketed tenths) stop at the first
//   line that fits none of their shapes, but a scan accepts a line whose
//   beginning fits its first fields: the frame-number reader would take
//   "{0:00:01}{0:00:03}" as a cue at frame 0, so the braced-time reader
//   comes first, and "00:00:01.00,00:00:03.00" scans as three h:m:s fields,
//   so the bracketed-header reader comes before the h:m:s: reader;
// - the script, sync-tag, XML and markup readers pass over lines they do
//   not know and accept a file on markers or entries found anywhere in it,
//   so they come after every reader that rejects early.
#pragma once

#include "subtitles/line_formats/line_readers.h"
#include "subtitles/markup/markup_parser_reader.h"
#include "subtitles/scripts/script_reader.h"
#include "subtitles/subtitle_document.h"
#include "subtitles/xml/xml_subtitle_reader.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace sl {

class CSubtitleTextFile;

// A format reader: reads file from its current position into document and
// answers whether the file is in its format. A reader that returns false
// after adding cues met a broken file of its own format.
using SubtitleFormatReaderFn = bool (*)(CSubtitleTextFile& file, CSubtitleDocument& document,
                                        int charset);

// The ids stored into CSubtitleDocument::formatId. 0 stays "not read from a
// file" (a new document, or one the input pin fills).
enum SubtitleFormatId : int32_t {
    kFormatNumberedBlocks = 1,  // SubRip
    kFormatBracedTimes = 2,     // {h:mm:ss}{h:mm:ss}text
    kFormatBracketHeaders = 3,  // SubViewer 2
    kFormatFrameNumbers = 4,    // MicroDVD
    kFormatSyncTags = 5,        // SAMI
    kFormatColonTimes = 6,      // TMPlayer h:m:s:text
    kFormatBracketTenths = 7,   // MPL2
    kFormatSectionedScript = 8, // SubStation Alpha / Advanced SubStation Alpha
    kFormatKeyValueScript = 9,  // the key=value script
    kFormatXmlCaption = 10,     // Universal Subtitle Format (XML)
    kFormatTagMarkup = 11,      // RealText-like markup
};

inline constexpr size_t kMaxExtensionsPerFormat = 2;

// One row: everything the rest of the system knows about a text format, so
// that the loader, the probe tool's names and the file search's extensions
// all follow from this table.
struct SubtitleFormatDescriptor {
    int32_t formatId;  // SubtitleFormatId, stored into the document when the reader accepts
    const char* name;  // short ASCII name, as the probe tool prints it
    // The file extensions (with their '.', lower case) that files of the
    // format usually carry, nullptr after the last; several formats share
    // some (a .txt may hold any of four).
    const wchar_t* extensions[kMaxExtensionsPerFormat];
    TimeUnit timeUnit; // likewise stored when the reader accepts
    SubtitleFormatReaderFn reader;
};

// The rows in the order they are tried.
inline constexpr SubtitleFormatDescriptor g_subtitleFormatTable[] = {
    {kFormatNumberedBlocks, "subrip", {L".srt"}, kTimeUnitMilliseconds, ReadNumberedBlockFormat},
    {kFormatBracedTimes, "braced-time", {L".psb", L".txt"}, kTimeUnitMilliseconds, ReadBracedTimeFormat},
    {kFormatBracketHeaders, "subviewer2", {L".sub"}, kTimeUnitMilliseconds, ReadBracketHeaderFormat},
    {kFormatFrameNumbers, "microdvd", {L".sub", L".txt"}, kTimeUnitFrames, ReadFrameNumberFormat},
    {kFormatSyncTags, "sami", {L".smi"}, kTimeUnitMilliseconds, ReadSyncTagFormat},
    {kFormatColonTimes, "tmplayer", {L".txt"}, kTimeUnitMilliseconds, ReadColonTimeFormat},
    {kFormatBracketTenths, "mpl2", {L".txt"}, kTimeUnitMilliseconds, ReadBracketTimeFormat},
    {kFormatSectionedScript, "ssa", {L".ssa", L".ass"}, kTimeUnitMilliseconds, ReadSectionedScriptFormat},
    {kFormatKeyValueScript, "key-value-script", {L".xss"}, kTimeUnitMilliseconds, ReadKeyValueScriptFormat},
    {kFormatXmlCaption, "usf", {L".usf"}, kTimeUnitMilliseconds, ReadXmlCaptionFormat},
    {kFormatTagMarkup, "realtext", {L".rt"}, kTimeUnitMilliseconds, ReadTagMarkupFormat},
};

inline constexpr size_t kSubtitleFormatCount = std::size(g_subtitleFormatTable);

// The row of formatId, or null for 0 and for ids no row has.
const SubtitleFormatDescriptor* FindSubtitleFormat(int32_t formatId);

} // namespace sl
