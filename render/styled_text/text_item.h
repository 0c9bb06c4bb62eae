// CTextItem: a run of text of one style, measured and outlined with the
// run style's font through the glyph outline cache (GDI through
// g_sharedTextDC for what it does not hold yet). Adjacent runs of one style
// merge so that one outline is captured per run instead of per word.
#pragma once

#include <memory>
#include <string>

#include "render/styled_text/text_item_base.h"

namespace sl {

class CTextItem : public CLayoutItem {
public:
    // Measures the text: one extent of the whole text without letter
    // spacing, else per character (a surrogate pair is one character) the
    // extent plus trunc(spacing); width = (trunc(scale x / 100 * w) + 4) >> 3.
    // The one-blank text is whitespace. Width stays 0 when nothing can be
    // measured. Throws std::bad_alloc.
    CTextItem(const StyleRecord& style, std::wstring text, int32_t karaokeKind, int32_t karaokeStart,
              int32_t karaokeEnd);
    ~CTextItem() override;

    // Takes the text's outline (whole, or per character with the letter
    // spacing added after each) from the cache or g_sharedTextDC. True once the
    // text was measured, whatever the capture gave; false when measuring
    // fails.
    bool BuildOutline() override;
    std::unique_ptr<CLayoutItem> Duplicate() const override;
    bool TryMerge(const CLayoutItem& other) override;

    // Appends other when the styles are equal, neither is a line break,
    // other carries no karaoke time of its own (start == end) and both have
    // the same karaoke kind. The merged item's overlay is rebuilt.
    bool MergeFrom(const CTextItem& other);

    // Whether this item, measured in full and never prepared, measures as an
    // item of text in style made now would: the same text and the same
    // fields that measuring reads (font, letter spacing, scales), with the
    // embedded fonts as they were. An animated entry's layout of the frame
    // before then lends its items to the next one (see TakeRunOf), which
    // spares measuring them again.
    bool MeasuresAs(const StyleRecord& style, const std::wstring& text) const;
    // Makes this item the one that would be made now for its text with style
    // and the karaoke timing: only those change (see MeasuresAs).
    void TakeRunOf(const StyleRecord& style, int32_t karaokeKind, int32_t karaokeStart, int32_t karaokeEnd);

private:
    CTextItem(const CTextItem& other);

    bool m_measured = false;       // the constructor measured the text in full
    uint32_t m_fontGeneration = 0; // the embedded fonts' generation it measured with
};

// Length in UTF-16 units of the character that starts at text[i]: 2 for a
// well-formed surrogate pair, else 1 (a lone surrogate is one character).
size_t CharacterLength(const std::wstring& text, size_t i);

} // namespace sl
