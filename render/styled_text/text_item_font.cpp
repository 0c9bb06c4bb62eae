/*
 * Turns a run style into an owned GDI font and reads its ascent and descent through the shared
 * device context. CScaledFont fills a LOGFONTW, creates the font, takes ownership, then selects it
 * under the lock just long enough to measure.
 */
#include "render/styled_text/text_item_font.h"

#include <cmath>
#include <cstring>

#include "render/styled_text/shared_text_dc.h"

namespace sl {

CGdiHandle::~CGdiHandle() { Reset(); }

void CGdiHandle::Reset(HGDIOBJ handle)
{
    if (m_handle)
        DeleteObject(m_handle);
    m_handle = handle;
}

namespace {

LONG CellHeight(double fontSize)
{
    if (!std::isfinite(fontSize) || fontSize + 0.5 < 0)
        return 0;
    // A positive lfHeight asks GDI for cell height, not character height; 0 lets it choose a
    // default.
    double height = std::trunc(fontSize + 0.5);
    return height > CScaledFont::kMaxCellHeight64ths ? CScaledFont::kMaxCellHeight64ths : static_cast<LONG>(height);
}

} // namespace

void MakeScaledLogFont(const StyleRecord& style, LOGFONTW& font)
{
    font = {};
    style.ToLogFont(font);
    font.lfHeight = CellHeight(style.fontSize);
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfQuality = ANTIALIASED_QUALITY;
}

HFONT CreateScaledFont(LOGFONTW font)
{
    HFONT handle = CreateFontIndirectW(&font);
    if (!handle) {
        static_assert(sizeof(kFallbackFaceName) <= sizeof(font.lfFaceName));
        std::memcpy(font.lfFaceName, kFallbackFaceName, sizeof(kFallbackFaceName));
        handle = CreateFontIndirectW(&font);
    }
    return handle;
}

CScaledFont::CScaledFont(const StyleRecord& style)
{
    LOGFONTW font;
    MakeScaledLogFont(style, font);
    HFONT handle = CreateScaledFont(font);
    Reset(handle);

    CSharedTextDCLock lock;
    if (!g_sharedTextDC)
        return;
    // Declared after the lock, so it is destroyed first and the old font returns while the lock is
    // still held.
    CSelectedFont selected(handle);
    TEXTMETRICW metrics = {};
    if (GetTextMetricsW(g_sharedTextDC, &metrics)) {
        // Rounds 1/64 to 1/8 pixel: 100 gives 104 >> 3 = 13.
        ascent = (metrics.tmAscent + 4) >> 3;
        descent = (metrics.tmDescent + 4) >> 3;
    }
}

CSelectedFont::CSelectedFont(HFONT font)
{
    if (font && g_sharedTextDC)
        m_previous = SelectObject(g_sharedTextDC, font);
}

CSelectedFont::~CSelectedFont()
{
    // GDI cannot delete a font that is still selected, so this must precede the owner's
    // DeleteObject.
    if (m_previous && g_sharedTextDC)
        SelectObject(g_sharedTextDC, m_previous);
}

} // namespace sl
