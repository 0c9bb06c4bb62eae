/*
 * Scans separated text fields into style records, resets and compares records, and fills GDI font
 * requests from them. The take functions cut one field off the front of a source text and the scan
 * helpers convert it or throw CFieldError, so the order of the calls decides which value lands in
 * which member. ParseFromText runs that chain over a private copy of its text. ToLogFont also
 * needs the vertical resolution of the screen, which stays in a process-wide atomic after the
 * first successful query.
 */
#include "subtitles/style_record.h"

#include "platform/saturating_math.h"
#include "platform/wide_string.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace sl {

namespace {

// Added to the font size before truncation, so that 17.6 pt asks for 18.
constexpr double kFontSizeRounding = 0.5;
// When the screen cannot be asked: the usual desktop resolution.
constexpr int kFallbackLogPixelsY = 96;

// Zero means not known yet; only positive values are stored.
std::atomic<int> g_screenLogPixelsY{0};

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return c - L'A' + 10;
}

bool HasHexPrefix(std::wstring_view field)
{
    // A field of just the two prefix characters goes to the decimal scan instead, which throws for
    // "&H" and reads "0x" as 0.
    if (field.size() <= 2)
        return false;
    std::wstring_view prefix = field.substr(0, 2);
    return prefix == L"&H" || prefix == L"&h" || prefix == L"0x";
}

