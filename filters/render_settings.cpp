/*
 * Fills the render settings with their defaults and converts a track style between RenderStyle and
 * StyleRecord. The two conversions mirror each other field by field, so a field added to one needs
 * its line in the other and in the defaults. A round trip is not exact: the record has separate X
 * and Y sizes for border and shadow where the style has one, and a long face name is cut to fit
 * its field.
 */
#include "filters/render_settings.h"

#include "platform/wide_string.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// The track face differs from the style record's: Tahoma ships with Wine and
// with every Windows, so a default track looks the same wherever it plays.
// Size, border, shadow and scale are the style record's defaults.
constexpr char kDefaultTrackFace[] = "Tahoma";

} // namespace

std::wstring FaceFromField(const char (&field)[kRenderStyleFaceBytes], unsigned codePage)
{
    // The search stops at the field size, so a field filled to its last byte without a terminator
    // is not read past its end.
    size_t length = strnlen(field, kRenderStyleFaceBytes);
    return CodePageToWide(std::string_view(field, length), codePage);
}

// Converts whole characters (a surrogate pair counts as one) while they fit
// in the field with its terminator, so that a double-byte character is
// never split.
void CopyFaceToField(std::wstring_view face, unsigned codePage, char (&field)[kRenderStyleFaceBytes])
{
    // These zeros also end the name, since at most kRenderStyleFaceBytes - 1 bytes are copied over
    // them below.
    std::memset(field, 0, sizeof(field));
    std::string fitted;
    size_t end = 0;
    while (end < face.size()) {
        size_t next = end + 1;
        if (IS_HIGH_SURROGATE(face[end]) && next < face.size() && IS_LOW_SURROGATE(face[next]))
            ++next;
        // Converts the whole prefix anew on each pass and keeps the last result that fitted. If
        // the name is one byte short of the limit and the next character takes two, the loop ends
        // and the shorter name stays.
        std::string longer = WideToCodePage(face.substr(0, next), codePage);
        if (longer.size() > kRenderStyleFaceBytes - 1)
            break;
        fitted = std::move(longer);
        end = next;
    }
    std::memcpy(field, fitted.data(), fitted.size());
}

void InitTrackStyleDefaults(RenderStyle& style)
{
    style.marginLeft = style.marginTop = style.marginRight = style.marginBottom = 20;
    style.alignment = 2;
    style.borderStyle = 0;
    style.borderWidth = kDefaultBorderWidth;
    style.shadowDepth = kDefaultShadowDepth;
    const uint32_t colors[4] = {0xFFFFFF, 0x00FFFF, 0, 0};
    const uint8_t alphas[4] = {0, 0, 0, 0x80};
    // These are raw byte copies, so the style's arrays must hold four elements of the same widths
    // as the local ones.
    std::memcpy(style.colors, colors, sizeof(colors));
    std::memcpy(style.alphas, alphas, sizeof(alphas));
    style.charset = 1;
    std::memset(style.faceName, 0, sizeof(style.faceName));
    // The size includes the terminator: 7 bytes for six letters.
    std::memcpy(style.faceName, kDefaultTrackFace, sizeof(kDefaultTrackFace));
    style.fontSize = kDefaultFontSize;
    style.scaleX = style.scaleY = kDefaultScale;
    style.weight = 700;
    style.italic = style.underline = style.strikeOut = 0;
    style.blurPasses = 0;
    style.letterSpacing = 0;
    style.angleZ = style.angleX = style.angleY = 0;
    style.placementReference = 2;
}

void InitRenderSettings(RenderSettings& settings)
{
    settings.autoLoad = 0;
    settings.hide = 0;
    settings.flipPicture = 0;
    settings.renderAhead = 1;
    settings.delayMs = 0;
    // Equal parts give a speed ratio of 1.
    settings.speedNumerator = settings.speedDenominator = 1000;
    settings.placementOverride = 0;
    settings.horizontalPercent = 50;
    settings.verticalPercent = 90;
    settings.doublingMode = 2;
    // The PAL CIF frame: anything no larger is doubled in mode 2.
    settings.doublingThresholdWidth = 384;
    settings.doublingThresholdHeight = 288;
    InitTrackStyleDefaults(settings.style);
}

StyleRecord ToStyleRecord(const RenderStyle& style)
{
    StyleRecord record;
    // The values are matched by position, so this order has to follow the order of the record's
    // margin members.
    record.margins = {style.marginLeft, style.marginTop, style.marginRight, style.marginBottom};
    record.alignment = style.alignment;
    record.borderStyle = style.borderStyle;
    record.borderWidthX = record.borderWidthY = style.borderWidth;
    record.shadowDepthX = record.shadowDepthY = style.shadowDepth;
    for (int i = 0; i < 4; ++i) {
        record.colors[i] = style.colors[i];
        record.alphas[i] = style.alphas[i];
    }
    record.charset = style.charset;
    // FromStyleRecord writes the field with this same code page; the two have to stay in step.
    record.faceName = FaceFromField(style.faceName, CP_ACP);
    record.fontSize = style.fontSize;
    record.scaleX = style.scaleX;
    record.scaleY = style.scaleY;
    record.weight = style.weight;
    // Any nonzero flag counts as set, so a 5 comes back from a round trip as 1.
    record.italic = style.italic != 0;
    record.underline = style.underline != 0;
    record.strikeOut = style.strikeOut != 0;
    record.blurPasses = style.blurPasses;
    record.letterSpacing = style.letterSpacing;
    record.angleZ = style.angleZ;
    record.angleX = style.angleX;
    record.angleY = style.angleY;
    record.placementReference = style.placementReference;
    return record;
}

RenderStyle FromStyleRecord(const StyleRecord& record)
{
    RenderStyle style;
    style.marginLeft = record.margins.left;
    style.marginTop = record.margins.top;
    style.marginRight = record.margins.right;
    style.marginBottom = record.margins.bottom;
    style.alignment = record.alignment;
    style.borderStyle = record.borderStyle;
    // The Y size is dropped here: a border of 2 by 3 comes back from ToStyleRecord as 2 by 2. The
    // shadow loses its Y depth likewise.
    style.borderWidth = record.borderWidthX;
    style.shadowDepth = record.shadowDepthX;
    for (int i = 0; i < 4; ++i) {
        style.colors[i] = record.colors[i];
        style.alphas[i] = record.alphas[i];
    }
    style.charset = record.charset;
    CopyFaceToField(record.faceName, CP_ACP, style.faceName);
    style.fontSize = record.fontSize;
    style.scaleX = record.scaleX;
    style.scaleY = record.scaleY;
    style.weight = record.weight;
    style.italic = record.italic;
    style.underline = record.underline;
    style.strikeOut = record.strikeOut;
    // The style keeps this in one byte. Without the clamp 256 would wrap to 0 and -1 to 255; with
    // it they become 255 and 0.
    style.blurPasses = static_cast<uint8_t>(std::clamp(record.blurPasses, 0, 255));
    style.letterSpacing = record.letterSpacing;
    style.angleZ = record.angleZ;
    style.angleX = record.angleX;
    style.angleY = record.angleY;
    style.placementReference = record.placementReference;
    return style;
}

} // namespace sl
