#include "subtitles/format_table.h"

#include "subtitles/formats/line_readers.h"
#include "subtitles/markup_parser_reader.h"
#include "subtitles/script_reader.h"

#if __has_include("subtitles/xml_subtitle_reader.h")
#include "subtitles/xml_subtitle_reader.h"
#define SL_XML_READER_PRESENT 1
#else
namespace sl {
namespace {
// Stands in for the XML reader until it is part of the tree.
bool ReadXmlCaptionFormat(CSubtitleTextFile&, CSubtitleDocument&, int) { return false; }
} // namespace
} // namespace sl
#endif

namespace sl {

const SubtitleFormatEntry g_subtitleFormatTable[kSubtitleFormatCount] = {
    {ReadNumberedBlockFormat, kTimeUnitMilliseconds, kFormatNumberedBlocks},
    {ReadBracedTimeFormat, kTimeUnitMilliseconds, kFormatBracedTimes},
    {ReadBracketHeaderFormat, kTimeUnitMilliseconds, kFormatBracketHeaders},
    {ReadFrameNumberFormat, kTimeUnitFrames, kFormatFrameNumbers},
    {ReadSyncTagFormat, kTimeUnitMilliseconds, kFormatSyncTags},
    {ReadColonTimeFormat, kTimeUnitMilliseconds, kFormatColonTimes},
    {ReadBracketTimeFormat, kTimeUnitMilliseconds, kFormatBracketTenths},
    {ReadSectionedScriptFormat, kTimeUnitMilliseconds, kFormatSectionedScript},
    {ReadKeyValueScriptFormat, kTimeUnitMilliseconds, kFormatKeyValueScript},
    {ReadXmlCaptionFormat, kTimeUnitMilliseconds, kFormatXmlCaption},
    {ReadTagMarkupFormat, kTimeUnitMilliseconds, kFormatTagMarkup},
};

} // namespace sl
