/*
 * Finds the row of a format id by walking the format table from the top.
 */
#include "subtitles/format_table.h"

namespace sl {

const SubtitleFormatDescriptor* FindSubtitleFormat(int32_t formatId)
{
    for (const SubtitleFormatDescriptor& row : g_subtitleFormatTable) {
        if (row.formatId == formatId)
            return &row;
    }
    return nullptr;
}

} // namespace sl
