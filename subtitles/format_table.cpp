#include "subtitles/format_table.h"

#include "subtitles/line_formats/line_readers.h"
#include "subtitles/markup/markup_parser_reader.h"
#include "subtitles/scripts/script_reader.h"
#include "subtitles/xml/xml_subtitle_reader.h"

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
