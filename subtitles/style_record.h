// StyleRecord: the text style of styled-text subtitles (placement, glyph
// drawing, font), its defaults, its text form and the field functions that
// the script readers share for style lines.
//
// A record is a plain value: copy and assign it freely. Colours are
// 0x00BBGGRR; alphas are transparency (0 opaque, 0xFF fully transparent);
// distances are in play-resolution pixels.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace sl {

// Defaults of a new record. Face, size, border, shadow and the 100 % scale
// are the usual SubStation Alpha / Advanced SubStation Alpha defaults.
inline constexpr wchar_t kDefaultFaceName[] = L"Arial";
inline constexpr double kDefaultFontSize = 18.0;
inline constexpr double kDefaultBorderWidth = 2.0;
inline constexpr double kDefaultShadowDepth = 2.0;
inline constexpr double kDefaultScale = 100.0; // percent: glyphs unscaled
inline constexpr int kDefaultCharset = 1;      // DEFAULT_CHARSET

// LOGFONTW holds 32 characters including the terminator.
inline constexpr size_t kMaxFaceNameLength = LF_FACESIZE - 1;

// Indices into StyleRecord::colors and StyleRecord::alphas.
enum StyleColorIndex : int {
    kColorPrimary = 0,   // fill
    kColorSecondary = 1, // karaoke: fill of the part not yet reached
    kColorBorder = 2,
    kColorShadow = 3,
};

// What margins and positions refer to (StyleRecord::placementReference).
enum PlacementReference : int32_t {
    kPlacementVideo = 1,        // the video rectangle
    kPlacementFromDefault = 2,  // take the document's default style's value
};

struct StyleRecord {
    // The constructor applies SetDefaults.
    StyleRecord();

    // Every field to its default (margins 20, alignment 2, colours white /
    // yellow / black / black, shadow alpha 0x80, weight 700, "Arial" 18 ...).
    void SetDefaults();

    // Exact equality of every field (doubles with ==, face name
    // case-sensitive). Used to discard a repeated style definition.
    bool Equals(const StyleRecord& other) const;
    // The font half of Equals: charset, face, size, scale, spacing, weight,
    // italic / underline / strike-out, angles and shears.
    bool EqualsFontFields(const StyleRecord& other) const;

    // Fills only lfCharSet, lfFaceName (cut to 31 characters), lfHeight
    // (-MulDiv(trunc(fontSize + 0.5), LOGPIXELSY, 72)), lfWeight, lfItalic,
    // lfUnderline and lfStrikeOut (0xFF when set) of a caller-initialised
    // structure. Non-finite or huge sizes saturate; never throws.
    void ToLogFont(LOGFONTW& font) const;

    // Reads the ';'-separated text form (34 fields: margins left, right,
    // top, bottom; alignment; border style; border x, y; shadow x, y; four
    // colours; four alphas; charset; face; size; scale x, y; spacing;
    // weight; italic; underline; strike-out; blur passes; gaussian blur;
    // angles z, x, y; placement reference). A text without ';' or with a
    // field that does not scan leaves the record at its defaults. Shears
    // are not part of the text form.
    void ParseFromText(std::wstring_view text);

    RECT margins;               // left, top, right, bottom
    int32_t alignment;          // 1..9 like a numeric keypad (1 bottom left, 9 top right)
    int32_t borderStyle;        // 0 outline, 1 opaque box, other: no border
    double borderWidthX;
    double borderWidthY;
    double shadowDepthX;
    double shadowDepthY;
    uint32_t colors[4];         // StyleColorIndex order, 0x00BBGGRR
    uint8_t alphas[4];          // per colour, 0 opaque
    int32_t charset;            // GDI character set
    std::wstring faceName;
    double fontSize;            // points
    double scaleX;              // percent
    double scaleY;              // percent
    double letterSpacing;
    int32_t weight;             // GDI weight
    bool italic;
    bool underline;
    bool strikeOut;
    int32_t blurPasses;         // box-blur passes over the rendered glyphs
    double gaussianBlur;        // sigma in pixels of a gaussian blur, >= 0
    double angleZ;              // degrees, in the picture plane
    double angleX;              // degrees, about the x axis
    double angleY;              // degrees, about the y axis
    double shearX;
    double shearY;
    int32_t placementReference; // PlacementReference
};

// LOGPIXELSY of the screen, read once per process (thread-safe).
int GetScreenLogPixelsY();

// Thrown by the field functions when the field is missing or does not scan.
// Code() is 1, the value style-line readers test for.
class CFieldError : public std::exception {
public:
    int Code() const { return 1; }
    const char* what() const noexcept override { return "style field missing or malformed"; }
};

// Thrown (as a CFieldError) when a line has no text left for a field: the
// line ended early. Style lines keep the defaults of the fields they lack.
class CFieldMissingError : public CFieldError {};

// Field functions over a source text that is consumed from the front.
//
// TakeField: drops leading white space, returns the text before the first
// separator and leaves what follows it in source. Without a separator the
// whole rest is the field and source becomes empty: a following take is a
// missing field, never the same text again. Throws CFieldMissingError when
// nothing is left.
std::wstring TakeField(std::wstring& source, wchar_t separator);
// The same over a view, which moves on past what is taken: nothing is
// copied. The field is a part of the viewed text.
std::wstring_view TakeFieldView(std::wstring_view& source, wchar_t separator);

// TakeField, trimmed, then scanned as an integer: after "&H", "&h" or "0x"
// (fields longer than two characters) as unsigned hexadecimal, so
// "&HFF000000" gives 0xFF000000 as a bit pattern; otherwise as decimal,
// saturated to the int32 range. Leading digits count ("12px" is 12).
// Throws CFieldError when no digit scans.
int32_t TakeIntField(std::wstring& source, wchar_t separator);
int32_t TakeIntField(std::wstring_view& source, wchar_t separator);

// TakeField, trimmed, scanned as a single-precision float and widened.
// Throws CFieldError when nothing scans or the value is not finite.
double TakeFloatField(std::wstring& source, wchar_t separator);

} // namespace sl
