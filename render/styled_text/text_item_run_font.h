// CCachedRunFont: the font of a run style as the text items ask it for
// metrics, advances and outlines: from the process-wide glyph outline cache
// (render/raster/glyph_outline_cache.h) when it holds them, else from GDI
// through g_sharedTextDC, storing what GDI gave. The GDI font is created
// and selected only when something has to be asked of GDI.
//
// What is stored is exactly what GDI answered, so an item built from the
// cache measures and outlines as one built from GDI does. Answers got
// without a font (creation failed even with the fallback face, and GDI used
// the context's current font) are not stored: they may be a passing lack of
// GDI handles.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "render/raster/glyph_outline_cache.h"
#include "render/styled_text/text_item_font.h"
#include "subtitles/style_record.h"

namespace sl {

class CCachedRunFont {
public:
    // Metrics and Measure: use inside a CSharedTextDCLock with
    // g_sharedTextDC set, and only there. Shape takes the lock itself where
    // it needs the shared context. Never throws.
    explicit CCachedRunFont(const StyleRecord& style);
    ~CCachedRunFont();
    CCachedRunFont(const CCachedRunFont&) = delete;
    CCachedRunFont& operator=(const CCachedRunFont&) = delete;

    // The font's ascent and descent in 1/8 pixel, as CScaledFont gives
    // them ((tm + 4) >> 3; both 0 when GDI cannot say).
    void Metrics(int32_t& ascent, int32_t& descent);

    // The advance of the length characters at text (GetTextExtentPoint32W's
    // cx, 1/64 pixel). False when they cannot be measured.
    bool Measure(const wchar_t* text, size_t length, int64_t& advance);

    // The advance and outline of the same (TextOutW at (0, 0) captured as a
    // path; shape->outlined false when the capture failed). Null when the
    // text cannot be measured or memory runs out. GDI is asked through a
    // capture context of the caller's own (capture_dc.h), so that threads
    // capture at once; vertical faces through the shared one.
    std::shared_ptr<const GlyphRunShape> Shape(const wchar_t* text, size_t length);

private:
    // Creates the font, once.
    void MakeFont();
    // Creates the font and selects it into g_sharedTextDC, once.
    void Select();
    // Whether what GDI answered may be kept.
    bool Storable() const { return m_font.Font() != nullptr; }

    GlyphFontKey m_key = {};
    CGdiFontHandle m_font;
    bool m_created = false; // m_font was made (it may be null)
    std::optional<CSelectedFont> m_selected;
};

} // namespace sl
