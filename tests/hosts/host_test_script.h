// The subtitle script the host-function tests draw: one big white cue.
#pragma once

#include <string>

namespace sltest {

// A sectioned script of 640 x 360 with one cue of text from start to end
// (times as "0:00:01.00"), at the bottom.
inline std::string ScriptWithCue(const char* start, const char* end, const char* text)
{
    return std::string("[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
                       "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                       "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
                       "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                       "Style: Default,Arial,40,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,"
                       "1,2,0,2,20,20,20,1\n\n[Events]\n"
                       "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                       "Dialogue: 0,") +
           start + "," + end + ",Default,,0,0,0,," + text + "\n";
}

} // namespace sltest