// Leading hexadecimal digits as an unsigned 32-bit value, saturated.
int32_t ScanHex(std::wstring_view digits)
{
    if (digits.empty() || !IsHexDigit(digits[0]))
        throw CFieldError();
    uint64_t value = 0;
    for (wchar_t c : digits) {
        if (!IsHexDigit(c))
            break;
        value = value * 16 + HexValue(c);
        // Clamping after each digit keeps the next multiplication far inside 64 bits, however long
        // the run of digits: "1FFFFFFFF" ends as 0xFFFFFFFF.
        if (value > UINT32_MAX)
            value = UINT32_MAX;
    }
    // The bit pattern survives, not the sign: "FF000000" returns -16777216, and ParseFromText
    // casts colours back to unsigned.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Optional sign and leading decimal digits, saturated to the int32 range.
int32_t ScanDecimal(std::wstring_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9')
        throw CFieldError();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // The cap is one above INT32_MAX so that "-2147483648" keeps its full magnitude; a
        // positive value at the cap is lowered further down.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// The leading part of a field that can belong to a number, narrowed for
// from_chars (which takes neither wide text nor a '+').
float ScanFloat(std::wstring_view text)
{
    // At most 64 characters take part. from_chars works on an explicit range, so no terminator is
    // needed.
    char narrow[64];
    size_t n = 0;
    size_t i = 0;
    if (i < text.size() && text[i] == L'+')
        ++i;
    for (; i < text.size() && n < sizeof(narrow); ++i) {
        wchar_t c = text[i];
        // Only non-ASCII text ends the copy; for "12px" the letters are copied too and from_chars
        // stops in front of them.
        if (c > 0x7F)
            break;
        narrow[n++] = static_cast<char>(c);
    }
    float value = 0;
    auto result = std::from_chars(narrow, narrow + n, value);
    // from_chars also accepts "inf" and "nan", hence the finite test.
    if (result.ec != std::errc() || result.ptr == narrow || !std::isfinite(value))
        throw CFieldError();
    return value;
}

// Font sizes from files can be anything; MulDiv wants an int.
int TruncateToInt(double value)
{
    // Only a NaN differs from itself. Converting it, or a value outside the int range, would be
    // undefined, so these cases are settled before the cast.
    if (!(value == value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

StyleRecord::StyleRecord()
{
    SetDefaults();
}

// ParseFromText relies on this to cover each member: it runs before the scan and again after a
// failed one, and it alone sets the shears there.
void StyleRecord::SetDefaults()
{
    margins = RECT{20, 20, 20, 20};
    alignment = 2;
    borderStyle = 0;
    borderWidthX = borderWidthY = kDefaultBorderWidth;
    shadowDepthX = shadowDepthY = kDefaultShadowDepth;
    colors[kColorPrimary] = 0xFFFFFF;   // white
    colors[kColorSecondary] = 0x00FFFF; // yellow
    colors[kColorBorder] = 0;
    colors[kColorShadow] = 0;
    alphas[kColorPrimary] = 0;
    alphas[kColorSecondary] = 0;
    alphas[kColorBorder] = 0;
    alphas[kColorShadow] = 0x80; // half-transparent shadow
    charset = kDefaultCharset;
    faceName = kDefaultFaceName;
    fontSize = kDefaultFontSize;
    scaleX = scaleY = kDefaultScale;
    letterSpacing = 0;
    weight = FW_BOLD;
    italic = underline = strikeOut = false;
    blurPasses = 0;
    gaussianBlur = 0;
    angleZ = angleX = angleY = 0;
    shearX = shearY = 0;
    placementReference = kPlacementFromDefault;
}

bool StyleRecord::Equals(const StyleRecord& other) const
{
    return margins.left == other.margins.left && margins.top == other.margins.top &&
           margins.right == other.margins.right && margins.bottom == other.margins.bottom &&
           alignment == other.alignment && borderStyle == other.borderStyle &&
           borderWidthX == other.borderWidthX && borderWidthY == other.borderWidthY &&
           shadowDepthX == other.shadowDepthX && shadowDepthY == other.shadowDepthY &&
           std::memcmp(colors, other.colors, sizeof(colors)) == 0 &&
           std::memcmp(alphas, other.alphas, sizeof(alphas)) == 0 &&
           blurPasses == other.blurPasses && gaussianBlur == other.gaussianBlur &&
           placementReference == other.placementReference && EqualsFontFields(other);
}

bool StyleRecord::EqualsFontFields(const StyleRecord& other) const
{
    return charset == other.charset && faceName == other.faceName && fontSize == other.fontSize &&
           scaleX == other.scaleX && scaleY == other.scaleY && letterSpacing == other.letterSpacing &&
           weight == other.weight && italic == other.italic && underline == other.underline &&
           strikeOut == other.strikeOut && angleZ == other.angleZ && angleX == other.angleX &&
           angleY == other.angleY && shearX == other.shearX && shearY == other.shearY;
}

int GetScreenLogPixelsY()
{
    // Relaxed order is enough because the number stands alone and publishes no other data.
    int cached = g_screenLogPixelsY.load(std::memory_order_relaxed);
    if (cached > 0)
        return cached;
    int value = 0;
    if (HDC dc = GetDC(nullptr)) {
        value = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
    }
    if (value <= 0)
        return kFallbackLogPixelsY; // not cached: the next call asks again
    // Two threads racing here store the same value.
    g_screenLogPixelsY.store(value, std::memory_order_relaxed);
    return value;
}

void StyleRecord::ToLogFont(LOGFONTW& font) const
{
    font.lfCharSet = static_cast<BYTE>(charset);
    size_t length = faceName.size() < kMaxFaceNameLength ? faceName.size() : kMaxFaceNameLength;
    // The cut leaves room for the terminator, which this copy does not bring along.
    std::memcpy(font.lfFaceName, faceName.data(), length * sizeof(wchar_t));
    font.lfFaceName[length] = L'\0';
    // At 96 dpi, 18 pt becomes 18.5, truncates to 18 and gives 18 * 96 / 72 = 24, stored as -24.
    // The negative sign asks GDI for a character height instead of a cell height.
    int height = TruncateToInt(fontSize + kFontSizeRounding);
    // In 64 bits and saturated: MulDiv reports an overflow as -1, which would
    // make a huge size a one-pixel font.
    font.lfHeight = SaturateToInt32(-int64_t{MulDivSaturated(height, GetScreenLogPixelsY(), 72)});
    font.lfWeight = weight;
    font.lfItalic = italic ? 0xFF : 0;
    font.lfUnderline = underline ? 0xFF : 0;
    font.lfStrikeOut = strikeOut ? 0xFF : 0;
}

// White space is skipped before the emptiness test, so a rest of blanks counts as missing, while
// an empty field between two separators is a valid result: " a,,b" yields "a", "" and "b".
std::wstring_view TakeFieldView(std::wstring_view& source, wchar_t separator)
{
    size_t first = 0;
    while (first < source.size() && IsSpaceChar(source[first]))
        ++first;
    source.remove_prefix(first);
    if (source.empty())
        throw CFieldMissingError();
    const size_t at = source.find(separator);
    const std::wstring_view field = source.substr(0, at);
    source.remove_prefix(at == std::wstring_view::npos ? source.size() : at + 1);
    return field;
}

std::wstring TakeField(std::wstring& source, wchar_t separator)
{
    std::wstring_view rest(source);
    std::wstring_view field;
    try {
        field = TakeFieldView(rest, separator);
    } catch (const CFieldMissingError&) {
        source.clear(); // nothing but white space was left
        throw;
    }
    // The field still points into the buffer of source, so the distance is the number of blanks
    // skipped.
    const size_t fieldStart = static_cast<size_t>(field.data() - source.data());
    if (fieldStart + field.size() == source.size()) {
        // No separator: the whole rest is the field and takes the buffer.
        source.erase(0, fieldStart);
        // The exchange guarantees an empty source, which a plain move would not promise.
        return std::exchange(source, std::wstring());
    }
    // Copied before the erase, which shifts the characters the field points at.
    std::wstring taken(field);
    source.erase(0, source.size() - rest.size());
    return taken;
}

namespace {

int32_t ScanIntField(std::wstring_view field)
{
    field = TrimView(field);
    if (HasHexPrefix(field))
        return ScanHex(field.substr(2));
    return ScanDecimal(field);
}

} // namespace

int32_t TakeIntField(std::wstring& source, wchar_t separator)
{
    // The field is already gone from source when the scan throws, so a caller that catches the
    // error goes on with the next one.
    return ScanIntField(TakeField(source, separator));
}

int32_t TakeIntField(std::wstring_view& source, wchar_t separator)
{
    return ScanIntField(TakeFieldView(source, separator));
}

double TakeFloatField(std::wstring& source, wchar_t separator)
{
    std::wstring field = Trim(TakeField(source, separator));
    // Single precision shows after widening: "0.1" becomes about 0.1000000015.
    return static_cast<double>(ScanFloat(field));
}

void StyleRecord::ParseFromText(std::wstring_view text)
{
    SetDefaults();
    if (text.find(L';') == std::wstring_view::npos)
        return;
    std::wstring source(text);
    try {
        auto takeInt = [&] { return TakeIntField(source, L';'); };
        auto takeFloat = [&] { return TakeFloatField(source, L';'); };
        // The reads follow the order of the text form, which puts right before top, unlike the
        // members of RECT.
        margins.left = takeInt();
        margins.right = takeInt();
        margins.top = takeInt();
        margins.bottom = takeInt();
        alignment = takeInt();
        borderStyle = takeInt();
        borderWidthX = takeFloat();
        borderWidthY = takeFloat();
        shadowDepthX = takeFloat();
        shadowDepthY = takeFloat();
        for (uint32_t& color : colors)
            color = static_cast<uint32_t>(takeInt());
        // Only the low byte counts: 256 becomes 0 and -1 becomes 255.
        for (uint8_t& alpha : alphas)
            alpha = static_cast<uint8_t>(takeInt() & 0xFF);
        charset = takeInt();
        // Taken as text, so white space before the separator stays in the name, unlike in the
        // trimmed numeric fields.
        faceName = TakeField(source, L';');
        fontSize = takeFloat();
        scaleX = takeFloat();
        scaleY = takeFloat();
        letterSpacing = takeFloat();
        weight = takeInt();
        italic = takeInt() != 0;
        underline = takeInt() != 0;
        strikeOut = takeInt() != 0;
        blurPasses = takeInt();
        gaussianBlur = takeFloat();
        angleZ = takeFloat();
        angleX = takeFloat();
        angleY = takeFloat();
        placementReference = takeInt();
    } catch (const CFieldError&) {
        // Fields read before the failure are already written, so the whole record is reset instead
        // of being left half parsed.
        SetDefaults();
    }
}

} // namespace sl
