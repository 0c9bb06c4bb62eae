#include "render/styled_text/text_item_run_font.h"

#include <limits>
#include <new>
#include <string>

#include "render/raster/gdi_path_capture.h"
#include "render/styled_text/capture_dc.h"
#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/vertical_font_capture.h"
#include "subtitles/scripts/embedded_fonts.h"

namespace sl {

namespace {

// The run key of a text; false when memory runs out.
bool MakeRunKey(const GlyphFontKey& font, const wchar_t* text, size_t length, GlyphRunKey& key)
{
    try {
        key.font = font;
        key.text.assign(text, length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// GetTextExtentPoint32W takes an int count.
bool MeasureWithGdi(HDC dc, const wchar_t* text, size_t length, int64_t& advance)
{
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    SIZE size = {};
    if (!GetTextExtentPoint32W(dc, text, static_cast<int>(length), &size))
        return false;
    advance = size.cx;
    return true;
}

// A font selected into a capture context for a scope (nothing for a null
// font: the context's own stays, as in the shared context).
class CCaptureFont {
public:
    CCaptureFont(HDC dc, HFONT font) : m_dc(dc), m_previous(font ? SelectObject(dc, font) : nullptr) {}
    ~CCaptureFont()
    {
        if (m_previous)
            SelectObject(m_dc, m_previous);
    }
    CCaptureFont(const CCaptureFont&) = delete;
    CCaptureFont& operator=(const CCaptureFont&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// Ends a claim of a run's capture on every way out.
class CRunCaptureClaim {
public:
    explicit CRunCaptureClaim(const GlyphRunKey* key) : m_key(key) {}
    ~CRunCaptureClaim()
    {
        if (m_key)
            GlyphOutlineCache().FinishRunCapture(*m_key);
    }
    CRunCaptureClaim(const CRunCaptureClaim&) = delete;
    CRunCaptureClaim& operator=(const CRunCaptureClaim&) = delete;

private:
    const GlyphRunKey* m_key;
};

// Measures text in the font selected into dc and draws it at (0, 0) into a
// path of dc. False when it cannot be measured.
bool MeasureAndDrawPath(HDC dc, const wchar_t* text, size_t length, GlyphRunShape& shape)
{
    if (!MeasureWithGdi(dc, text, length, shape.advance))
        return false;
    BeginPath(dc);
    TextOutW(dc, 0, 0, text, static_cast<int>(length));
    return true;
}

// Measures and captures text in the font through dc into shape. False when
// it cannot be measured.
bool MeasureAndCapture(HDC dc, const wchar_t* text, size_t length, GlyphRunShape& shape)
{
    if (!MeasureAndDrawPath(dc, text, length, shape))
        return false;
    shape.outlined = CaptureEndedPath(dc, shape.types, shape.points);
    return true;
}

// The same through a capture context of this thread's own. Selecting the
// font, measuring and drawing into the path take the shared context's lock:
// the system's font code under Wine is not safe for text drawn on several
// threads at once (a file of many lines of East Asian text made it read
// through a null pointer); reading the path back, most of a capture's time,
// needs no font and runs at once on every thread.
bool MeasureAndCaptureOwn(HDC dc, HFONT font, const wchar_t* text, size_t length, GlyphRunShape& shape)
{
    {
        CSharedTextDCLock lock;
        CCaptureFont selected(dc, font);
        if (!MeasureAndDrawPath(dc, text, length, shape))
            return false;
    }
    shape.outlined = CaptureEndedPath(dc, shape.types, shape.points);
    return true;
}

} // namespace

CCachedRunFont::CCachedRunFont(const StyleRecord& style)
{
    MakeScaledLogFont(style, m_key.font);
    GlyphOutlineCache().NoteFontGeneration(GetEmbeddedFontGeneration());
}

CCachedRunFont::~CCachedRunFont() = default;

void CCachedRunFont::MakeFont()
{
    if (!m_created)
        m_font.Reset(CreateScaledFont(m_key.font));
    m_created = true;
}

void CCachedRunFont::Select()
{
    if (m_selected)
        return;
    MakeFont();
    m_selected.emplace(m_font.Font());
}

void CCachedRunFont::Metrics(int32_t& ascent, int32_t& descent)
{
    std::shared_ptr<const GlyphFontMetrics> cached = GlyphOutlineCache().FindFont(m_key);
    GlyphFontMetrics metrics;
    if (cached) {
        metrics = *cached;
    } else {
        Select();
        TEXTMETRICW tm = {};
        if (GetTextMetricsW(g_sharedTextDC, &tm)) {
            metrics.measured = true;
            metrics.ascent = tm.tmAscent;
            metrics.descent = tm.tmDescent;
        }
        if (Storable() && metrics.measured)
            GlyphOutlineCache().StoreFont(m_key, metrics);
    }
    ascent = metrics.measured ? (metrics.ascent + 4) >> 3 : 0;
    descent = metrics.measured ? (metrics.descent + 4) >> 3 : 0;
}

bool CCachedRunFont::Measure(const wchar_t* text, size_t length, int64_t& advance)
{
    GlyphRunKey key;
    const bool keyed = MakeRunKey(m_key, text, length, key);
    if (keyed) {
        if (std::shared_ptr<const GlyphRunShape> cached = GlyphOutlineCache().FindRun(key)) {
            advance = cached->advance;
            return true;
        }
    }
    Select();
    if (!MeasureWithGdi(g_sharedTextDC, text, length, advance))
        return false;
    if (keyed && Storable()) {
        try {
            auto shape = std::make_shared<GlyphRunShape>();
            shape->advance = advance;
            GlyphOutlineCache().StoreRun(key, std::move(shape));
        } catch (const std::bad_alloc&) {
            // Measured all the same; only not kept.
        }
    }
    return true;
}

std::shared_ptr<const GlyphRunShape> CCachedRunFont::Shape(const wchar_t* text, size_t length)
{
    GlyphRunKey key;
    if (!MakeRunKey(m_key, text, length, key))
        return nullptr;
    bool claimed = false;
    if (std::shared_ptr<const GlyphRunShape> cached = GlyphOutlineCache().FindOutlinedRunOrClaim(key, claimed))
        return cached;
    CRunCaptureClaim claim(claimed ? &key : nullptr);
    try {
        auto shape = std::make_shared<GlyphRunShape>();
        MakeFont();
        CCaptureDC capture;
        const bool vertical = IsVerticalFace(m_key.font.lfFaceName);
        if (vertical || !capture.Handle()) {
            // Turned glyphs are captured through the shared context (the
            // capture reads its metrics), and so is any run when no context
            // of its own can be made.
            CSharedTextDCLock lock;
            if (!g_sharedTextDC)
                return nullptr;
            CSelectedFont selected(m_font.Font());
            if (!vertical) {
                if (!MeasureAndCapture(g_sharedTextDC, text, length, *shape))
                    return nullptr;
            } else {
                if (!MeasureWithGdi(g_sharedTextDC, text, length, shape->advance))
                    return nullptr;
                shape->outlined = CaptureVerticalText(m_key.font, text, length, shape->types, shape->points);
            }
        } else {
            if (!MeasureAndCaptureOwn(capture.Handle(), m_font.Font(), text, length, *shape))
                return nullptr;
        }
        if (!shape->outlined) {
            shape->types.clear();
            shape->points.clear();
        }
        if (Storable())
            GlyphOutlineCache().StoreRun(key, shape);
        return shape;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace sl
