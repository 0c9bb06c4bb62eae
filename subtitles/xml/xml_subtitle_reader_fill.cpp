// The records of a USF file turned into styles and cues.
#include "subtitles/xml/xml_subtitle_reader.h"
#include "subtitles/xml/xml_subtitle_reader_document.h"

#include "common/encoded_text_file.h"
#include "platform/wide_string.h"
#include "subtitles/subtitle_document.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace sl {

namespace {

// The coordinate space of margins (USF positions are given for it).
constexpr int32_t kPlayWidth = 640;
// Vertical margins are converted against this height and horizontal ones against kPlayWidth; the
// same pair becomes the document's playResX and playResY, so the two uses have to change together.
constexpr int32_t kPlayHeight = 480;

// Line-wrap modes of the layout: 1 wraps at the end of the line, 2 does not.
constexpr int32_t kWrapAtEnd = 1;
constexpr int32_t kNoWrap = 2;

constexpr wchar_t kNoWrapKeyword[] = L"no";
constexpr wchar_t kYesKeyword[] = L"yes";
constexpr wchar_t kVideoKeyword[] = L"video";

struct WeightKeyword {
    const wchar_t* name;
    int32_t weight;
};
// WeightOf searches this table without regard to case. The relative words get fixed weights:
// "lighter" is FW_LIGHT (300) and "bolder" is FW_SEMIBOLD (600), whatever the surrounding text
// uses.
constexpr WeightKeyword kWeights[] = {
    {L"normal", FW_NORMAL}, {L"bold", FW_BOLD}, {L"lighter", FW_LIGHT}, {L"bolder", FW_SEMIBOLD},
};

// The name and effect texts of every cue: the format has neither.
constexpr wchar_t kCueName[] = L"";
constexpr wchar_t kCueEffect[] = L"";

// Text other than "no" counts as wrapping, an empty string included. Callers therefore test for an
// empty option first, so that a style without the attribute does not choose a mode.
int32_t WrapModeOf(const std::wstring& wrapOption)
{
    return EqualsNoCase(wrapOption, kNoWrapKeyword) ? kNoWrap : kWrapAtEnd;
}

// A keyword gives its table weight and other text is read as a number. A result of 0 becomes
// FW_NORMAL, because 0 is FW_DONTCARE and would leave the weight to the font mapper.
int32_t WeightOf(const std::wstring& text)
{
    int32_t weight = 0;
    bool named = false;
    for (const WeightKeyword& keyword : kWeights) {
        if (EqualsNoCase(text, keyword.name)) {
            weight = keyword.weight;
            named = true;
            break;
        }
    }
    if (!named)
        weight = ReadXmlInteger(text);
    return weight == 0 ? FW_NORMAL : weight;
}

// Converts the attribute texts of one style. Fields behind an empty() test keep the StyleRecord's
// own default when the attribute is missing. CompleteStyles has already filled gaps from the
// default style by the time a loaded file gets here.
std::unique_ptr<StyleRecord> MakeStyle(const XmlStyleFields& f)
{
    auto style = std::make_unique<StyleRecord>();
    if (!f[kXmlHorizontalLength].empty())
        style->margins.left = style->margins.right = ParseXmlLength(f[kXmlHorizontalLength], kPlayWidth);
    if (!f[kXmlVerticalLength].empty())
        style->margins.top = style->margins.bottom = ParseXmlLength(f[kXmlVerticalLength], kPlayHeight);
    style->alignment = ParseXmlAlignment(f[kXmlTextAlign]);
    if (!f[kXmlPlacement].empty())
        style->placementReference = EqualsNoCase(f[kXmlPlacement], kVideoKeyword) ? kPlacementVideo : 0;
    style->borderStyle = 0;
    style->borderWidthX = style->borderWidthY = ReadXmlInteger(f[kXmlBorderWidth]);
    style->shadowDepthX = style->shadowDepthY = ReadXmlInteger(f[kXmlShadowDepth]);
    // "alpha" is the transparency in percent; it raises the transparency
    // the colour's own top byte gives.
    const int64_t opacity = std::clamp(ReadXmlInteger(f[kXmlOpacity]), 0, 100);
    // The order fixes the slots in colors and alphas: primary 0, secondary 1, border 2, shadow 3.
    const XmlStyleField colorFields[4] = {kXmlPrimaryColor, kXmlSecondaryColor, kXmlBorderColor, kXmlShadowColor};
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = ParseXmlColor(f[colorFields[i]]);
        const int64_t a = c >> 24;
        style->colors[i] = c & 0xFFFFFFu;
        // Moves the alpha towards 255 by the given percentage of what is left: a = 128 with 50
        // percent gives 128 + 127 * 50 / 100 = 191. With 0 percent a stays as it is, with 100 it
        // becomes 255, so the clamp above keeps the result within a byte.
        style->alphas[i] = static_cast<uint8_t>(a + (255 - a) * opacity / 100);
    }
    style->faceName = f[kXmlFontFamily];
    // A style without a size keeps the default one rather than a size of 0,
    // which would draw nothing.
    if (!f[kXmlFontSize].empty())
        style->fontSize = ReadXmlInteger(f[kXmlFontSize]);
    style->weight = WeightOf(f[kXmlFontWeight]);
    style->italic = EqualsNoCase(f[kXmlFontStyle], kYesKeyword);
    style->underline = EqualsNoCase(f[kXmlTextDecoration], kYesKeyword);
    style->angleX = ReadXmlInteger(f[kXmlAngleX]);
    style->angleY = ReadXmlInteger(f[kXmlAngleY]);
    style->angleZ = ReadXmlInteger(f[kXmlAngleZ]);
    style->charset = kDefaultCharset;
    return style;
}

} // namespace

