/*
 * Reads a GDI font's metrics and kerning pairs once, at construction, and answers later lookups by
 * binary search in sorted vectors. The pairs pass through a temporary array into CKerningTable,
 * which sorts them and drops duplicates. Character extents are instead measured on demand and
 * inserted in order, so Extent needs a DC with this font selected, while Kerning needs none.
 */
#include "render/definition/kerned_font.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "render/definition/font_object_cache.h"

namespace sl {

namespace {

uint32_t PairKey(wchar_t first, wchar_t second) { return (uint32_t(first) << 16) | uint32_t(second); }

} // namespace

CKerningTable::CKerningTable(const KERNINGPAIR* pairs, size_t count)
{
    m_entries.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_entries.push_back({PairKey(pairs[i].wFirst, pairs[i].wSecond), pairs[i].iKernAmount});
    // Stable, so that of equal pairs the one read last ends up last and wins.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.pair < b.pair; });
    // Compacts in place: kept never passes the entry being read, so no unread entry is
    // overwritten. Keys 5, 5, 9 leave the second 5 in slot 0 and 9 in slot 1.
    size_t kept = 0;
    for (const Entry& entry : m_entries) {
        if (kept != 0 && m_entries[kept - 1].pair == entry.pair)
            m_entries[kept - 1] = entry;
        else
            m_entries[kept++] = entry;
    }
    m_entries.resize(kept);
}

int32_t CKerningTable::Amount(wchar_t first, wchar_t second) const
{
    const uint32_t pair = PairKey(first, second);
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), pair,
                                     [](const Entry& entry, uint32_t key) { return entry.pair < key; });
    return it != m_entries.end() && it->pair == pair ? it->amount : 0;
}

CKernedFont::CKernedFont(HFONT font, std::wstring key, HDC dc) : m_font(font), m_key(std::move(key))
{
    const HGDIOBJ previous = SelectObject(dc, m_font);
    try {
        if (!GetTextMetricsW(dc, &m_metrics))
            m_metrics = {};
        const DWORD count = GetKerningPairsW(dc, 0, nullptr);
        if (count != 0 && count != GDI_ERROR) {
            std::vector<KERNINGPAIR> pairs(std::min(count, kMaxKerningPairs));
            const DWORD read = GetKerningPairsW(dc, static_cast<DWORD>(pairs.size()), pairs.data());
            if (read != GDI_ERROR)
                m_kerning = CKerningTable(pairs.data(), std::min<size_t>(read, pairs.size()));
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the font is deleted here,
        // deselected first because a GDI object must not be deleted while selected.
        SelectObject(dc, previous);
        DeleteObject(m_font);
        throw;
    }
    SelectObject(dc, previous);
}

CKernedFont::~CKernedFont()
{
    DeleteObject(m_font);
}

int32_t CKernedFont::Kerning(wchar_t first, wchar_t second) const { return m_kerning.Amount(first, second); }

SIZE CKernedFont::Extent(HDC dc, uint32_t ch)
{
    const auto it = std::lower_bound(m_extents.begin(), m_extents.end(), ch,
                                     [](const MeasuredCharacter& m, uint32_t key) { return m.ch < key; });
    if (it != m_extents.end() && it->ch == ch)
        return it->extent;
    wchar_t units[2];
    const int length = static_cast<int>(EncodeUtf16(ch, units));
    SIZE extent = {};
    if (!GetTextExtentPoint32W(dc, units, length, &extent))
        extent = {};
    // The position found by lower_bound keeps the vector sorted. A failed measurement is stored
    // too, as {0, 0}, and not tried again.
    m_extents.insert(it, MeasuredCharacter{ch, extent});
    return extent;
}

} // namespace sl
