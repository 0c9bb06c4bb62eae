// The texts of the scripts we compare with a peer renderer: see
// peer_script_texts.h.
#include "bench/peer_script_texts.h"

#include <cstdio>

namespace slbench {

namespace {

// Outline and shadow are pasted in as text, so a value like 1.8 arrives unchanged. The result ends
// after the Format line of [Events], so that Line results can be appended without a separator.
std::string Header(const std::string& outline, const std::string& shadow)
{
    return "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n"
           "ScaledBorderAndShadow: yes\r\nWrapStyle: 0\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, "
           "PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, "
           "ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
           "Style: Default,Arial,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1," +
           outline + "," + shadow + ",2,60,60,50,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, "
           "MarginL, MarginR, MarginV, Effect, Text\r\n";
}

// Cuts to the hundredths the format holds instead of rounding: 3725678 ms becomes 1:02:05.67.
std::string Clock(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms / 10 % 100);
    return text;
}

// The default end of 12000 ms covers 300 frames at 25 per second, the last at 11960 ms. Text is
// the last field, so it may hold commas.
std::string Line(const std::string& text, int startMs = 0, int endMs = 12000)
{
    return "Dialogue: 0," + Clock(startMs) + "," + Clock(endMs) + ",Default,,0,0,0,," + text + "\r\n";
}

// These strings are built during static initialization, so AllPeerScripts must not run from
// another file's static initializer.
const std::string kDialogue = Line("The first line of dialogue, with its border and shadow") +
                              Line("and the second one\\Nover two lines of the picture");
const std::string kKaraoke =
    Line("{\\an8\\kf80}Ka{\\kf80}ra{\\kf80}o{\\kf80}ke {\\kf120}line {\\kf100}sung {\\kf100}a{\\kf100}long");
// \move and \t without times run over the whole cue: the first sign covers 1500 pixels in 12 s, 5
// per frame at 25 fps, and the second turns 30 degrees a second.
const std::string kSigns = Line("{\\move(200,300,1700,300)\\fad(300,300)}Moving across the picture") +
                           Line("{\\an5\\pos(960,540)\\t(\\frz360)}Turning sign") +
                           Line("{\\an7\\pos(100,700)\\fad(2000,2000)\\t(\\frz-20)}Fading sign");

// Forty lines in a grid, each with the given tags after its position
// (tagsOf(k) for line k).
template <typename Tags>
std::string FortyLinesWith(const Tags& tagsOf)
{
    std::string events;
    for (int k = 0; k < 40; ++k) {
        // Four columns by ten rows: k = 39 gives x = 120 + 3 * 440 = 1440 and y = 40 + 9 * 104 =
        // 976.
        const int x = 120 + (k % 4) * 440;
        const int y = 40 + (k / 4) * 104;
        // The text from tagsOf lands inside the open braces, so it must be bare tags.
        events += Line("{\\an7\\pos(" + std::to_string(x) + "," + std::to_string(y) + ")" + tagsOf(k) + "}Line " +
                       std::to_string(k + 1) + " of forty");
    }
    return events;
}

std::string FortyLines(bool animated, const std::string& blur = "\\blur2")
{
    // Odd k turns by 360 degrees and even k by -360, so neighbours in a row turn opposite ways.
    return FortyLinesWith([&](int k) {
        return blur + "\\fs48" + (animated ? "\\t(\\frz" + std::to_string(k % 2 ? 360 : -360) + ")" : "");
    });
}

// The forty lines changing colour and border colour over the cue: their
// shapes stay, only the colours move.
std::string FortyColourFades()
{
    // Colours are written blue, green, red: &H0000FF& is red and &HFF8000& a light blue.
    return FortyLinesWith([](int) { return std::string("\\blur2\\fs48\\t(\\c&H0000FF&\\3c&HFF8000&)"); });
}

// 5,000 cues of 2.4 s starting every 1.2 s, two lines each: 2 to 4 lines on
// screen.
std::string ManyEvents()
{
    // Cue k ends just as cue k + 2 starts; the last ends at 4999 * 1200 + 2400 = 6001200 ms,
    // 1:40:01.20.
    std::string events;
    for (int k = 0; k < 5000; ++k)
        events += Line("Generated cue " + std::to_string(k + 1) + " with some words\\Nand a second line", k * 1200,
                       k * 1200 + 2400);
    return events;
}

// About 6,000 characters of plain text in one cue, wrapped by the renderer.
std::string LongCue()
{
    // Whole 54-character phrases are added, so the text stops at 112 * 54 = 6048 characters.
    std::string text;
    while (text.size() < 6000)
        text += "words of a long plain cue that wraps over the picture ";
    return Line("{\\fs12}" + text);
}

} // namespace

std::vector<PeerScript> AllPeerScripts()
{
    return {
        {"dialogue.ass", "two dialogue lines, border 3, shadow 2", Header("3", "2") + kDialogue},
        {"dialogue_blur.ass", "two dialogue lines with \\blur3", Header("3", "2") + Line("{\\blur3}The first line of "
                                                                                          "dialogue, blurred") +
                                                                    Line("{\\blur3}and the second one")},
        {"karaoke.ass", "karaoke line with \\kf", Header("3", "2") + kKaraoke},
        {"signs.ass", "animated signs: \\move, \\t(\\frz360), \\fad", Header("3", "2") + kSigns},
        {"combined.ass", "dialogue + signs + karaoke", Header("3", "2") + kDialogue + kSigns + kKaraoke},
        {"forty_rotating.ass", "40 lines rotating, \\blur2, border 3", Header("3", "0") + FortyLines(true)},
        {"forty_static.ass", "the same 40 lines not animated", Header("3", "0") + FortyLines(false)},
        {"forty_rotating_plain.ass", "the 40 rotating lines without border and blur",
         Header("0", "0") + FortyLines(true, "")},
        {"many_events.ass", "5,000 events, 2-4 lines visible, shadow 1.8", Header("2", "1.8") + ManyEvents()},
        {"long_cue.ass", "one plain cue of 6,000 characters", Header("1", "0") + LongCue()},
        {"forty_colour_fades.ass", "the 40 lines with \\blur2 changing colour", Header("3", "0") + FortyColourFades()},
    };
}

} // namespace slbench
