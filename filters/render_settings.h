// A subtitle track's rendering settings and its text style, as the subtitle
// controller and the overlay filter's settings exchange them. Both are plain
// values, copied field by field; the constructors give the defaults.
#pragma once

#include "subtitles/style_record.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sl {

// Length of the ANSI face-name field, terminator included.
constexpr int kRenderStyleFaceBytes = 32;

struct RenderStyle;
struct RenderSettings;

// Every field of style to its default: margins 20, bottom centre, outline 2,
// shadow 2, white / yellow / black / black with a half-transparent shadow,
// "Tahoma" 18 pt bold at 100 % scale.
void InitTrackStyleDefaults(RenderStyle& style);
// Every field of settings to its default, the style included.
void InitRenderSettings(RenderSettings& settings);

struct RenderStyle {
    RenderStyle() { InitTrackStyleDefaults(*this); }

    int32_t marginLeft, marginTop, marginRight, marginBottom;
    int32_t alignment;
    int32_t borderStyle;
    double borderWidth; // both x and y of the style record
    double shadowDepth; // both x and y of the style record
    uint32_t colors[4]; // primary, secondary, border, shadow; 0x00BBGGRR
    uint8_t alphas[4];  // 0 opaque
    int32_t charset;
    // System ANSI code page, zero-terminated within the field (a field
    // that arrives without a terminator is read as its 32 bytes).
    char faceName[kRenderStyleFaceBytes];
    double fontSize;       // points
    double scaleX, scaleY; // percent
    int32_t weight;
    uint8_t italic, underline, strikeOut;
    uint8_t blurPasses; // the style record's box-blur passes, widened
    double letterSpacing;
    double angleZ, angleX, angleY;
    int32_t placementReference;
};

struct RenderSettings {
    RenderSettings() { InitRenderSettings(*this); }

    uint8_t autoLoad;
    uint8_t hide;
    uint8_t flipPicture; // the first picture-orientation flag
    uint8_t renderAhead; // render-ahead queue, else on-demand
    int32_t delayMs;
    int32_t speedNumerator, speedDenominator; // subtitle time : stream time
    uint8_t placementOverride;
    int32_t horizontalPercent; // centre of the text box
    int32_t verticalPercent;   // baseline of the text box
    int32_t doublingMode;      // 0 never, 1 always, 2 when the frame is small
    int32_t doublingThresholdWidth, doublingThresholdHeight;
    RenderStyle style;
};

// The style record with the style's fields over the record defaults (the
// face name from the ANSI code page, widths and depths to both axes).
StyleRecord ToStyleRecord(const RenderStyle& style);
// The style's fields of record; the face name in the ANSI code page, cut
// on a character boundary to fit 31 bytes and its terminator.
RenderStyle FromStyleRecord(const StyleRecord& record);

// Writes face into the face-name field in codePage: whole characters while
// they fit in 31 bytes, the rest of the field zero. ToStyleRecord's
// counterpart uses the system ANSI code page.
void CopyFaceToField(std::wstring_view face, unsigned codePage, char (&field)[kRenderStyleFaceBytes]);
// The face of a field in codePage, read up to its terminator or its end.
std::wstring FaceFromField(const char (&field)[kRenderStyleFaceBytes], unsigned codePage);

} // namespace sl