// Styles are handled before paragraphs because the first loop settles document.lineWrapMode, and
// the second compares each paragraph's style with it. The records are only read, so the document
// can be filled from them again.
bool CXmlCaptionDocument::FillSubtitleDocument(CSubtitleDocument& document) const
{
    document.name = head.language.text;
    document.encoding = TextEncodingUtf8;
    document.playResX = kPlayWidth;
    document.playResY = kPlayHeight;
    document.scaleBorderAndShadow = true;
    document.lineWrapMode = kWrapAtEnd;

    for (const auto& style : styles) {
        if (style->id == kXmlDefaultStyleId && !style->fields[kXmlWrapOption].empty())
            document.lineWrapMode = WrapModeOf(style->fields[kXmlWrapOption]);
        document.AddStyle(style->id, MakeStyle(style->fields));
    }

    for (const auto& paragraph : paragraphs) {
        // The layout array holds just the fields from kXmlTextAlign on, so its index is the field
        // minus kXmlTextAlign; FindParagraphs stores them with the same offset.
        const XmlLayoutFields& layout = paragraph->layout;
        std::wstring text = paragraph->text;
        if (!layout[kXmlTextAlign - kXmlTextAlign].empty())
            text = Format(L"{\\an%d}", ParseXmlAlignment(layout[kXmlTextAlign - kXmlTextAlign])) + text;
        struct AngleTag {
            XmlStyleField field;
            const wchar_t* format;
        };
        static constexpr AngleTag kAngleTags[] = {
            {kXmlAngleX, L"{\\frx%d}"}, {kXmlAngleY, L"{\\fry%d}"}, {kXmlAngleZ, L"{\\frz%d}"}};
        // Each tag is put in front of the text so far, so the last one added comes first: with an
        // alignment and all three angles the cue starts {\frz}{\fry}{\frx}{\an}, each with its
        // number. An angle of 0 adds no tag.
        for (const AngleTag& tag : kAngleTags) {
            int32_t angle = ReadXmlInteger(layout[tag.field - kXmlTextAlign]);
            if (angle != 0)
                text = Format(tag.format, angle) + text;
        }
        // The document's wrap mode already comes from the default style, so a cue needs a {\q} tag
        // only when its own style asks for the other mode. The first style with the id decides,
        // and an id without a style adds nothing.
        if (paragraph->styleId != kXmlDefaultStyleId) {
            for (const auto& style : styles) {
                if (style->id != paragraph->styleId)
                    continue;
                const std::wstring& wrap = style->fields[kXmlWrapOption];
                if (!wrap.empty() && WrapModeOf(wrap) != document.lineWrapMode)
                    text = Format(L"{\\q%d}", WrapModeOf(wrap)) + text;
                break;
            }
        }
        RECT margins;
        margins.left = margins.right = ParseXmlLength(layout[kXmlHorizontalLength - kXmlTextAlign], kPlayWidth);
        margins.top = margins.bottom = ParseXmlLength(layout[kXmlVerticalLength - kXmlTextAlign], kPlayHeight);
        document.AddCue(std::move(text), true, paragraph->start, paragraph->end, paragraph->styleId, kCueName,
                        kCueEffect, 0, -1, margins);
    }
    return true;
}

} // namespace sl
