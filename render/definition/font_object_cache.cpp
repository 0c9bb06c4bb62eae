/*
 * Describes fonts for GDI and turns characters into cached outlines. A run's face, height and
 * style become a LOGFONTW, and the text key made from it finds or creates the font. The glyph
 * cache extends that key by the character's UTF-16 units and records a missing outline as a GDI
 * path. The path is drawn with whatever font the DC holds, so the caller must have selected the
 * font that it passes for the key.
 */
#include "render/definition/font_object_cache.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>
#include <vector>

namespace sl {

namespace {

LONG NearestClamped(float value, int32_t limit)
{
    // NaN is caught first because clamp would let it through to the cast.
    if (!(value == value))
        return 0;
    const double clamped = std::clamp(static_cast<double>(value), -double(limit), double(limit));
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2. After the clamp even an infinite value
    // fits the LONG.
    return static_cast<LONG>(std::floor(clamped + 0.5));
}

} // namespace

size_t EncodeUtf16(uint32_t ch, wchar_t (&units)[2])
{
    if (ch > 0x10FFFF)
        ch = 0xFFFD;
    if (ch < 0x10000) {
        units[0] = static_cast<wchar_t>(ch);
        return 1;
    }
    // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    ch -= 0x10000;
    units[0] = static_cast<wchar_t>(0xD800 + (ch >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + (ch & 0x3FF));
    return 2;
}

std::vector<uint32_t> DecodeUtf16(const std::wstring& text)
{
    std::vector<uint32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t u = static_cast<uint16_t>(text[i]);
        // Only a high unit directly followed by a low one is joined: 0xD83D 0xDE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. A high unit at the end of the text, or before anything else,
        // falls through and is kept.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                out.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        out.push_back(u);
    }
    return out;
}

LOGFONTW DescribeDefinitionFont(const std::wstring& face, float heightD64, float weight, bool italic,
                                bool underline, bool strikeOut)
{
    LOGFONTW lf = {};
    // The sign is passed on: GDI reads a positive height as the cell height and a negative one as
    // the character height.
    lf.lfHeight = NearestClamped(heightD64, kMaxFontHeightD64);
    lf.lfWeight = NearestClamped(weight, 1000); // GDI weights run 0..1000
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfStrikeOut = strikeOut ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = 0;
    // GDI matches faces on the first 31 characters anyway.
    const size_t length = std::min(face.size(), size_t(LF_FACESIZE - 1));
    std::wmemcpy(lf.lfFaceName, face.data(), length);
    lf.lfFaceName[length] = L'\0';
    return lf;
}

std::wstring MakeFontKey(const LOGFONTW& font)
{
    const size_t faceLength = wcsnlen(font.lfFaceName, LF_FACESIZE);
    std::wstring key(font.lfFaceName, faceLength);
    // Italic with strike-out is 4 + 1 = 5, so Arial at height 640 and weight 700 gets the key
    // "Arial|640|700|5".
    const int style = ((font.lfItalic ? 1 : 0) << 2) | ((font.lfUnderline ? 1 : 0) << 1) | (font.lfStrikeOut ? 1 : 0);
    key += L'|' + std::to_wstring(font.lfHeight) + L'|' + std::to_wstring(font.lfWeight) + L'|' +
           static_cast<wchar_t>(L'0' + style);
    return key;
}

CKernedFont* CFontObjectCache::Acquire(const LOGFONTW& lf, HDC dc)
{
    const std::wstring key = MakeFontKey(lf);
    if (CKernedFont* cached = Find(key))
        return cached;
    const HFONT font = CreateFontIndirectW(&lf);
    if (!font)
        return nullptr;
    return Store(key, std::make_unique<CKernedFont>(font, key, dc));
}

CKernedFont* CFontObjectCache::AcquireWithFallback(const LOGFONTW& lf, HDC dc)
{
    if (CKernedFont* font = Acquire(lf, dc))
        return font;
    // The font is stored under the fallback face's key, so all faces that fail share one entry per
    // height, weight and style. The failed face itself is not remembered and is tried again on the
    // next request.
    LOGFONTW fallback = lf;
    std::wcscpy(fallback.lfFaceName, kFallbackFaceName);
    return Acquire(fallback, dc);
}

CGlyphShape* CGlyphShapeCache::Acquire(HDC dc, const CKernedFont& font, uint32_t ch)
{
    wchar_t units[2];
    const size_t length = EncodeUtf16(ch, units);
    m_key.assign(font.Key());
    m_key += L'|';
    m_key.append(units, length);
    const std::wstring& key = m_key;
    if (CGlyphShape* cached = Find(key))
        return cached;
    if (!BeginPath(dc))
        return nullptr;
    TextOutW(dc, 0, 0, units, static_cast<int>(length));
    CloseFigure(dc);
    if (!EndPath(dc)) {
        AbortPath(dc);
        return nullptr;
    }
    auto shape = std::make_unique<CGlyphShape>();
    // Called with size 0, GetPath copies nothing and returns the number of points, or -1 on an
    // error.
    const int count = GetPath(dc, nullptr, nullptr, 0);
    if (count < 0 || count > kMaxGlyphPoints) {
        AbortPath(dc);
        return nullptr;
    }
    if (count > 0) {
        shape->points.resize(static_cast<size_t>(count));
        shape->types.resize(static_cast<size_t>(count));
        if (GetPath(dc, shape->points.data(), shape->types.data(), count) != count)
            return nullptr;
    }
    // The new key is the newest, so the trim never evicts it.
    CGlyphShape* stored = Store(key, std::move(shape));
    Trim();
    return stored;
}

} // namespace sl
