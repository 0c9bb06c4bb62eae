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

#include "subtitles/subtitle_document.h"

#include <cstddef>
#include <cstdint>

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

struct SubtitleFormatEntry {
    SubtitleFormatReaderFn reader;
    TimeUnit timeUnit; // stored into the document when the reader accepts
    int32_t formatId;  // SubtitleFormatId, likewise
};

inline constexpr size_t kSubtitleFormatCount = 11;

// The rows in the order they are tried.
extern const SubtitleFormatEntry g_subtitleFormatTable[kSubtitleFormatCount];

} // namespace sl
