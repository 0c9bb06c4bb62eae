// CKernedFont: one GDI font of the definition-language renderer with its
// metrics and kerning pairs. Fonts are created 64 times larger than the
// pixel size, so metrics and kerning amounts are in 1/64 pixel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

// The kerning pairs of one font, sorted by pair in one block: a font read
// with a node per pair cost as many allocations as it has pairs (a few
// hundred for common faces) for each renderer that loads it.
class CKerningTable {
public:
    CKerningTable() = default;
    // The pairs of pairs[0..count); a later duplicate pair overwrites an
    // earlier one. Throws std::bad_alloc.
    CKerningTable(const KERNINGPAIR* pairs, size_t count);

    // The amount for the pair (first, second); 0 when absent.
    int32_t Amount(wchar_t first, wchar_t second) const;
    // Distinct pairs held.
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        uint32_t pair; // (first << 16) | second
        int32_t amount;
    };
    std::vector<Entry> m_entries; // ascending by pair, one entry per pair
};

class CKernedFont {
public:
    // Kerning pairs read from one font at most; real fonts hold a few
    // thousand, and the cap bounds what a crafted embedded font can cost.
    static constexpr DWORD kMaxKerningPairs = 1u << 16;

    // Takes ownership of font. Selects it into dc to read the metrics and the
    // kerning pairs (a later duplicate pair overwrites an earlier one), then
    // selects the previous font back. Throws std::bad_alloc (font is then
    // deleted with the object).
    CKernedFont(HFONT font, std::wstring key, HDC dc);
    virtual ~CKernedFont();
    CKernedFont(const CKernedFont&) = delete;
    CKernedFont& operator=(const CKernedFont&) = delete;

    HFONT Handle() const { return m_font; }
    const std::wstring& Key() const { return m_key; }
    const TEXTMETRICW& Metrics() const { return m_metrics; }
    // The amount (1/64 pixel) for the pair (first, second); 0 when absent.
    int32_t Kerning(wchar_t first, wchar_t second) const;
    size_t KerningPairCount() const { return m_kerning.Size(); }
    // The extent of code point ch in this font, which must be selected into
    // dc ({0, 0} when it cannot be measured): measured once and kept, since
    // every layout measures each character of its block, and each
    // measurement is a trip into the font engine. Throws std::bad_alloc.
    SIZE Extent(HDC dc, uint32_t ch);
    size_t MeasuredCharacterCount() const { return m_extents.size(); }

private:
    struct MeasuredCharacter {
        uint32_t ch;
        SIZE extent;
    };

    HFONT m_font;
    std::wstring m_key;
    TEXTMETRICW m_metrics = {};
    CKerningTable m_kerning;
    std::vector<MeasuredCharacter> m_extents; // ascending by ch
};

} // namespace sl
