// Event lines of the sectioned script. Standard field orders:
//   v4.00:   Marked, Start, End, Style, Name, MarginL, MarginR, MarginV,
//            Effect, Text
//   v4.00+:  Layer, Start, End, Style, Name, MarginL, MarginR, MarginV,
//            Effect, Text
//   v4.00++: as v4.00+ with MarginT, MarginB in place of MarginV.
// Times are H:MM:SS.CC (centiseconds).
#include "subtitles/scripts/script_reader_lines.h"

namespace sl {

ScriptEvent ParseSectionedEventLine(std::wstring fields, int version)
{
    ScriptEvent event;
    if (version <= kScriptVersion4) {
        // "Marked=0": not used. Taken up to its ',' (not up to '='), so that
        // an '=' in the text of a line without it is not taken for it.
        TakeField(fields, L',');
    } else {
        event.layer = TakeIntField(fields, L',');
    }
    event.start = TakeScriptTime(fields, ScriptTimeFromCentiseconds);
    event.end = TakeScriptTime(fields, ScriptTimeFromCentiseconds);
    event.style = NormalizeEventStyleName(TakeField(fields, L','));
    event.name = TakeField(fields, L',');
    event.margins.left = TakeIntField(fields, L',');
    event.margins.right = TakeIntField(fields, L',');
    event.margins.top = event.margins.bottom = TakeIntField(fields, L',');
    if (version >= kScriptVersion6)
        event.margins.bottom = TakeIntField(fields, L',');

    // A line that ends after the effect has no text field: the field is
    // then the text, not an effect.
    bool hasTextField = fields.find(L',') != std::wstring::npos;
    std::wstring effect = TakeField(fields, L',');
    if (hasTextField) {
        event.effect = std::move(effect);
        event.text = std::move(fields);
    } else {
        event.text = std::move(effect);
    }
    return event;
}

} // namespace sl
