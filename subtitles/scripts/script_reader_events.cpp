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
    // Read through a view; the text at the end keeps the line's buffer.
    std::wstring_view rest(fields);
    ScriptEvent event;
    if (version <= kScriptVersion4) {
        // "Marked=0": not used. Taken up to its ',' (not up to '='), so that
        // an '=' in the text of a line without it is not taken for it.
        TakeFieldView(rest, L',');
    } else {
        event.layer = TakeIntField(rest, L',');
    }
    event.start = TakeScriptTime(rest, ScriptTimeFromCentiseconds);
    event.end = TakeScriptTime(rest, ScriptTimeFromCentiseconds);
    event.style = NormalizeEventStyleName(std::wstring(TakeFieldView(rest, L',')));
    event.name = TakeFieldView(rest, L',');
    event.margins.left = TakeIntField(rest, L',');
    event.margins.right = TakeIntField(rest, L',');
    event.margins.top = event.margins.bottom = TakeIntField(rest, L',');
    if (version >= kScriptVersion6)
        event.margins.bottom = TakeIntField(rest, L',');

    // A line that ends after the effect has no text field: the field is
    // then the text, not an effect.
    const bool hasTextField = rest.find(L',') != std::wstring_view::npos;
    const std::wstring_view effect = TakeFieldView(rest, L',');
    if (hasTextField) {
        event.effect = effect;
        fields.erase(0, fields.size() - rest.size());
    } else {
        fields.erase(0, size_t(effect.data() - fields.data()));
    }
    event.text = std::move(fields);
    return event;
}

} // namespace sl
