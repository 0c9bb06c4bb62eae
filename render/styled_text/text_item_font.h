// GDI font wrappers of the styled-text items: a handle owner, its font form,
// and CScaledFont, the font of a run style together with its ascent and
// descent.
//
// A run style's font size is already in 1/64 pixel (layout size x 64), so
// the font's own integer units are 1/64 pixel: the unit of glyph outlines.
#pragma once

#include <windows.h>

#include <cstdint>

#include "subtitles/style_record.h"

namespace sl {

// Face tried when a style's face cannot be created. Under Wine it resolves
// through the font substitutes (Liberation Sans).
inline constexpr wchar_t kFallbackFaceName[] = L"Arial";

// Owns one GDI object handle; the destructor gives it to DeleteObject.
class CGdiHandle {
public:
    CGdiHandle() = default;
    explicit CGdiHandle(HGDIOBJ handle) : m_handle(handle) {}
    virtual ~CGdiHandle();
    CGdiHandle(const CGdiHandle&) = delete;
    CGdiHandle& operator=(const CGdiHandle&) = delete;

    HGDIOBJ Handle() const { return m_handle; }
    // Deletes the old handle (when set) and takes the new one.
    void Reset(HGDIOBJ handle = nullptr);

private:
    HGDIOBJ m_handle = nullptr;
};

class CGdiFontHandle : public CGdiHandle {
public:
    CGdiFontHandle() = default;
    HFONT Font() const { return static_cast<HFONT>(Handle()); }
};

// The LOGFONTW of a run style's font (fontSize in 1/64 pixel): zeroed, then
// ToLogFont, lfHeight = trunc(fontSize + 0.5) as the cell height (cut to
// CScaledFont::kMaxCellHeight64ths), TrueType precision, antialiased
// quality.
void MakeScaledLogFont(const StyleRecord& style, LOGFONTW& font);

// CreateFontIndirectW of font; when that fails, once more with the fallback
// face. Null when both fail; the caller owns the handle.
HFONT CreateScaledFont(LOGFONTW font);

// The font of a run style (fontSize in 1/64 pixel), created with
// lfHeight = trunc(fontSize + 0.5) as the cell height, TrueType precision
// and antialiased quality; the fallback face is tried once when creation
// fails. ascent and descent (1/8 pixel) are read through g_sharedTextDC
// under the shared-context lock; both stay 0 when there is no font or no
// context. Build it on the stack where a font is needed. Never throws.
class CScaledFont : public CGdiFontHandle {
public:
    explicit CScaledFont(const StyleRecord& style);

    // Largest cell height we ask GDI for, in 1/64 pixel: 4096 pixels, far
    // above any font a target of at most 16384 pixels can show usefully;
    // larger (or non-finite) sizes are cut to it.
    static constexpr int32_t kMaxCellHeight64ths = 4096 * 64;

    int32_t ascent = 0;  // 1/8 pixel
    int32_t descent = 0; // 1/8 pixel
};

// Selects a font into g_sharedTextDC for the object's lifetime and selects
// the previous one back. A null font (or no context) selects nothing. Use
// inside a CSharedTextDCLock.
class CSelectedFont {
public:
    explicit CSelectedFont(HFONT font);
    ~CSelectedFont();
    CSelectedFont(const CSelectedFont&) = delete;
    CSelectedFont& operator=(const CSelectedFont&) = delete;

private:
    HGDIOBJ m_previous = nullptr;
};

} // namespace sl
