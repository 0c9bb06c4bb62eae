#include "subtitles/definition/prop_vocabulary.h"

#include <utility>

namespace sl {

bool LookupBooleanWord(const std::wstring& text, bool& value)
{
    // Built at first use; the initialisation of a local static is thread-safe.
    static const std::unordered_map<std::wstring, bool> table = {
        {L"true", true}, {L"yes", true}, {L"on", true}, {L"1", true},
        {L"false", false}, {L"no", false}, {L"off", false}, {L"0", false},
    };
    auto it = table.find(text);
    if (it == table.end())
        return false;
    value = it->second;
    return true;
}

// Every property that an entry reads without testing for it has its default
// here, in the block of the prototype "subtitle#subtitle" (an entry's style
// item merges what the prototype's style block holds first). Named colours
// are items an entry refers to: "color: white;". Position and origin have no
// default on purpose: when absent the alignment places the text.
const std::wstring& BuiltInDefinitionsText()
{
    static const std::wstring text = LR"(
color#white {a: 255; r: 255; g: 255; b: 255;};
color#black {a: 255; r: 0; g: 0; b: 0;};
color#gray {a: 255; r: 128; g: 128; b: 128;};
color#red {a: 255; r: 255; g: 0; b: 0;};
color#green {a: 255; r: 0; g: 255; b: 0;};
color#blue {a: 255; r: 0; g: 0; b: 255;};
color#cyan {a: 255; r: 0; g: 255; b: 255;};
color#yellow {a: 255; r: 255; g: 255; b: 0;};
color#magenta {a: 255; r: 255; g: 0; b: 255;};

subtitle#subtitle
{
    frame
    {
        reference: "video";
        resolution {cx: 640; cy: 480;};
    };
    direction {primary: "right"; secondary: "down";};
    wrap: "normal";
    layer: 0;
    style
    {
        linebreak: "word";
        placement
        {
            margin {t: 0; r: 0; b: 0; l: 0;};
            align {h: "center"; v: "bottom";};
            offset {x: 0; y: 0;};
            angle {x: 0; y: 0; z: 0;};
            path: "";
        };
        font
        {
            face: "Arial";
            size: 20;
            weight: "bold";
            color: white;
            underline: "false";
            strikethrough: "false";
            italic: "false";
            spacing: 0;
            scale {cx: 1; cy: 1;};
            kerning: "true";
        };
        background
        {
            color: black;
            size: 2;
            type: "outline";
            blur: 0;
        };
        shadow
        {
            color: black {a: 128;};
            depth: 2;
            angle: -45;
            blur: 0;
        };
        fill
        {
            color: yellow {a: 0;};
            width: 0;
        };
    };
};
)";
    return text;
}

} // namespace sl
