// Style lines of the sectioned script. Standard field orders:
//   v4.00:   Name, Fontname, Fontsize, PrimaryColour, SecondaryColour,
//            TertiaryColour, BackColour, Bold, Italic, BorderStyle, Outline,
//            Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding
//   v4.00+:  Name, Fontname, Fontsize, PrimaryColour, SecondaryColour,
//            OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut,
//            ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow,
//            Alignment, MarginL, MarginR, MarginV, Encoding
//   v4.00++: as v4.00+ with MarginT, MarginB in place of MarginV and a final
//            RelativeTo.
#include "subtitles/scripts/script_reader_lines.h"

#include <algorithm>

namespace sl {

namespace {

// v4.00 gives the shadow a fixed half transparency.
constexpr uint8_t kVersion4ShadowAlpha = 0x80;

// v4.00 alignment codes: 1..3 bottom, +8 middle ("mid-title"), +4 top,
// to the numeric-keypad codes of the later versions.
int32_t KeypadAlignmentFromVersion4(int32_t code)
{
    if (code & 4)
        return (code & 3) + 6;
    if (code & 8)
        return (code & 3) + 3;
    return code & 3;
}

} // namespace

std::unique_ptr<StyleRecord> ParseSectionedStyleLine(std::wstring fields, int version, std::wstring& name)
{
    auto style = std::make_unique<StyleRecord>();
    StyleRecord& s = *style;

    name = TakeField(fields, L',');
    s.faceName = TakeField(fields, L',');
    s.fontSize = TakeFloatField(fields, L',');
    for (uint32_t& color : s.colors)
        color = static_cast<uint32_t>(TakeIntField(fields, L','));
    s.weight = TakeIntField(fields, L',') != 0 ? kScriptWeightBold : kScriptWeightNormal;
    s.italic = TakeIntField(fields, L',') != 0;
    if (version >= kScriptVersion5) {
        s.underline = TakeIntField(fields, L',') != 0;
        s.strikeOut = TakeIntField(fields, L',') != 0;
        s.scaleX = TakeFloatField(fields, L',');
        s.scaleY = TakeFloatField(fields, L',');
        s.letterSpacing = TakeFloatField(fields, L',');
        s.angleZ = TakeFloatField(fields, L',');
    }
    if (version >= kScriptVersion4)
        s.borderStyle = TakeIntField(fields, L',');
    s.borderWidthX = s.borderWidthY = TakeFloatField(fields, L',');
    s.shadowDepthX = s.shadowDepthY = TakeFloatField(fields, L',');
    s.alignment = TakeIntField(fields, L',');
    s.margins.left = TakeIntField(fields, L',');
    s.margins.right = TakeIntField(fields, L',');
    s.margins.top = s.margins.bottom = TakeIntField(fields, L',');
    if (version >= kScriptVersion6)
        s.margins.bottom = TakeIntField(fields, L',');
    int32_t alphaLevel = 0;
    if (version <= kScriptVersion4)
        alphaLevel = TakeIntField(fields, L',');
    s.charset = TakeIntField(fields, L',');
    if (version >= kScriptVersion6)
        s.placementReference = TakeIntField(fields, L',');

    if (version <= kScriptVersion4) {
        // v4.00 draws the outline in the shadow ("back") colour.
        s.colors[kColorBorder] = s.colors[kColorShadow];
        uint8_t alpha = static_cast<uint8_t>(std::clamp<int32_t>(alphaLevel, 0, 255));
        s.alphas[kColorPrimary] = s.alphas[kColorSecondary] = s.alphas[kColorBorder] = alpha;
        s.alphas[kColorShadow] = kVersion4ShadowAlpha;
    } else {
        // &HAABBGGRR: the top byte is the colour's transparency.
        for (int i = 0; i < 4; ++i) {
            s.alphas[i] = static_cast<uint8_t>(s.colors[i] >> 24);
            s.colors[i] &= 0xFFFFFF;
        }
    }
    // v4.00 reads no scale or spacing: they keep their non-negative defaults.
    FinishScriptStyle(s);
    if (version <= kScriptVersion4)
        s.alignment = KeypadAlignmentFromVersion4(s.alignment);

    name = StripLeadingStars(std::move(name));
    return style;
}

} // namespace sl
