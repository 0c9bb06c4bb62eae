/*
 * Turns a run of styled text into a measured layout item and, later, into its outline. The
 * constructor measures the run through the shared text DC, and BuildOutline fetches the shapes
 * when the item needs them. Both choose between whole-run and per-character handling with the same
 * test, so width and outline follow the same spacing. A rebuilt layout may keep an item when
 * MeasuresAs accepts the new run, after which TakeRunOf gives it the new style and karaoke times.
 */
#include "render/styled_text/text_item.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/hresult_error.h"
#include "platform/saturating_math.h"
#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/text_item_run_font.h"
#include "subtitles/scripts/embedded_fonts.h"

namespace sl {

namespace {

bool IsNtSystem()
{
    // The high bit of GetVersion is clear on NT-family systems; the static asks once per process.
    static const bool nt = (GetVersion() & 0x80000000u) == 0;
    return nt;
}

// Letter spacing is added after each character, so a run that has any must be walked character by
// character. A NaN spacing also fails the test and takes that path.
bool WholeTextMeasured(const StyleRecord& style) { return style.letterSpacing == 0 && IsNtSystem(); }

int32_t SpacingStep(const StyleRecord& style)
{
    // NaN and infinity count as no spacing, so they never reach the integer conversion.
    return std::isfinite(style.letterSpacing) ? TruncLayout(style.letterSpacing) : 0;
}

} // namespace

// Counts UTF-16 units: D83D DE00 gives 2, while a lone surrogate, or a high one at the end of the
// text, gives 1. The result is never 0, so loops that step by it end.
size_t CharacterLength(const std::wstring& text, size_t i)
{
    if (i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
        return 2;
    return 1;
}

CTextItem::CTextItem(const StyleRecord& style, std::wstring text, int32_t karaokeKind, int32_t karaokeStart,
                     int32_t karaokeEnd)
    : CLayoutItem(style, std::move(text), karaokeKind, karaokeStart, karaokeEnd, NoFontMetrics{})
{
    // The parameter of the same name has been moved from, hence this->text.
    if (this->text == L" ")
        whitespace = true;

    // Read before measuring: if the embedded fonts change meanwhile, the item keeps the older
    // number and MeasuresAs refuses it.
    const uint32_t generation = GetEmbeddedFontGeneration();
    CSharedTextDCLock lock;
    if (!g_sharedTextDC)
        return;
    CCachedRunFont font(this->style);
    int32_t fontAscent = 0, fontDescent = 0;
    font.Metrics(fontAscent, fontDescent);
    SetFontMetrics(fontAscent, fontDescent);
    int64_t w = 0;
    if (WholeTextMeasured(this->style)) {
        if (!font.Measure(this->text.data(), this->text.size(), w))
            return;
    } else {
        const int64_t spacing = SpacingStep(this->style);
        for (size_t i = 0; i < this->text.size();) {
            const size_t n = CharacterLength(this->text, i);
            int64_t cx = 0;
            if (!font.Measure(this->text.data() + i, n, cx))
                return;
            // The last character gets its spacing too: two advances of 640 with a step of 64 make
            // 1408.
            w += cx + spacing;
            i += n;
        }
    }
    // scaleX is a percentage: 640 at 50 becomes 320 64ths, or 40 eighths of a pixel.
    width = EighthsFrom64ths(this->style.scaleX / 100.0 * double(w));
    m_measured = true;
    m_fontGeneration = generation;
}

CTextItem::CTextItem(const CTextItem& other) = default;

CTextItem::~CTextItem() = default;

bool CTextItem::BuildOutline()
{
    // Asked without the shared lock, which the other preparation threads'
    // captures hold. The shapes come from the glyph cache or from captures
    // that take the locks they need: lines prepared on several threads
    // capture at once.
    if (!SharedTextDCExists())
        return false;
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    CCachedRunFont font(style);
    if (WholeTextMeasured(style)) {
        std::shared_ptr<const GlyphRunShape> shape = font.Shape(text.data(), text.size());
        if (!shape)
            return false;
        // Cleared only once the shape is in hand, so a failed request leaves the earlier path in
        // place.
        ClearPath();
        // A failed capture leaves no path (the item then draws nothing).
        if (shape->outlined)
            SetPath(shape->types.data(), shape->points.data(), static_cast<uint32_t>(shape->types.size()));
        return true;
    }
    const int64_t spacing = SpacingStep(style);
    int64_t offset = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = CharacterLength(text, i);
        std::shared_ptr<const GlyphRunShape> shape = font.Shape(text.data() + i, n);
        if (!shape)
            return false;
        if (i == 0)
            ClearPath();
        if (shape->outlined)
            AppendPath(shape->types.data(), shape->points.data(), shape->types.size(),
                       SaturateToInt32(offset));
        // Advances even when the character has no outline, so a blank still moves what follows.
        // With advances of 640 and a step of 64, the second character starts at 704.
        offset += shape->advance + spacing;
        i += n;
    }
    return true;
}

// Compares only what affects measurement, and refuses an item that already has an overlay, a
// position or an opaque box.
bool CTextItem::MeasuresAs(const StyleRecord& next, const std::wstring& nextText) const
{
    // Doubles compare with ==: a NaN never matches, a value that changed at
    // all measures again.
    return m_measured && !overlayValid && lastX == kNoPosition && !opaqueBox && text == nextText &&
           m_fontGeneration == GetEmbeddedFontGeneration() && style.charset == next.charset &&
           style.faceName == next.faceName && style.fontSize == next.fontSize && style.weight == next.weight &&
           style.italic == next.italic && style.underline == next.underline && style.strikeOut == next.strikeOut &&
           style.letterSpacing == next.letterSpacing && style.scaleX == next.scaleX && style.scaleY == next.scaleY;
}

// Call only after MeasuresAs returned true for the same style: text, width and font metrics are
// kept as they are.
void CTextItem::TakeRunOf(const StyleRecord& next, int32_t nextKaraokeKind, int32_t nextKaraokeStart,
                          int32_t nextKaraokeEnd)
{
    style = next;
    karaokeKind = nextKaraokeKind;
    karaokeStart = nextKaraokeStart;
    karaokeEnd = nextKaraokeEnd;
}

std::unique_ptr<CLayoutItem> CTextItem::Duplicate() const
{
    try {
        return std::unique_ptr<CLayoutItem>(new CTextItem(*this));
    } catch (const std::bad_alloc&) {
        ThrowHResult(E_OUTOFMEMORY);
    }
}

bool CTextItem::TryMerge(const CLayoutItem& other)
{
    const CTextItem* textItem = dynamic_cast<const CTextItem*>(&other);
    return textItem && MergeFrom(*textItem);
}

bool CTextItem::MergeFrom(const CTextItem& other)
{
    // The other run may join only if its karaoke span is empty, since this item's start and end
    // stay unchanged.
    if (!style.Equals(other.style) || lineBreak || other.lineBreak || other.karaokeStart != other.karaokeEnd ||
        karaokeKind != other.karaokeKind)
        return false;
    text += other.text;
    width = SaturateToInt32(int64_t(width) + other.width);
    // Two merged single spaces remain whitespace, although the constructor marks only a text of
    // exactly one space.
    whitespace = whitespace && other.whitespace;
    InvalidateOverlay();
    return true;
}

} // namespace sl
