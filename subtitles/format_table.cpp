#include "subtitles/format_table.h"

#include "subtitles/formats/line_readers.h"
#include "subtitles/markup_parser_reader.h"
#include "subtitles/script_reader.h"
#include "subtitles/xml_subtitle_reader.h"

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
