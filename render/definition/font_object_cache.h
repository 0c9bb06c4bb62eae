// The font and glyph-outline caches of the definition-language renderer, and
// the font description the layout makes for a run of text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/definition/glyph_shape.h"
#include "render/definition/keyed_object_cache.h"
#include "render/definition/kerned_font.h"

namespace sl {

// The face tried when a run's own face cannot be created: present on every
// Windows install (and mapped to a metric-compatible face under Wine).
constexpr const wchar_t* kFallbackFaceName = L"Arial";

// Font heights (1/64 pixel) are held to a glyph as tall as the largest
// target side (16384 pixels): GDI refuses far less, and outlines of such a
// font stay well inside the rasterizer's coordinate range.
constexpr int32_t kMaxFontHeightD64 = 16384 * 64;

// The LOGFONTW of a run: height = nearest(heightD64), weight = nearest(weight)
// (both clamped; NaN counts as 0), the style flags, default character set,
// TrueType output precision, default clip precision, anti-aliased quality,
// pitch and family 0, and face cut to the 31 characters the field holds.
LOGFONTW DescribeDefinitionFont(const std::wstring& face, float heightD64, float weight, bool italic,
                                bool underline, bool strikeOut);

// ch as UTF-16: one unit, or a surrogate pair above the basic plane. Code
// points beyond Unicode count as the replacement character.
size_t EncodeUtf16(uint32_t ch, wchar_t (&units)[2]);

// The code points of text: surrogate pairs joined, a lone surrogate kept as
// the unit it is. Throws std::bad_alloc.
std::vector<uint32_t> DecodeUtf16(const std::wstring& text);

// The text key of a font: face, height, weight and the one-digit style
// number (italic << 2 | underline << 1 | strike-out). Parsed from its end the
// key is unique, and a character appended after the final digit stays
// unambiguous, which the glyph keys rely on.
std::wstring MakeFontKey(const LOGFONTW& font);

class CFontObjectCache : public CKeyedObjectCache<CKernedFont> {
public:
    static constexpr uint32_t kLimit = 20;
    CFontObjectCache() : CKeyedObjectCache(kLimit) {}

    // The cached font for lf, or a new one made with CreateFontIndirectW and
    // measured in dc, stored without trimming (the layout trims after it is
    // done with its fonts). Null when the font cannot be created (nothing is
    // stored). Throws std::bad_alloc.
    CKernedFont* Acquire(const LOGFONTW& lf, HDC dc);
    // Acquire with lf's face, then once with kFallbackFaceName.
    CKernedFont* AcquireWithFallback(const LOGFONTW& lf, HDC dc);
};

class CGlyphShapeCache : public CKeyedObjectCache<CGlyphShape> {
public:
    static constexpr uint32_t kLimit = 100;
    // Points of one glyph outline at most; far above any real glyph, it
    // bounds what a crafted embedded font can cost.
    static constexpr int kMaxGlyphPoints = 1 << 20;
    CGlyphShapeCache() : CKeyedObjectCache(kLimit) {}

    // The outline of code point ch (a surrogate pair is drawn as the one
    // character it is) in font, which must be selected into dc: taken with
    // BeginPath / TextOutW at (0, 0) / EndPath / GetPath, stored, then the
    // cache is trimmed. A character without ink gives an empty shape, cached
    // like any other. Null when the path cannot be ended or read (nothing is
    // stored). Throws std::bad_alloc.
    CGlyphShape* Acquire(HDC dc, const CKernedFont& font, uint32_t ch);

private:
    // The key of the last Acquire: built in place, so a hit allocates
    // nothing.
    std::wstring m_key;
};

} // namespace sl
